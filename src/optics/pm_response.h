#pragma once
// The PM detection response data: angular response, area sensitivity maps, gains, the
// single-photoelectron pulse-height spectrum, the Phi-Theta filter, SiPM dark counts and the values
// of the read-out electronics window. Loaders report problems through the host and leave the
// previous data in force.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/rng.h"
#include "optics/optics_state.h"
#include "optics/photon_tracking.h"

namespace zarp {

// ---- response files ------------------------------------------------------------------------------

// The most a line-by-line response file (angular, PHS, gains, Phi-Theta) may hold: the longest, an
// angular response of 1001 points, is some 40 kB.
inline constexpr uint64_t kResponseFileLimit = uint64_t{1} << 20;

// The tokens of a line of a response file: separated by blanks, tabs, commas or semicolons.
std::vector<std::string> responseFileTokens(const std::string& line);
bool blankResponseLine(const std::string& line);
// Lines of "a b" reals. Blank lines are skipped; `maxLines` limits what is read (0: no limit) and
// `tooMany` reports a further non-blank line. False on a line that is not two numbers.
bool readResponsePairs(std::istream& in, size_t maxLines, std::vector<std::pair<double, double>>& out,
                       bool* tooMany);

// ---- angular response ----------------------------------------------------------------------------

// Why a list of (angle in degrees, coefficient) points is refused; empty when it is valid. The checks
// run in the order reducing angles, first angle, last angle, zero at 0 degrees; the last failing one
// is the reason.
std::string AngularDataProblem(const std::vector<std::pair<double, double>>& points);

// Fills optics.AngularTable from optics.AngularData by linear interpolation in angle.
void BuildAngularTable(OpticsState& o);

// The largest normalised coefficient when it exceeds 1, otherwise 1.
double AngularNorm(const OpticsState& o);

// "Show": the table at 0, 1, ..., 90 degrees.
GeneratorHistogram AngularPlot(const OpticsState& o);

// ---- area response -------------------------------------------------------------------------------

struct AreaFileData {
    int nx = 0, ny = 0;
    double dx = 0.0, dy = 0.0;
    std::vector<double> v;  // ny rows of nx values
    double at(int ix, int iy) const { return v[static_cast<size_t>(iy - 1) * nx + (ix - 1)]; }  // 1-based
};

// Reads an area sensitivity file; on failure `error` holds the message to show. The file is read no
// further than the grid its header declares.
std::optional<AreaFileData> ReadAreaFile(const std::string& path, std::string& error);

// The 61 x 61 map of 1 mm cells from the file's grid, the data rotated by `angle` (radians).
AreaMap MapAreaData(const AreaFileData& d, double angle);

// Rotation angle for an area file on a PM of the array's shape: uniform for round PMs, a multiple of
// 90 degrees for square and of 60 degrees for hexagonal ones.
double RandomAreaAngle(int shape, Rng& g);

// Mean of the map over the photocathode disc, and whether that mean was zero.
double AreaMeanOf(const AreaMap& m, double halfSize, bool& zero);

// The area-response panel of the detector view: the list of area files (full paths in
// settings.optics.AreaFiles) and their assignment to PMs.
std::string AreaListName(const std::string& path);  // the name the list shows

// ---- single-photoelectron spectrum ---------------------------------------------------------------

// Builds the amplitude table from the spectrum points (amplitude, count). False with a message in
// `error` when the spectrum cannot give a table.
bool BuildPhsTable(const std::vector<std::pair<double, double>>& points, OpticsState& o, std::string& error);
// No amplitude table: the spectrum's table and its limits are empty.
void ClearPhsTable(OpticsState& o);

// One amplitude of the spectrum (relative to the mean amplitude).
inline double DrawAmplitude(const OpticsState& o, Rng& g) {
    return o.PhsTable[static_cast<size_t>(roundToInt(g.Uniform() * o.PhsLast))];
}

// "Test generator": 10001 amplitudes in PhsPoints + 1 bins.
GeneratorHistogram PhsTestHistogram(const OpticsState& o, Rng& g);

// ---- Phi-Theta filter ----------------------------------------------------------------------------

// "Show filter vs Phi for": the row of elevation `theta` degrees (nearest 5 degree row) over the
// azimuths 0, 5, ..., 360 degrees.
GeneratorHistogram PhiThetaPlot(const OpticsState& o, double theta);

// ---- SiPM dark counts ----------------------------------------------------------------------------

// Probability that a pixel fires by itself in one event: rate * time / pixels per PM.
double DarkCountProbability(double ratePerPm, double time, int pixelsSide);

// ---- signals of one event ------------------------------------------------------------------------

// The dark counts of one PM (pixel map px) on the default stream (state): each unfired pixel takes the next
// number in row order. The state of the r-th draw comes from the start state by the run's jump table, so the
// pixels do not wait for one another's multiplications; the same numbers and outcome as drawing one by one.
inline int32_t DarkCountsLcg(const PhotonTables& t, uint8_t* px, uint32_t& state) {
    const std::array<uint32_t, 2>* jump = t.darkJumps.data();
    const int64_t bound = t.darkBound;
    const uint32_t s0 = state;
    const int side = t.pixelsSide;  // in a local: the byte stores could alias the tables
    int r = 0;
    int32_t fired = 0;
    for (int row = 0; row < side; ++row) {
        uint8_t* line = px + row * kPixelMapSide;
        for (int c = 0; c < side; ++c) {
            if (line[c]) continue;  // a fired pixel takes no number
            ++r;
            const uint32_t s = jump[r][0] * s0 + jump[r][1];
            const uint8_t hit = static_cast<int64_t>(s) <= bound;
            line[c] = hit;
            fired += hit;
        }
    }
    state = jump[r][0] * s0 + jump[r][1];
    return fired;
}

// The same, number by number from any generator.
template <class Gen>
inline int32_t DarkCountsOf(const PhotonTables& t, uint8_t* px, Gen& gen) {
    int32_t fired = 0;
    for (int r = 0; r < t.pixelsSide; ++r)
        for (int c = 0; c < t.pixelsSide; ++c) {
            uint8_t& f = px[r * kPixelMapSide + c];
            if (f) continue;
            if (gen.Uniform() <= t.darkProb) {
                f = 1;
                ++fired;
            }
        }
    return fired;
}

// After all photons of the event: SiPM dark counts, simulated photoelectrons, gains and the
// single-photoelectron amplitudes into the effective signal Hits.
template <class Gen>
inline void FormSignals(const PhotonTables& t, PhotonEvent& ev, Gen& gen) {
    PmSignals& sg = *ev.signals;
    for (int k = 1; k <= t.count; ++k) {
        if (t.sipm && t.darkProb != 0.0 && t.active[k]) {
            bool done = false;
            if constexpr (std::is_same_v<Gen, Rng>) {
                if (!(gen.UseRan2 | gen.UsePhilox) && !t.darkJumps.empty()) {
                    sg.Hits[k] += DarkCountsLcg(t, ev.pixels[k], gen.LcgSeed);
                    done = true;
                }
            }
            if (!done) sg.Hits[k] += DarkCountsOf(t, ev.pixels[k], gen);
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
