#pragma once
// The PM detection response data: angular response, area sensitivity maps, gains, the
// single-photoelectron pulse-height spectrum, the Phi-Theta filter, SiPM dark counts and the values
// of the read-out electronics window. Loaders report problems through the host and leave the
// previous data in force.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/rng.h"
#include "optics/photon_tracking.h"
#include "session/run_state.h"

namespace zarp {

// ---- angular response ----------------------------------------------------------------------------

// Why a list of (angle in degrees, coefficient) points is refused; empty when it is valid. The checks
// run in the order reducing angles, first angle, last angle, zero at 0 degrees; the last failing one
// is the reason.
std::string AngularDataProblem(const std::vector<std::pair<double, double>>& points);

// Reads an angular response file (first 1001 lines) and, when valid, makes it the one in force:
// coefficients over the first, AngularNorm, table, enabled option, LRFs not ready. False (after a
// message) when refused.
bool LoadAngular(RunState& s, const std::string& path);
// "Load": the open dialog, then LoadAngular.
bool LoadAngularDialog(RunState& s);

// Fills optics.AngularTable from optics.AngularData by linear interpolation in angle.
void BuildAngularTable(OpticsState& o);

// The largest normalised coefficient when it exceeds 1, otherwise 1.
double AngularNorm(const OpticsState& o);

// After the angular option was switched: norm in force, LRFs not ready, results stale, expected
// photoelectrons refreshed when shown.
void ApplyAngularSwitch(RunState& s);

// "Show": the table at 0, 1, ..., 90 degrees.
GeneratorHistogram AngularPlot(const OpticsState& o);
bool ShowAngular(RunState& s);

// ---- area response -------------------------------------------------------------------------------

struct AreaFileData {
    int nx = 0, ny = 0;
    double dx = 0.0, dy = 0.0;
    std::vector<double> v;  // ny rows of nx values
    double at(int ix, int iy) const { return v[static_cast<size_t>(iy - 1) * nx + (ix - 1)]; }  // 1-based
};

// Reads an area sensitivity file; on failure `error` holds the message to show.
std::optional<AreaFileData> ReadAreaFile(const std::string& path, std::string& error);

// The 61 x 61 map of 1 mm cells from the file's grid, the data rotated by `angle` (radians).
AreaMap MapAreaData(const AreaFileData& d, double angle);

// Loads the file as PM k's area response (rotated by `angle`). False after a message when refused.
bool LoadAreaFile(RunState& s, int k, const std::string& path, double angle = 0.0);

// "Position PMTs": every PM without area data gets one of the listed files at random, rotated at
// random when "Rotate PMTs" is checked. False after a message when nothing can be placed.
bool PlaceAreaFiles(RunState& s);

// Rotation angle for an area file on a PM of the array's shape: uniform for round PMs, a multiple of
// 90 degrees for square and of 60 degrees for hexagonal ones.
double RandomAreaAngle(int shape, Rng& g);

// Mean of the map over the photocathode disc, and whether that mean was zero.
double AreaMeanOf(const AreaMap& m, double halfSize, bool& zero);

// The area-response panel of the detector view: the list of area files (full paths in
// settings.optics.AreaFiles) and their assignment to PMs.
std::string AreaListName(const std::string& path);  // the name the list shows
// "Add PMT": the file is checked and appended to the list, or refused with the panel's message.
bool AddAreaFileToList(RunState& s, const std::string& path);
bool AddAreaFileDialog(RunState& s);
// Double click on an entry: it leaves the list and every PM loses its area data.
void RemoveAreaListEntry(RunState& s, int index);
// "Clean all": every PM loses its area data; area response off.
void CleanAreaAssignments(RunState& s);
// A click on PM `pmNumber` with list entry `index` selected: the PM gets that file (rotated at random
// with "Rotate PMTs"). Nothing happens for a disabled PM, no PM, no selection or a SiPM array.
bool AssignAreaFileAt(RunState& s, int pmNumber, int index);
// The area map cell of PM k under the point (dx, dy) from its centre; nothing when it has no map.
std::optional<double> AreaValueAt(const RunState& s, int k, double dx, double dy);

// "Compensate area response".
void CompensateArea(RunState& s);

// The array changed: area maps, files and means are forgotten and the option is switched off.
void ForgetAreaData(RunState& s);

// True when every enabled PM has area data.
bool AllPmsHaveArea(const RunState& s);

// Centre of gravity of PM k's area map over its photocathode, in micrometres; nothing when its
// weight is 0.
std::optional<std::pair<double, double>> AreaCentroid(const RunState& s, int k);

// ---- gains ---------------------------------------------------------------------------------------

bool LoadGains(RunState& s, const std::string& path);
bool LoadGainsDialog(RunState& s);
void GainsToUnity(RunState& s);

// ---- single-photoelectron spectrum ---------------------------------------------------------------

// Builds the amplitude table from the spectrum points (amplitude, count). False with a message in
// `error` when the spectrum cannot give a table.
bool BuildPhsTable(const std::vector<std::pair<double, double>>& points, OpticsState& o, std::string& error);
bool LoadPhs(RunState& s, const std::string& path);
bool LoadPhsDialog(RunState& s);

// One amplitude of the spectrum (relative to the mean amplitude).
inline double DrawAmplitude(const OpticsState& o, Rng& g) {
    return o.PhsTable[static_cast<size_t>(roundToInt(g.Uniform() * o.PhsLast))];
}

// "Test generator": 10001 amplitudes in PhsPoints + 1 bins.
GeneratorHistogram PhsTestHistogram(const OpticsState& o, Rng& g);
bool TestPhs(RunState& s);

// ---- Phi-Theta filter ----------------------------------------------------------------------------

bool LoadPhiThetaFilter(RunState& s, const std::string& path);
// "Show filter vs Phi for": the row of elevation `theta` degrees (nearest 5 degree row) over the
// azimuths 0, 5, ..., 360 degrees.
GeneratorHistogram PhiThetaPlot(const OpticsState& o, double theta);
// The command behind it: the typed elevation is checked, then the row goes to the graph window.
// Returns the message to show, empty when the row was drawn.
std::string ShowPhiThetaFilter(RunState& s, const std::string& typedTheta);

// ---- SiPM dark counts ----------------------------------------------------------------------------

// Probability that a pixel fires by itself in one event: rate * time / pixels per PM.
double DarkCountProbability(double ratePerPm, double time, int pixelsSide);
// The same from the calculator's stored fields (an unreadable field counts as 0, as its commit makes it).
double DarkCountProbability(const RunState& s);

// After a dark-count field changed: results stale and, for SiPMs, LRFs not ready.
void DarkCountSettingsChanged(RunState& s);

// ---- signals of one event ------------------------------------------------------------------------

// After all photons of the event: SiPM dark counts, simulated photoelectrons, gains and the
// single-photoelectron amplitudes into the effective signal Hits.
template <class Gen>
inline void FormSignals(const PhotonTables& t, PhotonEvent& ev, Gen& gen) {
    PmSignals& sg = *ev.signals;
    for (int k = 1; k <= t.count; ++k) {
        if (t.sipm && t.darkProb != 0.0 && t.active[k]) {
            uint8_t* px = ev.pixels[k];
            for (int r = 0; r < t.pixelsSide; ++r)
                for (int c = 0; c < t.pixelsSide; ++c) {
                    uint8_t& fired = px[r * kPixelMapSide + c];
                    if (fired) continue;
                    if (gen.Uniform() <= t.darkProb) {
                        fired = 1;
                        sg.Hits[k] += 1;
                    }
                }
        }
        sg.Pe[k] = sg.Hits[k];
        if (t.phs) {
            if (t.gains) sg.Amplitude[k] *= t.gain[k];
            sg.Hits[k] = static_cast<int32_t>(roundEvenFast(sg.Amplitude[k]));
        } else if (t.gains) {
            sg.Hits[k] = static_cast<int32_t>(roundEvenFast(sg.Hits[k] * t.gain[k]));
        }
    }
}

// ---- read-out electronics ------------------------------------------------------------------------

int64_t ElectronicsIncrement(int digStep);
int64_t ElectronicsMaxCount(int adcBits, int digStep);

}  // namespace zarp
