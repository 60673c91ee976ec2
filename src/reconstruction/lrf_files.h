#pragma once
// The LRF text files of experimental-data processing: four comment lines, then one point per line
// (distance in um, value). The reader puts the points onto the 100 um grid of the tables; the writers
// give the "Save LRF(s)" files that the reader takes back bit for bit. Also the per-PM LRFs made from
// the common one.

#include <string>
#include <string_view>

#include "geometry/pm_array.h"
#include "reconstruction/response_store.h"

namespace zarp {

inline constexpr const char* kLrfWrongFormat =
    "Wrong file format. Make sure there are exactly four lines of comments.";
inline constexpr const char* kLrfNotFromZero = "LRF file should start from zero offset. Exiting";
inline constexpr const char* kLrfInterpolated =
    "Warning: Interpolation was used to populate the LRF array (native step is 100 um!)";

struct LrfFileRead {
    enum class Status {
        Ok,
        CannotOpen,
        WrongFormat,  // a number could not be read (also: fewer than four comment lines and a point)
        NotFromZero,  // the first point is not at distance 0
    };
    Status status = Status::Ok;
    int filledBins = 0;         // bins 0 .. filledBins - 1 hold the file's values
    bool interpolated = false;  // a point off the 100 um grid was met
    bool ok() const { return status == Status::Ok; }
};

// Reads the points into `table`: every bin is set to 0 first, then the points on the grid are stored,
// bins between points further apart than 100 um are interpolated linearly, and points that fall onto
// a bin already filled are skipped. A point midway between two bins falls onto the lower one, so a
// 50 um file keeps exactly its points at whole 100 um. Bins beyond 4000 are not stored. On a read
// error the points read so far stay in the table.
LrfFileRead parseLrfText(std::string_view text, TResponse& table);
LrfFileRead readLrfFile(const std::string& path, TResponse& table);

// The last bin before the first bin holding exactly 0, looking no further than maxIndex (0 when
// bin 0 is 0 already).
int spanBeforeFirstZero(const TResponse& table, int maxIndex);

// A "Save LRF(s)" file (CR LF lines): the first two header lines as given, the number of points, the
// format line, then bins 0 .. maxIndex as the distance in um and the 23-character value.
std::string lrfTableText(const std::string& versionLine, const std::string& titleLine,
                         const std::string& formatLine, const TResponse& table, int maxIndex);
inline constexpr const char* kLrfFormatLine = "> Format: Distance[um] Response[expected number of photons]";
inline constexpr const char* kSigmaFormatLine = "> Format: Distance[um] Sigma[expected number of photons]";

// The path without the extension of its file name ("a/run.dat" -> "a/run"), and that extension with
// its dot ("" when there is none).
std::string pathWithoutExtension(const std::string& path);
std::string extensionOf(const std::string& path);

// One LRF per PM 1..pm.Count from CommonResponse, times the PM's estimated gain when those are in
// use; bins above ResponseMaxIndex are 0. The per-PM sigma and slope tables start again from zeros.
void BuildIndividualLrfs(ResponseStore& r, const PmArray& pm, bool useEstimatedGains);

}  // namespace zarp
