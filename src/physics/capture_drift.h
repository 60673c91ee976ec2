#pragma once
// Where a neutron is captured and how its electrons reach the MSGC: the capture depth in the drift
// gap (a truncated exponential law with the mean free path of the He-3), the beam geometries
// (parallel beam, point source, neutron event file), the gas quantities derived from pressure and
// temperature, the drift speed and transverse diffusion from their look-up tables, and the
// diffusion of the electrons of a point event.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/rng.h"
#include "core/text_format.h"
#include "physics/lib_tables.h"
#include "physics/tracks.h"

namespace zarp {

// ---- gas and beam ----------------------------------------------------------------------------

// He-3 atoms per m^3 at the pressure (bar) and temperature (C) of the gas.
inline double He3Density(double he3Bar, double temperatureC) {
    return he3Bar * 100000.0 / (1.38e-23 * (temperatureC + 273.15));
}
// Mean free path of a neutron (um) for the cross-section (barn) and the He-3 density (per m^3).
inline double MeanFreePath(double sigmaBarn, double density) {
    return 1.0 / (density * sigmaBarn * 1e-28) * 1000000.0;
}
// Path length of the neutron through the gap of thickness D along the tangents (tx, ty).
inline double SlantLength(double D, double tx, double ty) {
    return D * std::sqrt(tx * tx + 1.0 + ty * ty);
}
// Share of the neutrons captured over the slant length, to four decimals.
inline double CaptureFraction(double slant, double meanFreePath) {
    return roundHalfEven((1.0 - std::exp(-slant / meanFreePath)) * 10000.0) / 10000.0;
}
// Molecules per cm^3 of the whole gas (CF4 and He-3).
inline double GasDensity(double cf4Bar, double he3Bar, double temperatureC) {
    return (cf4Bar + he3Bar) * 100000.0 * 7.246376811594203e22 / (temperatureC + 273.15) * 1e-6;
}
// Spread (um) of electrons that drift over z um at speed w (cm/us) with transverse diffusion Dt
// (cm^2/us): sqrt(2 Dt t).
inline double DiffusionSigma(double dt, double zUm, double w) {
    return std::sqrt(2.0 * dt * zUm * 1e-4 / w) * 10000.0;
}

// The point-source distance in um: "um", "mm", "m".
double SourceDistanceUm(double value, int units);

// The values of the capture group of the drift window for the wavelength and the parallel beam.
struct CaptureValues {
    double wavelength = 1.8;  // the wavelength in force (moved into the table when outside)
    double sigma = 0.0;       // barn
    double meanFreePath = 0.0;
    double fraction = 0.0;
    std::string message;  // the wavelength had to be moved into the table
};
CaptureValues UpdateCaptureValues(const CaptureTable& table, double wavelength, double tx, double ty,
                                  double he3Bar, double temperatureC, double driftGap);

// The mean free path for a neutron of wavelength lambda, as the event file gives it. Nothing, with
// the message, when lambda is outside the capture table.
std::optional<double> MeanFreePathAt(const CaptureTable& table, double lambda, double he3Bar,
                                     double temperatureC, std::string& message);

// A captured neutron: the point on the MSGC plane its electrons start above, the depth, and the
// path length in the gas.
struct CapturePoint {
    int32_t x = 0, y = 0;
    int32_t z0 = 0;  // um from the MSGC plane
    double s = 0.0;  // path length (um), within [0, slant length]
};

// One capture: the path length s from the exponential law truncated to the gap (every simulated
// neutron is captured), then the point along (tx, ty, 1) from (x0, y0). One uniform draw.
CapturePoint SampleCapture(double meanFreePath, double driftGap, double tx, double ty, double x0, double y0,
                           Rng& g);

// Tangents of the neutron of a point source at (dx, dy), distance d (um) from the MSGC plate.
struct BeamTangents {
    double tx = 0.0, ty = 0.0;
};
inline BeamTangents PointSourceTangents(double x0, double y0, double dx, double dy, double d) {
    return {(x0 - dx) / d, (y0 - dy) / d};
}

// "Test neutron generator": 2,000,000 path lengths histogrammed in 100 bins over the slant length
// (bin min(trunc(s / Ls x 100) + 1, 101)), normalised to the largest bin.
GeneratorHistogram TestNeutronGenerator(double meanFreePath, double driftGap, double tx, double ty, Rng& g,
                                        int32_t draws = 2000000);

// ---- neutron event file ----------------------------------------------------------------------

// One record: position on the MSGC (um), tangents, wavelength (Angstrom), and the line as read.
struct NeutronRecord {
    int32_t x = 0, y = 0;
    double tx = 0.0, ty = 0.0, wave = 0.0;
    std::string text;
};

// The file stays open while it is in use; records are consumed in order from the current index.
class NeutronEventFile {
public:
    // Opens the file and counts its records (five numbers per line). False when it cannot be read,
    // a line does not hold the five numbers, or it has no record; the previous file stays in use.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return !offsets_.empty(); }
    const std::string& path() const { return path_; }
    int32_t count() const { return static_cast<int32_t>(offsets_.size()); }
    int32_t index() const { return index_; }  // record used next, 1 .. count (count + 1: used up)
    // Index kept within 1..count; the file is positioned before that record.
    int32_t select(int32_t index);
    // The record at the current index, without using it.
    std::optional<NeutronRecord> current();
    // Uses the record at the current index and moves on; nothing when every record has been used.
    std::optional<NeutronRecord> next();
    // The message of a run that needs a record after the last one.
    std::string exhaustedMessage() const;

private:
    std::optional<NeutronRecord> readAt(int32_t index);
    std::ifstream file_;
    std::string path_;
    std::vector<std::streamoff> offsets_;
    int32_t index_ = 1;
};

// Parses a record line: X, Y (integers), tx, ty, wavelength.
std::optional<NeutronRecord> ParseNeutronRecord(const std::string& line);

// ---- drift ------------------------------------------------------------------------------------

inline constexpr const char* kCf4DriftFile = "CF4-DriftVelocity.dat";
inline constexpr const char* kHeCf4DriftFile = "50CF4-50He-DriftVelocity.dat";
inline constexpr const char* kCf4DtFile = "CF4-Dt.dat";

// A drift look-up: the value, or the message to show.
struct DriftLookup {
    std::optional<double> value;
    std::string message;
};

// Drift speed (cm/us) at E/N (V cm^2) from the pure-CF4 or the 50 % He-3 table.
DriftLookup EvalDriftSpeed(const std::string& programDir, bool heliumMix, double eOverN);
// Transverse diffusion coefficient (cm^2/us): Dt/mobility at E/N times w over the drift field.
DriftLookup EvalDt(const std::string& programDir, double eOverN, double w, double field);

// Reads a drift table, E/N converted from Td to V cm^2. Nothing when missing or corrupt.
std::optional<LibTable> ReadDriftTable(const std::string& programDir, const char* file, int headerLines);

// The electrons of a point event with transverse diffusion: each lands at (round(Gaussian(sigma, x)),
// round(Gaussian(sigma, y))) and emits light.Next() photons from there through emit(x, y, n).
template <class Light, class Emit>
void DiffusePointEvent(double sigma, int64_t electrons, double x, double y, Rng& g, Light& light,
                       Emit&& emit) {
    for (int64_t e = 0; e < electrons; ++e) {
        const double ex = roundHalfEven(g.Gaussian(sigma, x));
        const double ey = roundHalfEven(g.Gaussian(sigma, y));
        emit(ex, ey, light.Next());
    }
}

}  // namespace zarp
