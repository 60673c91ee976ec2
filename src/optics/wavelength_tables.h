#pragma once
// The spectral data of the wavelength-resolved optics and what is derived from them before a run:
// 121 points from 200 to 800 nm in 5 nm steps (entry k at 200 + 5k nm) for every table.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zarp {

inline constexpr int kWaveBins = 121;
inline constexpr double kWaveFirst = 200.0;  // nm
inline constexpr double kWaveStep = 5.0;     // nm
using SpectralTable = std::array<double, kWaveBins>;

// The tables of the program's LIB folder, read once when they are first needed.
struct LibrarySpectra {
    bool loaded = false;
    SpectralTable cf4Spectrum{};  // SecSciSpecCF4-5bar.dat
    SpectralTable s20{}, bialkali{};
    SpectralTable borosilicateT{}, fusedSilicaT{};
    SpectralTable bk7Index{}, fusedSilicaIndex{}, bk7Mu{};
};

struct WavelengthTables {
    LibrarySpectra lib;

    // Loaded custom data (valid when the flag is set).
    bool customSpectrumLoaded = false;
    SpectralTable customSpectrum{};  // as read
    bool customQELoaded = false;
    SpectralTable CustomQE{};
    bool customIndexLoaded = false;
    SpectralTable customIndex{};
    bool customMuLoaded = false;
    SpectralTable customMu{};

    // Waveshifter data: emission (as read), conversion efficiency (absorption probability as read),
    // molar absorption coefficient (1/(M cm)).
    bool wshEmissionLoaded = false;
    SpectralTable wshEmissionRaw{};
    bool wshConvEffLoaded = false;
    SpectralTable wshConvEff{};
    bool wshAbsCoeffLoaded = false;
    SpectralTable WshAbsCoeff{};

    // The file each custom table was read from (a set-up read from a parameter file names files
    // that are read when the tables are next needed).
    std::string spectrumFrom, qeFrom, indexFrom, muFrom, wshEmissionFrom, wshConvEffFrom, wshAbsCoeffFrom;

    // Derived by RecomputeOptics.
    bool ready = false;                 // the tables below match the settings
    SpectralTable Spectrum{};           // emission spectrum normalised to a sum of 12100
    std::vector<uint8_t> SpectrumDraw;  // sampling list, as wavelength indices k
    SpectralTable PhotocathodeQE{}, PmWindowT{};
    SpectralTable WindowN{}, WindowMu{}, WindowT{};
    SpectralTable EffDPTable{};
    SpectralTable WshEmission{};           // normalised to 12100
    std::vector<uint8_t> WshEmissionDraw;  // as wavelength indices
    SpectralTable WshAbsProb{};
    double AvgEffDP = 0.0;         // wavelength-averaged detection probability, 4 decimals
    double AvgTransmission = 1.0;  // of the output window (non-fixed transmission)
    double EffectiveMu = 0.0;      // 1/mm (non-fixed transmission)
    double AvgIndex = 1.5;         // (non-fixed index)
    double ShownEffQE = 0.0;       // eEffQE
    double GperCM2 = 0.0;          // eGperCM2
};

}  // namespace zarp
