/*
 * Loads the PM response data (angular curve, area maps, gains, pulse height spectrum and phi-theta
 * filter) into RunState and switches their use on or off. The loaders check a file before they
 * store its data, except for gains, which are stored line by line. The dialog functions only
 * choose a path and pass it on, so a path from elsewhere takes the same route through the loader.
 * Changes that make earlier results stale end in InvalidateResults, and those that touch the light
 * response also clear LrfReady. PM numbers start at 1, while indices into the area file list start
 * at 0.
 */
#include "session/pm_response_commands.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/file_io.h"
#include "core/numeric.h"
#include "core/text_format.h"
#include "geometry/photocathode.h"
#include "optics/expected_photoelectrons.h"
#include "session/engine_inputs.h"
#include "view/histogram_plot.h"

namespace zarp {

namespace {

constexpr const char* kDataFilter = "Data file|*.dat|All files|*.*";

// The expected photoelectrons are recomputed only while the analytic comparison is on, as nothing
// needs them otherwise.
void refreshExpected(RunState& s) {
    if (s.settings.sim.cbCompareAnalytic) ExpectedPhotoelectrons(s);
}

}  // namespace

// Every refusal comes before the first write to the optics state, so the curve in force survives a
// bad file.
bool LoadAngular(RunState& s, const std::string& path) {
    InputFile in;
    std::string why;
    if (!in.open(path, kResponseFileLimit, why)) {
        s.host->message("Cannot open this file for reading! " + path + ": " + why);
        return false;
    }
    std::vector<std::pair<double, double>> pts;
    if (!readResponsePairs(in, kAngularPoints, pts, nullptr)) {
        s.host->message("Angle input data are invalid! A line is not a pair of numbers.");
        return false;
    }
    const std::string reason = AngularDataProblem(pts);
    if (!reason.empty()) {
        s.host->message("Angle input data are invalid! " + reason);
        return false;
    }
    OpticsState& o = s.optics;
    // The curve is scaled so that its first point becomes 1. Values 0.8, 0.9, 0.4 turn into 1,
    // 1.125, 0.5 and AngularMax becomes 1.125, so the maximum can lie above 1.
    const double first = pts.front().second;
    o.AngularMax = 0.0;
    for (auto& p : pts) {
        p.second /= first;
        o.AngularMax = std::max(o.AngularMax, p.second);
    }
    o.AngularData = std::move(pts);
    // The table is cleared first so that no entry of the previous curve can remain, then built
    // from the scaled points.
    o.AngularTable.fill(0.0);
    BuildAngularTable(o);
    s.flags.AngularLoaded = true;
    s.settings.optics.AngularFile = path;
    s.flags.LrfReady = false;
    // With the switch already on, the norm must follow the new curve at once; with it off, the
    // data just wait for the switch.
    if (s.settings.sim.cbApplyAngular) ApplyAngularSwitch(s);
    return true;
}

bool LoadAngularDialog(RunState& s) {
    FileDialogRequest r;
    r.title = "Load angular response of the PMTs";
    r.filter = kDataFilter;
    // The start folder is set only when the last dialog was not this one. The flag is raised even
    // if the user cancels, and the area, gains and spectrum dialogs lower it again.
    if (!s.optics.LastDialogAngular) r.initialDir = s.ProgramDir + "/Area+Angle/ANGLE";
    auto path = s.host->openFileDialog(r);
    s.optics.LastDialogAngular = true;
    if (!path) return false;
    return LoadAngular(s, *path);
}

// The switch counts only when a curve is loaded. Otherwise the norm is 1.0, which leaves the
// response unscaled. Call this after any change to either condition.
void ApplyAngularSwitch(RunState& s) {
    const bool on = s.settings.sim.cbApplyAngular && s.flags.AngularLoaded;
    s.flags.LrfReady = false;
    InvalidateResults(s);
    s.AngularNorm = on ? AngularNorm(s.optics) : 1.0;
    refreshExpected(s);
}

bool ShowAngular(RunState& s) {
    return PlotHistogram(s.graph, AngularPlot(s.optics));
}

// An array with no enabled PM gives false, so area response is not switched on for an empty array.
// AreaFile is 1 for a PM with a map and -1 after ForgetAreaData.
bool AllPmsHaveArea(const RunState& s) {
    int enabled = 0;
    for (int k = 1; k <= s.pm.Count; ++k) {
        if (s.pm.Disabled[k]) continue;
        ++enabled;
        if (s.pm.AreaFile[k] != 1) return false;
    }
    return enabled > 0;
}

// Gives one PM its map, turned by `angle`, and keeps path and angle beside it. A refused file
// leaves the PM's earlier map in place. Results are not invalidated here; AssignAreaFileAt does
// that itself after a successful call.
bool LoadAreaFile(RunState& s, int k, const std::string& path, double angle) {
    if (k < 1 || k > s.pm.Count) return false;
    std::string error;
    const auto d = ReadAreaFile(path, error);
    if (!d) {
        s.host->message(error);
        return false;
    }
    s.pm.AreaMaps[k] = MapAreaData(*d, angle);
    s.pm.AreaFile[k] = 1;
    s.pm.AreaAngle[k] = angle;
    s.optics.AreaFileName[k] = path;
    bool zero = false;
    s.optics.AreaMean[k] = AreaMeanOf(s.pm.AreaMaps[k], s.settings.det.PmHalfSize(), zero);
    if (zero)
        s.host->message("Zero integral in PMT number " + std::to_string(k) +
                        ". Assuming it is very small, but non-zero");
    // The map that completes the set switches area response on, so loading PMs one by one needs no
    // extra step at the end.
    if (AllPmsHaveArea(s)) {
        s.settings.sim.cbApplyArea = true;  // cbAreaDepCopy mirrors it
        s.settings.det.cbLoadArea = true;
    }
    return true;
}

// Fills only PMs without a map, so assignments made by hand stay. Disabled PMs get a file too. It
// stops at the first file that cannot be loaded, and PMs filled before that keep their maps.
bool PlaceAreaFiles(RunState& s) {
    const auto& files = s.settings.optics.AreaFiles;
    if (files.empty()) {
        s.host->message("Please add at least one PMT first!");
        return false;
    }
    const double n = static_cast<double>(files.size());
    for (int k = 1; k <= s.pm.Count; ++k) {
        if (s.pm.AreaFile[k] == 1) continue;
        // Picks a list entry at random. With three files a draw of 0.5 gives 1.499 and so index 1;
        // a draw of 0 gives -0.001, which truncates to 0. The clamp keeps the index inside the
        // list at both ends.
        int idx = static_cast<int>(truncToInt(n * s.rng.Uniform() - 0.001));
        idx = std::clamp(idx, 0, static_cast<int>(files.size()) - 1);
        const double angle =
            s.optics.RotateAreaFiles ? RandomAreaAngle(s.settings.det.cbPMTshape, s.rng) : 0.0;
        if (!LoadAreaFile(s, k, files[static_cast<size_t>(idx)], angle)) return false;
    }
    return true;
}

// The file is parsed only to vet it; the list stores the path, and LoadAreaFile reads the file
// again when it is assigned to a PM.
bool AddAreaFileToList(RunState& s, const std::string& path) {
    std::string error;
    const auto d = ReadAreaFile(path, error);
    if (!d) {
        // The choice of message depends on the exact wording ReadAreaFile uses for a value above
        // 1; change both together.
        s.host->message(error == ">1 value in the area file!"
                            ? "Sensitivity values should be from 0 to 1 (inclusive)"
                            : "Problems with file access or file format");
        return false;
    }
    s.settings.optics.AreaFiles.push_back(path);
    return true;
}

bool AddAreaFileDialog(RunState& s) {
    FileDialogRequest r;
    r.title = "Load area sensitivity of a PMT";
    r.filter = kDataFilter;
    if (!s.optics.AreaDialogUsed) r.initialDir = s.ProgramDir + "/Area+Angle/AREA";
    auto path = s.host->openFileDialog(r);
    s.optics.AreaDialogUsed = true;
    s.optics.LastDialogAngular = false;
    return path && AddAreaFileToList(s, *path);
}

// Removing one entry drops the area data of every PM, including those that used other files. The
// remaining list entries stay and can be assigned again.
void RemoveAreaListEntry(RunState& s, int index) {
    auto& files = s.settings.optics.AreaFiles;
    if (index < 0 || index >= static_cast<int>(files.size())) return;
    files.erase(files.begin() + index);
    ForgetAreaData(s);
    InvalidateResults(s);
}

void CleanAreaAssignments(RunState& s) {
    ForgetAreaData(s);
    InvalidateResults(s);
}

// Unlike PlaceAreaFiles, this replaces a map the PM already has and refuses disabled PMs. Refusals
// made here are silent; a bad file is reported by LoadAreaFile.
bool AssignAreaFileAt(RunState& s, int pmNumber, int index) {
    const auto& files = s.settings.optics.AreaFiles;
    if (s.settings.det.cbxPMsi == 1) return false;  // SiPMs have no area response
    if (pmNumber < 1 || pmNumber > s.pm.Count || s.pm.Disabled[pmNumber]) return false;
    if (index < 0 || index >= static_cast<int>(files.size())) return false;
    const double angle = s.optics.RotateAreaFiles ? RandomAreaAngle(s.settings.det.cbPMTshape, s.rng) : 0.0;
    const bool ok = LoadAreaFile(s, pmNumber, files[static_cast<size_t>(index)], angle);
    if (ok) InvalidateResults(s);
    return ok;
}

// Nullopt means the PM has no map, while 0.0 means the point lies outside the map.
std::optional<double> AreaValueAt(const RunState& s, int k, double dx, double dy) {
    if (k < 1 || k > s.pm.Count || s.pm.AreaFile[k] != 1) return std::nullopt;
    // One cell spans 1000 units and the PM centre falls on index 30, so dx = 2400 rounds to 2 and
    // reads index 32. AreaCentroid uses the same centre.
    const int ax = static_cast<int>(roundToInt(dx / 1000.0)) + 30;
    const int ay = static_cast<int>(roundToInt(dy / 1000.0)) + 30;
    if (ax < 0 || ax >= kAreaMapSide || ay < 0 || ay >= kAreaMapSide) return 0.0;
    return s.pm.AreaMaps[k].at(ax, ay);
}

// Evens out the PMs by scaling each to the highest mean area response among the enabled ones.
// Means of 0.5 and 0.8 give gains of 1.6 and 1.0. With area response off, all gains go back to 1,
// whatever was loaded before.
void CompensateArea(RunState& s) {
    PmArray& pm = s.pm;
    if (!s.settings.sim.cbApplyArea) {
        for (int k = 1; k <= pm.Count; ++k) pm.Gain[k] = 1.0;
    } else {
        double best = 0.0;
        for (int k = 1; k <= pm.Count; ++k)
            if (!pm.Disabled[k]) best = std::max(best, s.optics.AreaMean[k]);
        // A mean of 0 gets gain 0 instead of a division by zero. Disabled PMs keep the gain they
        // had.
        for (int k = 1; k <= pm.Count; ++k)
            if (!pm.Disabled[k]) pm.Gain[k] = s.optics.AreaMean[k] == 0.0 ? 0.0 : best / s.optics.AreaMean[k];
    }
    InvalidateResults(s);
}

void ForgetAreaData(RunState& s) {
    // Clears all slots rather than just those up to Count, so an array that grows later finds no
    // old maps in them.
    for (int k = 0; k <= kMaxPms; ++k) {
        s.pm.AreaFile[k] = -1;
        s.pm.AreaAngle[k] = 0.0;
        s.pm.AreaMaps[k] = AreaMap{};
        s.optics.AreaMean[k] = 0.0;
        s.optics.AreaFileName[k].clear();
    }
    s.settings.sim.cbApplyArea = false;
}

// Mean position of the cells inside the PM outline, weighted by their sensitivity and relative to
// the PM centre. Weights 1 at dx = 2 and 3 at dx = 4 give 14 / 4 = 3.5 cells, returned as 3500.
std::optional<std::pair<double, double>> AreaCentroid(const RunState& s, int k) {
    if (k < 1 || k > s.pm.Count) return std::nullopt;
    const double halfSize = s.settings.det.PmHalfSize();
    const double h = halfSize / 1000.0;
    double sw = 0, sx = 0, sy = 0;
    for (int b = 1; b <= kAreaMapSide; ++b)
        for (int a = 1; a <= kAreaMapSide; ++a) {
            // The loops count from 1, so the centre cell is 31 here and index 30 in the map.
            const double dx = a - 31, dy = b - 31;
            const int shape = s.settings.det.cbPMTshape;
            // Coordinates are in cells, so the half size is divided by 1000; the factor 1e-6 does
            // the same for the squared radius of the round shape. A half size of 25000 gives a
            // limit of 625.
            const bool in = shape == 1   ? insideSquare(h, dx, dy)
                            : shape == 2 ? insideHexagon(h, dx, dy)
                                         : dx * dx + dy * dy < halfSize * halfSize * 1e-6;
            if (!in) continue;
            const double w = s.pm.AreaMaps[k].at(a - 1, b - 1);
            sw += w;
            sx += dx * w;
            sy += dy * w;
        }
    // No sensitivity inside the outline means there is no centroid, and the division below would
    // have a zero divisor.
    if (sw == 0.0) return std::nullopt;
    return std::make_pair(sx / sw * 1000.0, sy / sw * 1000.0);
}

bool LoadGains(RunState& s, const std::string& path) {
    InputFile in;
    std::string why;
    if (!in.open(path, kResponseFileLimit, why)) {
        s.host->message("Cannot open this file for reading! " + path + ": " + why);
        return false;
    }
    std::string line;
    int k = 1;
    // Takes the first token of each non-blank line for PMs 1, 2, 3 and so on, disabled ones
    // included. Lines beyond the last PM are not read.
    while (k <= s.pm.Count && std::getline(in, line)) {
        if (blankResponseLine(line)) continue;
        const auto tok = responseFileTokens(line);
        const auto v = parseReal(tok[0]);
        if (!v || !pmGainInRange(*v)) break;
        s.pm.Gain[k++] = *v;
    }
    // Gains read before a short or bad file ended stay in force, as the reading left them.
    const bool complete = k > s.pm.Count;
    s.settings.det.cbShowModGains = true;
    InvalidateResults(s);
    // k is the next PM still waiting for a gain, so k - 1 were read.
    if (!complete)
        s.host->message("Read error in the gains file: " + std::to_string(k - 1) + " of " +
                        std::to_string(s.pm.Count) + " gains were read");
    return complete;
}

bool LoadGainsDialog(RunState& s) {
    FileDialogRequest r;
    r.title = "Load PMT gains";
    r.filter = kDataFilter;
    auto path = s.host->openFileDialog(r);
    s.optics.LastDialogAngular = false;
    return path && LoadGains(s, *path);
}

void GainsToUnity(RunState& s) {
    for (int k = 0; k <= kMaxPms; ++k) s.pm.Gain[k] = 1.0;
    InvalidateResults(s);
}

// Used by the dialog and by the parameter reader. On success it also switches the spectrum on, so
// callers have no flag to set.
bool LoadPhs(RunState& s, const std::string& path) {
    InputFile in;
    std::string why;
    std::vector<std::pair<double, double>> pts;
    bool tooMany = false;
    if (!in.open(path, kResponseFileLimit, why)) {
        s.host->message("File I/O or format problems: " + path + ": " + why);
        return false;
    }
    if (!readResponsePairs(in, kMaxPhsLines, pts, &tooMany)) {
        s.host->message("File I/O or format problems");
        return false;
    }
    if (tooMany) {
        s.host->message("Too long PHS file: max length is 121");
        return false;
    }
    std::string error;
    // BuildPhsTable writes into a copy of the optics state, and only the spectrum fields are taken
    // over from it. A new field that it fills must be added to the assignments below, or its value
    // is lost with the copy.
    OpticsState trial = s.optics;  // the spectrum in force stays until the new one is complete
    if (!BuildPhsTable(pts, trial, error)) {
        s.host->message(error);
        return false;
    }
    s.optics.PhsTable = std::move(trial.PhsTable);
    s.optics.PhsLast = trial.PhsLast;
    s.optics.PhsMin = trial.PhsMin;
    s.optics.PhsMax = trial.PhsMax;
    s.optics.PhsPoints = trial.PhsPoints;
    s.settings.optics.ePHSfilename = path;
    s.flags.PhsLoaded = true;
    s.settings.sim.cbUsePHS = true;  // cbPHS mirrors it
    InvalidateResults(s);
    return true;
}

bool LoadPhsDialog(RunState& s) {
    FileDialogRequest r;
    r.title = "Load pulse hight spectrum of PMTs";
    r.filter = kDataFilter;
    r.initialDir = s.ProgramDir;
    auto path = s.host->openFileDialog(r);
    s.optics.LastDialogAngular = false;
    return path && LoadPhs(s, *path);
}

// Clears the file name together with the table and both flags, so no setting still names a
// spectrum that is gone. Results are not invalidated here.
void ForgetPhs(RunState& s) {
    ClearPhsTable(s.optics);
    s.settings.optics.ePHSfilename.clear();
    s.settings.sim.cbUsePHS = false;  // cbPHS mirrors it
    s.flags.PhsLoaded = false;
}

bool TestPhs(RunState& s) {
    if (!s.flags.PhsLoaded || s.optics.PhsTable.empty()) return false;
    return PlotHistogram(s.graph, PhsTestHistogram(s.optics, s.rng));
}

// Reads lines of theta, phi and value, all whole numbers, into a grid of 5 degree steps. The grid
// is built in a local array and stored only when complete, so a refused file leaves the filter in
// force.
bool LoadPhiThetaFilter(RunState& s, const std::string& path) {
    InputFile in;
    std::string why;
    if (!in.open(path, kResponseFileLimit, why)) {
        s.host->message("Cannot open this file for reading! " + path + ": " + why);
        return false;
    }
    std::array<std::array<double, kPhiThetaColumns>, kPhiThetaRows> f{};
    std::string line;
    // The first line is dropped without a look, so a file without a header would lose its first
    // point.
    std::getline(in, line);  // header
    double largest = 0.0;
    while (std::getline(in, line)) {
        if (blankResponseLine(line)) continue;
        const auto tok = responseFileTokens(line);
        std::optional<int32_t> v[3];
        for (int i = 0; i < 3; ++i) v[i] = i < static_cast<int>(tok.size()) ? parseInt(tok[i]) : std::nullopt;
        if (!v[0] || !v[1] || !v[2]) {
            s.host->message("Wrong format");
            return false;
        }
        const int theta = *v[0], phi = *v[1];
        const double value = *v[2];
        // A theta out of range is skipped silently, while a phi without a column refuses the whole
        // file.
        if (theta < 0 || theta > 180) continue;
        const int r1 = static_cast<int>(roundToInt(theta / 5.0));
        const int c1 = static_cast<int>(roundToInt(phi / 5.0));
        // Azimuths outside 0..360 have no column; such a line cannot be stored (nor mirrored).
        if (c1 < 0 || c1 >= kPhiThetaColumns) {
            s.host->message("Wrong format");
            return false;
        }
        // Each point also fills its opposite direction: theta 30, phi 40 goes to row 6, column 8
        // and to row 30, column 44. Above phi 180 the mirrored column falls off the grid and is
        // left out. If two lines hit the same cell, the later one wins.
        const int r2 = static_cast<int>(roundToInt((180 - theta) / 5.0));
        const int c2 = static_cast<int>(roundToInt((phi + 180) / 5.0));
        f[r1][c1] = value;
        if (c2 >= 0 && c2 < kPhiThetaColumns) f[r2][c2] = value;
        largest = std::max(largest, value);
    }
    // Column 72 is 360 degrees, the same direction as column 0, so it takes that column's value
    // even if the file gave its own.
    for (int r = 0; r < kPhiThetaRows; ++r) f[r][72] = f[r][0];
    for (int r = 0; r < kPhiThetaRows; ++r)
        for (int c = 0; c < kPhiThetaColumns; ++c)
            if (f[r][c] == 0.0) {
                s.host->message("Not complete data! Point for " + std::to_string(r * 5) + " Theta and " +
                                std::to_string(c * 5) + " Phi is missing!");
                return false;
            }
    // Scales the filter so that its largest value becomes 1.
    for (auto& row : f)
        for (double& v : row) v /= largest;
    s.optics.PhiThetaFilter = f;
    s.optics.PhiThetaLoaded = true;
    return true;
}

// Returns the message to show, or an empty string once the plot has been requested.
std::string ShowPhiThetaFilter(RunState& s, const std::string& typedTheta) {
    const auto theta = parseReal(typedTheta);
    if (!theta || *theta < 0 || *theta > 180) return "Theta should be from 0 to 180 degrees";
    PlotHistogram(s.graph, PhiThetaPlot(s.optics, *theta));
    return {};
}

// Reads the rate and time as typed; text that is not a number counts as 0.
double DarkCountProbability(const RunState& s) {
    return DarkCountProbability(parseReal(s.optics.eTotalRate).value_or(0.0),
                                parseReal(s.optics.eTime).value_or(0.0), s.settings.det.iPixelsSide);
}

void DarkCountSettingsChanged(RunState& s) {
    InvalidateResults(s);
    // The light response depends on dark counts only for SiPMs here, so with other PMs it stays
    // ready.
    if (s.settings.det.cbxPMsi == 1) s.flags.LrfReady = false;
}

}  // namespace zarp
