#pragma once
// A loaded data set of PM signals (flood data of the camera, or the PM-hits log of a mask simulation)
// and the one sequential reader of its file: events are never held in memory, every pass reads the
// file again from the top. Also the PM positions files, the event range and the recognition of the
// array geometry from the loaded centres.

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/field_rules.h"
#include "expdata/expdata_settings.h"
#include "geometry/pm_array.h"
#include "geometry/pm_table.h"

namespace zarp {

// What is known about the loaded events file. Whether the program is in experimental-data mode is
// the run state's SimulationMode flag (one flag for the whole program).
struct EventSet {
    bool PmPositionsLoaded = false;  // a PM positions file (or PMTmap.dat) has been read
    bool Simulated = false;          // a PM-hits log: four leading numbers per event line
    std::string FileName;            // full path; empty when nothing is loaded
    int32_t HeaderLines = 0;         // lines before the first event line
    int32_t EventCount = 0;          // event lines
    double MaxSignal = 0.0;          // largest PM signal of the file (experimental files)
};

// A simulated (PM-hits logger) file starts with three header lines.
inline constexpr int32_t kSimulatedHeaderLines = 3;

// ---- reading text files in blocks -------------------------------------------------------------

// Lines of a text file, read in large blocks: LF or CR LF ends a line, a UTF-8 byte order mark at the
// start is skipped. The lines handed out point into the block and live until the next call. Memory
// is the block, whatever the size of the file (a line longer than the block enlarges it).
class LineReader {
public:
    static constexpr size_t kDefaultBlock = size_t{1} << 20;
    explicit LineReader(size_t blockSize = kDefaultBlock);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool open(const std::string& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    // The next line without its line end; false at the end of the file.
    bool next(std::string_view& line);
    // Skips n lines; false when the file ends first.
    bool skip(int64_t n);
    // True when no line is left to read.
    bool atEnd();
    // Number of the line handed out last, from 1.
    int64_t lineNumber() const { return line_; }

private:
    bool fill();  // more bytes after the unread part; false at the end of the file

    std::FILE* file_ = nullptr;
    std::vector<char> buf_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    bool started_ = false;
    int64_t line_ = 0;
};

// ---- numbers of an event line ---------------------------------------------------------------

// Parses one number at p (any decimal or exponent form, an optional sign); the number must end at a
// blank, a tab or the end. Returns the position after it, or nullptr when there is no number.
const char* parseNumberToken(const char* p, const char* end, double& value);

// True when the first token of the line (after leading blanks and tabs, up to the next blank or tab)
// is a number: the line is an event line, otherwise a header line.
bool isEventLine(std::string_view line);

// What an event line holds.
struct EventLineShape {
    int pmCount = 0;           // N signals
    bool simulated = false;    // preceded by capture X, Y (integers) and reconstructed X, Y
    bool energy = false;       // followed by the event energy
    bool integerHits = false;  // the signals must be integers (hit counts of a simulated file)
};

// One event as a pass reads it. Signals are indexed by PM number 1..N like the PM table.
struct EventRecord {
    int32_t Number = 0;             // 1-based in the file, header lines not counted
    int32_t TrueX = 0, TrueY = 0;   // simulated sets: the capture point
    double RecX = 0.0, RecY = 0.0;  // simulated sets: reconstructed by the simulation
    std::array<double, kMaxPms + 1> Signal{};
    double Energy = 0.0;  // the energy column, when read
};

// Where a file stopped being readable, for the log.
struct EventFileError {
    int64_t line = 0;   // line number in the file, header lines counted, from 1
    std::string found;  // what the reader found there
    std::string describe() const { return "line " + std::to_string(line) + ": " + found; }
};

// Reads the numbers of one event line into `ev` (the rest of the line is ignored). On failure returns
// false and says in `found` what was there instead.
bool parseEventLine(std::string_view line, const EventLineShape& shape, EventRecord& ev, std::string& found);

// ---- the event range --------------------------------------------------------------------------

struct EventRange {
    int32_t from = 1;
    int32_t to = 0;
    int32_t count() const { return to >= from ? to - from + 1 : 0; }
};

// "Use events from:" checked: the range typed, otherwise every event of the file.
EventRange eventRange(const ExpDataSettings& exp, int32_t eventCount);

// ---- the pass ---------------------------------------------------------------------------------

// The sequential reading that every pass over the loaded events uses: skip the header lines and the
// events before the range, then one event per call. `energy`: the pass uses the energy column and the
// data have one. Allocates nothing per event.
class EventPass {
public:
    EventPass(const EventSet& set, int pmCount, const EventRange& range, bool energy,
              size_t blockSize = LineReader::kDefaultBlock);
    // False when the file cannot be opened or ends before the range starts (error() says where).
    bool open();
    // The next event of the range into event(); false at the end of the range or at a line that does
    // not hold the event (error() then says what was found).
    bool next();
    const EventRecord& event() const { return ev_; }
    const std::optional<EventFileError>& error() const { return error_; }
    // Percent of the range read, for the gauge.
    int percent() const;
    const EventRange& range() const { return range_; }

private:
    const EventSet& set_;
    EventRange range_;
    EventLineShape shape_;
    LineReader reader_;
    EventRecord ev_;
    std::optional<EventFileError> error_;
    std::string found_;
    int32_t next_ = 0;
};

// ---- loading --------------------------------------------------------------------------------

// Header scan: the number of lines before the first event line. nullopt when there is no event line,
// or when the first one is the last line of the file, or when the file cannot be read.
std::optional<int32_t> scanHeaderLines(const std::string& path);

struct EventCountResult {
    bool ok = false;
    int32_t count = 0;
    double maxSignal = 0.0;  // largest of the N signals of every line
    std::optional<EventFileError> error;
};

// The counting pass of a load: after the header lines, every line must hold its event; counts them
// and keeps the largest signal. `progress` is called with the running count every 1000 events.
// Blank lines at the end of the file are no events.
EventCountResult countEvents(const std::string& path, int32_t headerLines, const EventLineShape& shape,
                             const std::function<void(int32_t)>& progress = {});

struct PmPositionsFile {
    enum class Status { Loaded, CannotOpen, Empty, WrongFormat };
    Status status = Status::CannotOpen;
    std::vector<PmCentre> centres;
    std::optional<EventFileError> error;
};

// A PM positions file (the PM table's format: one PM per line, X then Y in micrometres); more than
// kMaxPms PMs is a wrong format.
PmPositionsFile readPmPositions(const std::string& path);
// "PMTmap.dat" of a PM-hits log: one header line, then PM number (ignored), X, Y per line.
PmPositionsFile readPmtMap(const std::string& path);

// ---- array geometry ---------------------------------------------------------------------------

struct ArrayGeometry {
    int symmetry = 0;  // 0 unknown, 1 square, 2 hexagonal
    double step = kUnknownStep;
    int topLeft = 1;  // PM number of the top-left active PM
};

// Square or hexagonal packing of the active PMs and their step, from the top-left PM and its nearest
// neighbour in the same row (or column). `tolerancePercent`: the positioning tolerance of the
// hexagonal test, in % of the step.
ArrayGeometry EvaluateArrayGeometry(const PmArray& pm, double tolerancePercent);

// The two log lines of the result ("Assuming square packing" ...), with their line ends.
std::string arrayGeometryReport(const ArrayGeometry& g);

// Writes the result into the "PM array properties" group: the step, the symmetry and "OK!" / "Fail!".
void showArrayGeometry(ExpDataSettings& exp, const ArrayGeometry& g);

// ---- fields of the input tab ------------------------------------------------------------------

// "Use events from:" / "to" on leaving the field: the typed text is rounded to an integer, checked
// against the number of events and the other field, which may be corrected. `text` is what the field
// shows afterwards; the other field's text is in the settings.
CommitOutcome commitEventsFrom(ExpDataSettings& exp, int32_t eventCount, std::string_view typed);
CommitOutcome commitEventsTo(ExpDataSettings& exp, int32_t eventCount, std::string_view typed);
// "Positioning  tolerance:" and the step, on leaving the field.
CommitOutcome commitTolerance(ExpDataSettings& exp, std::string_view typed);
CommitOutcome commitStep(ExpDataSettings& exp, std::string_view typed);
// "Automatic evaluation": checked, the step shows "??" and the symmetry "Unknown" until the next
// evaluation writes them.
void setAutomaticArrayData(ExpDataSettings& exp, bool on);

}  // namespace zarp
