#pragma once
// The Cramer-Rao lower bound of the position of an event under the LRFs: the Poisson Fisher matrix of
// (X, Y, energy) over the active PMs and its inverse, at one point and as a map over the detector, and
// the text file the map is saved in.
//
// With mu_k = E A_k(x, y) the expected photoelectrons of PM k (the LRF times the PM factors the
// reconstruction knows, times the energy factor E, 1 for a nominal event), the Fisher matrix is
// F = sum_k grad mu_k grad mu_k^T / mu_k, grad over (x, y, E). When the energy is reconstructed it is a
// nuisance parameter and sigma_x^2 = (F^-1)_xx of the 3 x 3 matrix; when it is not, the 2 x 2 block of
// (x, y) alone is inverted.
//
// Slopes: a 1D LRF is linear inside each 100 um bin as the interpolated lookup reads it, so its radial
// derivative is the slope of that segment, (L(b + 1) - L(b)) / 100 per um, exactly the derivative of
// the function the ML search maximises. The 2D table is read without interpolation (one value per
// cell); its slopes are central differences of the lookup over +-100 um (one cell each way).

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/detector_settings.h"
#include "geometry/pm_array.h"
#include "reconstruction/lrf_store.h"

namespace zarp {

inline constexpr double kFwhmPerSigma = 2.3548;  // FWHM of a Gaussian in standard deviations

struct CrlbPoint {
    bool valid = false;   // false: a PM beyond the usable LRF span, or no information
    double sigmaX = 0.0;  // um
    double sigmaY = 0.0;  // um
    double sigmaE = 0.0;  // of the energy factor, when the energy is free (0 otherwise)
    int activePms = 0;    // PMs that entered the sum
};

// Which PMs are read out at a point: the PM table's active flags as they stand, or (rings mode of a
// generated layout) the rings around the PM nearest to the point, as a run with the source there
// selects them.
struct CrlbPms {
    const PmArray& pm;
    const DetectorSettings& det;
    bool ringsPerPoint = false;  // DetectorSettings::RingsMode(): the active set follows the point
};

struct CrlbOptions {
    bool energyFree = true;  // cbReconstructEnenrgy: E is estimated with the position
};

// The Poisson Fisher matrix of (x, y, E) at a point, its six distinct entries (E = 1), and the PMs
// summed; ok = false when a PM lies beyond the usable span or expects no light.
struct CrlbFisher {
    bool ok = false;
    double xx = 0, xy = 0, yy = 0, xe = 0, ye = 0, ee = 0;
    int pms = 0;
};
CrlbFisher crlbFisherAt(const LrfLookup& k, const CrlbPms& pms, double x, double y);
// The standard deviations from the inverse of F (3 x 3 with a free energy, else the (x, y) block);
// invalid when the matrix is singular.
CrlbPoint crlbFromFisher(const CrlbFisher& f, const CrlbOptions& o);

// The bound at (x, y). The span test is the ML search's: a PM at 100 (ResponseMaxIndex - 1) um or
// farther makes the point invalid (the search would need a longer LRF there).
CrlbPoint CrlbAt(const LrfLookup& k, const CrlbPms& pms, const CrlbOptions& o, double x, double y);

// A rectangular map of nodes x0 + i step, y0 + j step (i < nx, j < ny), row by row (y outer).
struct CrlbGrid {
    double x0 = 0.0, y0 = 0.0, step = 1000.0;
    int nx = 0, ny = 0;
    size_t nodes() const {
        return static_cast<size_t>(nx > 0 ? nx : 0) * static_cast<size_t>(ny > 0 ? ny : 0);
    }
    double x(int i) const { return x0 + i * step; }
    double y(int j) const { return y0 + j * step; }
};

// The grid over the photocathodes: the box of the enabled PM centres widened by half a PM, with
// `nodesLong` nodes along its longer side and the same step along the other.
CrlbGrid crlbGridOverPms(const PmArray& pm, const DetectorSettings& det, int nodesLong);

struct CrlbMap {
    CrlbGrid grid;
    bool energyFree = true;
    // Per node, row by row; NaN where the point is invalid.
    std::vector<double> sigmaX, sigmaY;
    bool empty() const { return sigmaX.empty(); }
    double sx(int i, int j) const { return sigmaX[static_cast<size_t>(j) * grid.nx + i]; }
    double sy(int i, int j) const { return sigmaY[static_cast<size_t>(j) * grid.nx + i]; }
};

// Every node of the grid on `threads` threads (at most as many as rows). Each node depends on nothing
// but its own position and is written to its own slot, so the map is the same bit for bit for any
// number of threads.
CrlbMap ComputeCrlbMap(const LrfLookup& k, const CrlbPms& pms, const CrlbOptions& o, const CrlbGrid& g,
                       int threads);

// The layer of the detector view that shows the map, as FWHM = 2.3548 sigma.
enum class CrlbLayer { None, SigmaX, SigmaY };

// The map of the current LRFs and which of its layers the detector view draws. A new LRF clears it.
struct CrlbState {
    CrlbMap map;
    CrlbLayer shown = CrlbLayer::None;
    void clear() {
        map = CrlbMap{};
        shown = CrlbLayer::None;
    }
};

// The smallest and largest valid value of a layer (false when no node is valid).
bool crlbRange(const std::vector<double>& values, double& low, double& high);

// The range a layer is shown over: from the smallest valid value to the 95th percentile of the valid
// values, so that the few nodes at the corners of the array, where the bound climbs steeply, do not
// squeeze the rest of the map into the bottom colours (they take the top colour). False when no node
// is valid.
bool crlbDisplayRange(const std::vector<double>& values, double& low, double& high);

// The map file: one header line
//   "> Cramer-Rao bound map: NX x NY nodes, step S um, energy free|known; X[um] Y[um] SigmaX[um] SigmaY[um]"
// then one line per node, row by row (Y outer, X inner): X and Y of the node and its two standard
// deviations, blank-separated, in the shortest text that reads back to the same double; "nan" for a
// node where the bound is not defined. CR LF line ends.
std::string crlbMapText(const CrlbMap& m);
bool writeCrlbMap(const std::string& path, const CrlbMap& m);

// The log line of one point: "CRLB at X=.. Y=.. um: sigmaX .. sigmaY .. um (FWHM .. x .. um)", or why
// it is not defined there.
std::string crlbPointLine(double x, double y, const CrlbPoint& p);

}  // namespace zarp
