#pragma once
// Settings of the "Photons per neutron" window: the gas-detector chain that estimates the light of a
// neutron, the smearing width, and the derived electron numbers the drift model uses.

#include <cstdint>
#include <string>

#include "core/text_value.h"

namespace zarp {

inline constexpr int32_t kMaxPhotonsPerNeutron = 1000000000;

struct CalcSettings {
    TextValue Edit3{"764000", 764000.0};       // energy per neutron, eV
    TextValue iW{"33.40", 33.4};               // energy per electron-ion pair, eV
    TextValue iGain{"70", 70.0};               // charge gain of the MSGC
    TextValue eCollectionFactor{"1", 1.0};     // fraction of primary electrons reaching the MSGC
    TextValue iPhEl{"0.19", 0.19};             // photons per avalanche electron
    TextValue eSmearingPercent{"18.6", 18.6};  // FWHM of the light spread, % of the average

    std::string eResult;          // estimated photons per neutron (read-only field)
    bool Button1Enabled = false;  // "Accept" becomes usable once an estimate exists

    // Derived from the fields and iNE by UpdateDerived.
    double PrimaryElectrons = 764000.0 / 33.4;
    double PhotonsPerElectron = 250000.0 / (764000.0 / 33.4);
};

}  // namespace zarp
