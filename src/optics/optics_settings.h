#pragma once
// Settings of the "Optics" window (spectra, photocathode, windows, drift grid, waveshifters) and the
// data files of the PM detection response (angular response, area responses, single-photoelectron
// spectrum). File settings hold the full path of the file in use.

#include <string>
#include <vector>

#include "core/text_value.h"

namespace zarp {

struct OpticsSettings {
    // emission spectrum: exactly one of the two
    bool cbCF4at5bar = true;
    bool cbUseCustomSpectrum = false;
    std::string CustomSpectrumFile;
    // photocathode: one of the three
    bool cbS20 = true;
    bool cbBialkali = false;
    bool cbCustomComposite = false;
    std::string CustomQEFile;
    // PM window, unless "Custom file"
    bool cbBorosilicate = true;
    bool cbFusedSilica = false;
    // output window of the gas cell: a predefined material, or index and transmission
    bool cbLoadWindBor = false;
    bool cbLoadWindFus = false;
    bool cbFixedRefr = true;
    TextValue eRefrIndex{"1.45", 1.45};
    bool cbLoadRefrIndex = false;
    std::string CustomRefractionFile;
    bool cbFixedTransmission = true;
    TextValue eFixedWTr{"0.9", 0.9};
    bool cbLoadCustomWTr = false;
    std::string CustomTransmissionFile;
    // drift grid
    TextValue eGridNormTransm{"0.9", 0.9};
    bool cbAngleIndependent = true;  // exclusive with cbRoundWires
    bool cbRoundWires = false;
    // waveshifters (p-Terphenyl preset at start-up)
    bool cbUseWaveshifterWave = false;
    bool cbTPH = true;
    bool cbUsepQuarterphenyl = false;
    std::string eCustomWSHemissionfile;
    bool cbLoadCE = false;
    std::string eWSHcustomConvEff;
    bool cbLoadAbsData = false;
    std::string eWSHAbsCoeff;
    TextValue eWSHmolarConc{"5.38e-3", 5.38e-3};  // mol/l
    TextValue eWSHeffThick{"300", 300.0};         // um
    TextValue eGMol{"230.3", 230.3};
    TextValue eFluorQY{"0.93", 0.93};

    // PM detection response files.
    std::string AngularFile;             // angular response in use
    std::string ePHSfilename;            // single-photoelectron spectrum in use
    std::vector<std::string> AreaFiles;  // the detector view's list of loaded area-response files
};

}  // namespace zarp
