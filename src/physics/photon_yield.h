#pragma once
// The light of one neutron event: the estimate of the average photon yield from the gas-detector
// chain ("Photons per neutron" window), the per-event smearing of that yield, the photons sent
// towards the PM plane, and the derived electron numbers of the drift model.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "core/rng.h"
#include "physics/calc_settings.h"

namespace zarp {

// Full width at half maximum to standard deviation (1 / 2.355).
inline constexpr double kFwhmToSigma = 0.4246284501061571;

// ---- the yield -----------------------------------------------------------------------------------

// "=": eResult := round(Edit3 / iW x iGain x eCollectionFactor x iPhEl); "Accept" becomes usable.
// The derived electron numbers follow (iNE: photons per neutron of the simulation).
void EstimateYield(CalcSettings& c, int32_t iNE);
// "Accept": the photons per neutron the estimate gives, round(eResult) kept within the range of iNE;
// none when nothing was estimated.
std::optional<int32_t> AcceptedPhotons(const CalcSettings& c);
// PrimaryElectrons = Edit3 / iW x eCollectionFactor; PhotonsPerElectron = iNE / PrimaryElectrons.
void UpdateDerived(CalcSettings& c, int32_t iNE);

// Photons per avalanche electron measured for CF4 at whole pressures 1..5 bar and gain G >= 10.
double PhElAtPressure(int bar, double gain);
// "Suggest": iPhEl from iGain and the CF4 pressure (bar), interpolated in pressure, 3 significant
// digits, then the estimate. Shows the message of a gain or pressure outside the data.
void SuggestPhEl(CalcSettings& c, double cf4Pressure, int32_t iNE, Host& host);
// "Suggest width": the smearing FWHM grows with the CF4 pressure, 3.1 % per bar.
void SuggestSmearing(CalcSettings& c, double cf4Pressure);

// ---- per event ---------------------------------------------------------------------------------

// The smearing prepared for a run.
struct Smearing {
    bool on = false;
    double sigma = 0.0;  // relative standard deviation of the yield
};
Smearing PrepareSmearing(bool cbApplySmearingMain, const CalcSettings& c);

// The factor f on the average yield of one event: 1 without smearing, else 1 + sigma Z with Z a
// standard normal number (two or more uniforms).
inline double SmearingFactor(const Smearing& sm, Rng& g) {
    return sm.on ? g.Gaussian(sm.sigma, 1.0) : 1.0;
}

// Photons of the event in 4 pi: round(iNE x f); a negative factor (very large smearing) gives none.
int32_t EventPhotons(int32_t iNE, double f);
// Only the half of the emission that travels towards the PM plane is followed: round(iNE x f x 0.5).
int32_t PointPhotonsTowardsPm(int32_t iNE, double f);

// The light of the primary electrons of a point event with transverse diffusion: each electron
// emits the whole part of its share plus the carry of the fractions before it, so no fraction of a
// photon is lost over the event.
class ElectronLight {
public:
    ElectronLight(double photonsPerElectron, double f)
        : share_(photonsPerElectron * f * 0.5 > 0.0 ? photonsPerElectron * f * 0.5 : 0.0) {}
    // Number of electrons that drift: trunc(PrimaryElectrons).
    static int64_t Electrons(double primaryElectrons);
    // Photons of the next electron.
    int32_t Next() {
        // Capped so that an absurd light yield cannot overflow the photon count.
        const double want = std::min(share_ + carry_, 2147483647.0);
        const auto n = static_cast<int32_t>(want);  // trunc: want >= 0
        carry_ = want - n;
        return n;
    }
    double carry() const { return carry_; }

private:
    double share_;
    double carry_ = 0.0;
};

// "Test generator": 100000 smeared photon counts around iNE in 1001 bins of 0.008 sigma. Empty (no
// bins) when the width does not fit in a 64-bit real.
GeneratorHistogram TestSmearing(int32_t iNE, const CalcSettings& c, Rng& g);
// The x axis end of that histogram: (1.1 mu + 4 sigma) / 6 rounded up in its first digit, times 6.
double SmearingAxisMax(double mu, double sigmaA);

}  // namespace zarp
