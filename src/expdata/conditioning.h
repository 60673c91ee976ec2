#pragma once
// Signal conditioning of experimental events: the per-event step of every pass over the loaded events
// (individual cut-offs, the window on the summed signal, zero and negative signals, gains, the scaler
// to photoelectrons), the estimate of the scaler, the two signal histograms that help choosing the
// cut-offs, and the cut-off and gain files.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/host.h"
#include "expdata/expdata_settings.h"
#include "geometry/pm_array.h"

namespace zarp {

// Gains below this are taken as this: a PM estimated at zero gain would otherwise divide by zero.
inline constexpr double kMinEffectiveGain = 1e-6;

// ---- reading the events ------------------------------------------------------------------------
// One event's raw signals, PM 1 first (the leading numbers of simulated lines and the energy column
// already set aside). The visitor returns false to end the pass.
using SignalVisitor = std::function<bool(std::span<const double> signals)>;

// The events of the range. `pass` reads them from the top in file order, hands each to the visitor,
// and returns false when the events could not be read (it has shown why). A command may run several
// passes.
struct SignalEvents {
    int32_t count = 0;  // events in the range, for the progress
    std::function<bool(const SignalVisitor&)> pass;
};

// The gauge of a pass, in percent; may be empty.
using PassProgress = std::function<void(int percent)>;
// Long passes let the window events run and move the gauge every this many events.
inline constexpr int kConditioningProgressEvents = 500;

// The conditioning of leaving (or re-entering) experimental-data mode: estimated gains off and not
// shown, simulation gains not shown, no conversion and a scaler of 1; the editors show the PMs' values.
// (The per-PM gains and cut-offs and the cut-off boxes are reset with the rest of the mode.)
void resetConditioning(ExpDataSettings& exp, const PmArray& pm);

// ---- the per-event step ------------------------------------------------------------------------
// What a PM does in the conditioning of an event.
enum class PmRole : uint8_t {
    None,        // disabled, or passive and not taken into the sum
    Active,      // cut-off, photoelectrons, CoG weights and the sum
    PassiveSum,  // only the sum (passive PMs with "Include passive PMs")
};

// Everything ConditionEvent reads, prepared once before a pass from the settings and the PM table, so
// that the per-event step looks nothing up and allocates nothing.
struct ConditioningSetup {
    int count = 0;                             // N
    std::array<PmRole, kMaxPms + 1> role{};    // by PM number, slot 0 unused
    std::array<double, kMaxPms + 1> gain{};    // g(i): 1 unless estimated gains are used; >= 1e-6
    std::array<double, kMaxPms + 1> cutOff{};  // +infinity while cut-offs are off
    std::array<double, kMaxPms + 1> x{}, y{};  // PM centres, um
    double scaler = 1.0;                       // effective: eScaler with the conversion on, else 1
    bool sumByGain = false;                    // the sum takes s / g(i)
    int zeroBehavior = 0;                      // lbZeroBehavior
    bool sumWindow = false;
    double minSum = 0.0, maxSum = kNoCutOff;
};

// The effective gain g(i) of PM i.
double effectiveGain(const ExpDataSettings& exp, const PmArray& pm, int i);

// useScaler = false: photoelectrons are the raw signals rounded (the scaler estimate works on raw
// signals).
ConditioningSetup prepareConditioning(const ExpDataSettings& exp, const PmArray& pm, bool useScaler = true);

enum class Conditioned : uint8_t {
    Accepted,
    ZeroSignal,  // a signal <= 0 with "Ignore that event"
    CutOff,      // a signal above its PM's cut-off
    SumWindow,   // the summed signal outside the window
    NoWeight,    // the CoG weights sum to 0
};

struct ConditionedEvent {
    Conditioned result = Conditioned::Accepted;
    int pm = 0;                          // the PM that rejected the event (ZeroSignal, CutOff), else 0
    double sum = 0.0;                    // raw sum S of the sum window (as far as the event was examined)
    double sx = 0.0, sy = 0.0, w = 0.0;  // CoG sums: X s/g, Y s/g and s/g over the active PMs
    bool accepted() const { return result == Conditioned::Accepted; }
};

// Conditions one event. `signals` holds the raw signals of PMs 1..N in order (entries past N are not
// read); `hits` receives by PM number the photoelectrons of the active PMs, 0 for the others. A
// rejection ends the examination there: the rest of the line is not looked at.
ConditionedEvent ConditionEvent(const ConditioningSetup& c, std::span<const double> signals,
                                std::array<int32_t, kMaxPms + 1>& hits);

// ---- scaler estimate ---------------------------------------------------------------------------
// The average raw signal per photoelectron, from the signal of PM iNumPMTforEnergy in the events whose
// CoG lies within iEnergyGoodRadius of the centre and the shaping LRF (`commonResponse`, 4001 bins of
// 100 um) at that PM's distance. Shows the message of a refusal and returns nothing then.
std::optional<double> EstimateScaler(const ExpDataSettings& exp, const PmArray& pm,
                                     std::span<const double> commonResponse, bool shapingReady,
                                     const SignalEvents& events, Host& host, const PassProgress& progress);

// The text eScaler gets from an estimate: 4 significant digits in exponent notation ("1.234E+1").
std::string scalerText(double scaler);

// ---- signal histograms -------------------------------------------------------------------------
inline constexpr int kSignalHistogramBins = 201;

// 201 bins of width M / 200 from 0 to the largest value M, plotted at j M / 200; Y is ln(count), -1
// for an empty bin.
struct SignalHistogram {
    std::vector<double> x, y;
    double max = 0.0;   // M
    double yMax = 0.0;  // the largest Y
};

// The value an event contributes to a histogram.
using EventValue = std::function<double(std::span<const double> signals)>;

// Two passes: the largest value (progress 0 to 50 %), then the counts (50 to 100 %). `afterMax` runs
// between them with M. Nothing when a pass could not read the events.
std::optional<SignalHistogram> signalHistogram(const SignalEvents& events, const EventValue& value,
                                               Host& host, const PassProgress& progress,
                                               const std::function<void(double)>& afterMax = {});

// What the two histograms take per event: the signal of PM p (a negative one counts as 0), and the sum
// of the PMs of the sum window (negative signals as 0, each over its gain when the sum is
// gain-corrected; the zero rule is not applied).
double pmSignalValue(std::span<const double> signals, int p);
double sumSignalValue(const ConditioningSetup& c, std::span<const double> signals);

// ---- cut-off and gain files --------------------------------------------------------------------
// The cut-off file: eMinSum and eMaxSum as their texts, an empty line, the N cut-offs in the
// 23-character form, then the three boxes of the sum as keyword lines each followed by "yes" or "no".
// Lines end with CR LF.
std::string cutOffFileText(const ExpDataSettings& exp, const PmArray& pm);
// The gain file: the N estimated gains in the 23-character form.
std::string gainFileText(const PmArray& pm);

// Reading either file: on success the settings are those of the file. A file that cannot be opened
// or read gives the platform's input/output message ("File not found", "Read beyond end of file",
// "Invalid numeric input"); what was read before the error stays.
struct FileReadResult {
    bool ok = false;
    std::string message;
};
// The sum window texts, N cut-offs and the three boxes (unchecked unless their keyword line is
// followed by "yes"); then the cut-offs are enabled.
FileReadResult readCutOffFile(const std::string& path, ExpDataSettings& exp, PmArray& pm);
// N estimated gains.
FileReadResult readGainFile(const std::string& path, PmArray& pm);
// Writes `text` as it is; the platform's message when the file cannot be written, else empty.
std::string writeConditioningFile(const std::string& path, const std::string& text);

// The log line of "List gains" (without its line break): ">Estimated gain factors: " and each PM's
// gain with 3 significant digits and a blank, in parentheses for a PM that is not active.
std::string gainListText(const PmArray& pm);

}  // namespace zarp
