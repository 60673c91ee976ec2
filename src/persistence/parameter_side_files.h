#pragma once
// The files that travel with a parameter file in its folder: PM centres, gains, disabled PMs, the
// area-response assignment, and byte copies of the data files the set-up refers to. Names read from
// a parameter file are bare names looked up in that file's folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_io.h"
#include "geometry/pm_array.h"

namespace zarp {

inline constexpr const char* kPmCentresFile = "PMTcenterPositions.dat";
inline constexpr const char* kAreaListFile = "AreaResponsePMTs.cfg";
inline constexpr const char* kAreaPlacementFile = "PMTplacement.cfg";
inline constexpr const char* kGainsFile = "PMTgains.cfg";
inline constexpr const char* kDisabledFile = "DisabledPMTs.cfg";

// The file-name part of a path written with "/" or "\" separators.
std::string bareName(std::string_view path);

// Where a name read from a parameter file is looked up: its bare name in `folder`. A parameter file
// from elsewhere must not reach files outside its own folder, so the folder part is dropped and
// names that still point elsewhere ("", ".", "..") give nothing.
std::optional<std::string> sideFilePath(const std::string& folder, std::string_view name);

// The most a side file may hold: a line per PM of a few dozen characters each fits many times over,
// and the lines of a file this large still fit in a few dozen megabytes.
inline constexpr uint64_t kSideFileLimit = kMiB;

// Whole-file text I/O in binary mode (the CR LF line ends are ours). A save replaces the file as a
// whole (see SavedFile); on failure `reason` gets the system's reason. A read takes a regular file of
// at most `limit` bytes.
bool writeTextFile(const std::string& path, const std::string& text, std::string* reason = nullptr);
std::optional<std::string> readTextFile(const std::string& path, uint64_t limit = kSideFileLimit);
// The lines of a text, without their CR LF or LF ends.
std::vector<std::string> splitLines(const std::string& text);

// Copies `source` into `folder` under its own name, replacing a file of that name as a save does. A
// file already in that folder counts as copied (it must not be copied onto itself).
bool copyIntoFolder(const std::string& source, const std::string& folder, std::string* reason = nullptr);

// "PMTcenterPositions.dat": X and Y of PMs 1..Count as 23-character reals.
std::string pmCentresText(const PmArray& pm);
// Reads `count` centres; nothing changes unless all of them are read.
bool readPmCentres(PmArray& pm, const std::string& path, int count);

// "PMTgains.cfg": the count, then PM number and gain per line.
std::string gainsText(const PmArray& pm);
enum class GainsRead { Ok, BadCount, Failed };
// Gains are taken in line order (the PM number of a line is not used); nothing changes on failure.
GainsRead readGains(PmArray& pm, const std::string& path);

// "DisabledPMTs.cfg": the numbers of the disabled PMs, increasing.
std::string disabledText(const PmArray& pm);
// Marks the listed PMs disabled and counts them; numbers outside 1..Count are ignored. False when the
// file is missing or holds something other than integers (nothing changes then).
bool readDisabled(PmArray& pm, const std::string& path);

// "AreaResponsePMTs.cfg" and "PMTplacement.cfg".
std::string areaListText(const std::vector<std::string>& files);
// Per PM 1..Count: the index of its file in the list (-1 for none) and its rotation angle.
std::string areaPlacementText(const PmArray& pm, const std::vector<int>& fileIndex);
struct AreaPlacement {
    int fileIndex = -1;
    double angle = 0.0;
};
std::optional<std::vector<AreaPlacement>> readAreaPlacement(const std::string& path, int count);

}  // namespace zarp
