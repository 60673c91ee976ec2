// Wavelength-resolved optics: the spectral files and their grid check, the per-wavelength detection
// probability and its average, the window losses per wavelength, the photon step with a wavelength
// and the waveshifter's conversion.

#include "optics/wavelength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <sstream>

#include "optics/photon_tracking.h"
#include "session/engine_inputs.h"
#include "session/wavelength_commands.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// A spectral file with the value f(lambda) on the 200..800 nm grid, after `header` lines.
std::string spectral(const std::function<double(double)>& f, int header = 0) {
    std::ostringstream o;
    for (int i = 0; i < header; ++i) o << "header line " << i << "\r\n";
    for (int k = 0; k < kWaveBins; ++k) o << 200 + 5 * k << ' ' << f(200.0 + 5 * k) << "\r\n";
    return o.str();
}
double flat(double) {
    return 1.0;
}

struct ScriptedGen {
    std::deque<double> script;
    int draws = 0;
    double Uniform() {
        ++draws;
        if (script.empty()) return 0.5;
        const double v = script.front();
        script.pop_front();
        return v;
    }
};

struct WaveFixture : ::testing::Test {
    TestHost host;
    RunState s{host};
    TempDir dir;
    PhotonTables t;
    PhotonEvent ev;

    WaveFixture() {
        s.ProgramDir = ZARP_SOURCE_DIR;  // the LIB folder of the sources
        EnsureLibrarySpectra(s);
    }
    std::string file(const std::string& name, const std::string& content) {
        dir.write(name, content);
        return (dir.path() / name).string();
    }
    // One round PM of 36 mm at the origin, 16 mm above the source plane.
    void onePm(double half = 18000.0) {
        s.pm.Count = 1;
        s.pm.X[1] = s.pm.Y[1] = 0;
        s.pm.Active[1] = true;
        s.settings.det.cbPMTshape = 0;
        s.settings.det.iPMTd = static_cast<int32_t>(2.0 * half);
    }
    void prepare() {
        PreparePhotonTables(s, t, false);
        ev = MakePhotonEvent(s);
        ResetPhotonEvent(t, ev);
    }
    // A PM that sees every photon with the detection probability of its wavelength: QE q(lambda)
    // including its window, no window or grid loss.
    void losslessDetector(const std::function<double(double)>& qe) {
        s.settings.optics.eFixedWTr = {"1", 1.0};
        s.settings.optics.eGridNormTransm = {"1", 1.0};
        ASSERT_EQ(LoadCustomQE(s, file("qe.dat", spectral(qe))), "");
        onePm(1e9);
    }
};

TEST_F(WaveFixture, FlatQuarterQEWithFixedWindowAndGridGivesTheProductEverywhere) {
    ASSERT_EQ(LoadCustomQE(s, file("qe.dat", spectral([](double) { return 0.25; }))), "");
    for (double p : s.optics.wave.EffDPTable) EXPECT_NEAR(p, 0.2025, 1e-15);
    EXPECT_DOUBLE_EQ(s.optics.wave.AvgEffDP, 0.2025);
}

// The average weights the table with the spectrum: a flat spectrum gives the plain mean (4 decimals).
TEST_F(WaveFixture, AveragedDetectionProbabilityOfAFlatSpectrumIsTheTableMean) {
    ASSERT_EQ(LoadCustomSpectrum(s, file("flat.dat", spectral(flat))), "");
    struct Case {
        const char* what;
        std::function<void()> choose;
    };
    const Case cases[] = {
        {"S20 behind BK7", [] {}},
        {"bialkali behind fused silica",
         [&] {
             s.settings.optics.cbS20 = false, s.settings.optics.cbBialkali = true;
             s.settings.optics.cbBorosilicate = false, s.settings.optics.cbFusedSilica = true;
         }},
        {"custom ramp",
         [&] { LoadCustomQE(s, file("ramp.dat", spectral([](double l) { return (l - 200) / 600; }))); }},
    };
    for (const Case& c : cases) {
        c.choose();
        RecomputeOptics(s);
        double mean = 0.0;
        for (double p : s.optics.wave.EffDPTable) mean += p;
        mean /= kWaveBins;
        EXPECT_NEAR(s.optics.wave.AvgEffDP, mean, 0.5e-4 + 1e-12) << c.what;
        EXPECT_GT(s.optics.wave.AvgEffDP, 0.0) << c.what;
    }
}

TEST_F(WaveFixture, DeltaSpectrumDrawsOnlyItsLine) {
    ASSERT_EQ(
        LoadCustomSpectrum(s, file("line.dat", spectral([](double l) { return l == 400 ? 7.0 : 0.0; }))), "");
    const auto& draw = s.optics.wave.SpectrumDraw;
    ASSERT_EQ(draw.size(), 12100u);
    for (uint8_t k : draw) ASSERT_EQ(k, WavelengthIndex(400));
}

// A line at 400 nm traced wavelength by wavelength must detect as many photons as the monochromatic
// step given the table's index and detection probability at that line. Both counts are binomial
// with mean near 200000 * 0.06; their difference has a standard deviation below 160, the bound is
// 5 of them.
TEST_F(WaveFixture, DeltaSpectrumReproducesTheMonochromaticStep) {
    onePm();
    s.settings.sim.cbOutWin = true;
    const int k = WavelengthIndex(400);
    ASSERT_EQ(
        LoadCustomSpectrum(s, file("line.dat", spectral([](double l) { return l == 400 ? 1.0 : 0.0; }))), "");
    ASSERT_EQ(LoadCustomIndex(s, file("n.dat", spectral([](double l) { return l == 400 ? 1.8 : 1.3; }))), "");
    ASSERT_EQ(SetWavelengthResolved(s, true), "");
    const double p = s.optics.wave.EffDPTable[k];
    ASSERT_GT(p, 0.1);
    constexpr int32_t kPhotons = 200000;
    auto detected = [&](uint32_t seed) {
        prepare();
        s.rng.ResetToSeed(seed);
        TracePhotons(t, ev, s.rng, 0.0, 0.0, kPhotons);
        return s.signals.Hits[1];
    };
    const int32_t wave = detected(11);
    EXPECT_EQ(t.wave.optics[k].n, 1.8);

    s.settings.sim.cbWaveRes = false;
    s.settings.sim.eEffDP = {"p", p};
    s.settings.optics.eRefrIndex = {"1.8", 1.8};
    const int32_t mono = detected(12);
    ASSERT_FALSE(t.wave.on);
    EXPECT_NEAR(wave, mono, 800);
    EXPECT_GT(mono, 5000);
}

// The default stream's batch of wavelength-resolved photons takes the same numbers and gives the same
// hits as photon-by-photon tracking, with its two-pass form (directions only after the acceptance)
// and without it.
TEST_F(WaveFixture, DefaultStreamBatchEqualsPhotonByPhotonTracking) {
    s.settings.sim.cbOutWin = true;
    ASSERT_EQ(SetWavelengthResolved(s, true), "");
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"plain", [] {}},
        {"read-out region",
         [&] {
             s.settings.det.lbActiveMode = 0;  // active rings
             s.settings.det.iNumRings = 0;
             s.settings.det.iOFFPMT = 20000;
         }},
        {"round-wire grid", [&] { s.settings.optics.cbAngleIndependent = false; }},
        {"window losses",
         [&] {
             ASSERT_EQ(LoadCustomAbsorption(s, file("mu.dat", spectral([](double) { return 0.05; }))), "");
         }},
    };
    for (const Case& c : cases) {
        onePm();
        c.set();
        RecomputeOptics(s);
        PreparePhotonTables(s, t, true);
        ev = MakePhotonEvent(s);
        ResetPhotonEvent(t, ev);
        s.rng.ResetToSeed(77);
        const int32_t batch = TracePhotons(t, ev, s.rng, 3000.0, -2000.0, 50000);
        const int32_t hits = s.signals.Hits[1];
        const uint32_t seed = s.rng.LcgSeed;
        ResetPhotonEvent(t, ev);
        Rng r;
        r.ResetToSeed(77);
        LcgStream g{r.LcgSeed};
        const int32_t single = TraceWavelengthPhotons(t, ev, g, 3000.0, -2000.0, 50000);
        EXPECT_EQ(batch, single) << c.what;
        EXPECT_EQ(hits, s.signals.Hits[1]) << c.what;
        EXPECT_EQ(seed, g.seed) << c.what;
        EXPECT_GT(hits, 100) << c.what;
    }
}

// Normal incidence by hand: R = ((n - 1)/(n + 1))^2, t = (1 - R)^2 with the gas gap (two surfaces),
// path 5 mm; at 45 deg with n = 1.5: cos(theta') = 0.88192, Rs = 0.09201, Rp = 0.00847.
TEST_F(WaveFixture, WindowLossesFollowTheIndexAndAbsorptionOfEachWavelength) {
    s.settings.sim.cbOutWin = true;
    s.settings.det.iWindowThickness = 5000;
    auto nOf = [](double l) { return l == 300 ? 1.6 : 1.5; };
    auto muOf = [](double l) { return l == 300 ? 1.0 : 0.1; };
    ASSERT_EQ(LoadCustomIndex(s, file("n.dat", spectral(nOf))), "");
    ASSERT_EQ(LoadCustomAbsorption(s, file("mu.dat", spectral(muOf))), "");
    SetWavelengthResolved(s, true);
    onePm();
    ASSERT_TRUE(s.optics.FresnelAbsorption);
    struct Case {
        double lambda;
        bool gap;
        double thetaDeg;
        double expected;
    };
    const Case cases[] = {
        {400, true, 0, 0.9216 * std::exp(-0.5)},  // 0.55898
        {400, true, 45, 0.51169},                 // 0.90204 * exp(-0.1 * 5.6695)
        {300, true, 0, std::pow(1 - std::pow(0.6 / 2.6, 2), 2) * std::exp(-5.0)},  // 0.0060394
        {300, false, 45, 0.0035512},
    };
    for (const Case& c : cases) {
        s.settings.det.cbGap = c.gap;
        RecomputeOptics(s);
        prepare();
        const PhotonOptics& o = t.wave.optics[WavelengthIndex(c.lambda)];
        const double u = std::cos(c.thetaDeg * 3.14159265358979 / 180.0);
        EXPECT_NEAR(WindowLoss(t, o, u, std::sqrt(1 - u * u)), c.expected, 2e-5 * c.expected + 1e-7)
            << c.lambda << " nm, " << c.thetaDeg << " deg";
    }
    // Without a loaded curve the transmission is the fixed number again and no loss is simulated.
    s.settings.optics.cbLoadCustomWTr = false;
    s.settings.optics.cbFixedTransmission = true;
    RecomputeOptics(s);
    EXPECT_FALSE(s.optics.FresnelAbsorption);
}

// The shifter's draws come right after the wavelength: absorbed (U < A), then kept with QY / 2, then
// the new wavelength; only then the acceptance and the direction of any photon.
TEST_F(WaveFixture, WaveshifterDrawsFollowTheWavelengthInOrder) {
    losslessDetector([](double l) { return l >= 420 ? 1.0 : 0.0; });
    ASSERT_EQ(LoadWaveshifterConversion(s, file("ce.dat", spectral(flat, 2))), "");
    ASSERT_EQ(LoadWaveshifterEmission(
                  s, file("em.dat", spectral([](double l) { return l >= 430 ? 1.0 : 0.0; }, 2))),
              "");
    s.settings.optics.eFluorQY = {"1", 1.0};
    ASSERT_EQ(SetWaveshiftersActive(s, true), "Wavelength resolved photon tracking mode was activated");
    ASSERT_TRUE(s.settings.sim.cbWaveRes);
    prepare();
    ASSERT_TRUE(t.wave.shifter);
    struct Case {
        const char* what;
        std::deque<double> script;
        int draws;
        int pm;
    };
    const Case cases[] = {
        {"lost away from the PMs", {0.5, 0.1, 0.6}, 3, 0},
        {"re-emitted and detected", {0.5, 0.1, 0.4, 0.0, 0.99, 0.0, 0.9999999}, 7, 1},
        // A 200 nm photon (QE 0) re-emitted at 430 nm or above: detected with that line's QE of 1.
        {"re-emitted from below the QE edge", {0.0, 0.1, 0.4, 0.0, 0.99, 0.0, 0.9999999}, 7, 1},
    };
    for (const Case& c : cases) {
        ScriptedGen g{c.script};
        EXPECT_EQ(TraceWavelengthPhoton(t, ev, g, 0.0, 0.0), c.pm) << c.what;
        EXPECT_EQ(g.draws, c.draws) << c.what;
    }
}

// Every photon at 420 nm is absorbed by the shifter and re-emitted with the quantum yield, half of
// it towards the PMs, at a wavelength not below 420 nm: with a QE of 1 from 420 nm up and 0 below,
// the detected fraction is QY / 2 (re-emission below 420 nm would lose about half of it). A shifter
// that absorbs nothing passes every photon. 100000 photons: 5 standard deviations are below 0.008.
TEST_F(WaveFixture, WaveshifterPassesPhotonsAsItsQuantumYieldSays) {
    losslessDetector([](double l) { return l >= 420 ? 1.0 : 0.0; });
    ASSERT_EQ(
        LoadCustomSpectrum(s, file("line.dat", spectral([](double l) { return l == 420 ? 1.0 : 0.0; }))), "");
    ASSERT_EQ(LoadWaveshifterEmission(
                  s, file("em.dat", spectral([](double l) { return l >= 300 ? 1.0 : 0.0; }, 2))),
              "");
    struct Case {
        double absorption, qy, fraction;
    };
    const Case cases[] = {{1.0, 1.0, 0.5}, {1.0, 0.6, 0.3}, {0.0, 0.6, 1.0}};
    for (const Case& c : cases) {
        ASSERT_EQ(
            LoadWaveshifterConversion(s, file("ce.dat", spectral([&](double) { return c.absorption; }, 2))),
            "");
        s.settings.optics.eFluorQY = {"qy", c.qy};
        SetWaveshiftersActive(s, true);
        prepare();
        s.rng.ResetToSeed(5);
        constexpr int32_t kPhotons = 100000;
        // Every direction but the last 1e-5 of the hemisphere lands on the wide PM.
        TracePhotons(t, ev, s.rng, 0.0, 0.0, kPhotons);
        EXPECT_NEAR(s.signals.Hits[1] / double(kPhotons), c.fraction, 0.008)
            << "A " << c.absorption << ", QY " << c.qy;
    }
}

// Every custom file is checked against the grid; a refused file leaves the data in force and
// unchecks its option.
TEST_F(WaveFixture, FilesOffTheGridAreRefusedWithTheirMessage) {
    const std::string good = file("good.dat", spectral([](double) { return 0.3; }));
    ASSERT_EQ(LoadCustomQE(s, good), "");
    std::string shortGrid;  // ends at 795 nm
    {
        std::istringstream all(spectral(flat));
        std::string line;
        for (int k = 0; k < kWaveBins - 1 && std::getline(all, line); ++k) shortGrid += line + "\n";
    }
    const std::string step4 = "200 1\n204 1\n";
    const std::string grid = "The data should start at 200 and end at 800 nm, step is 5 nm.";
    struct Case {
        const char* what;
        std::string (*load)(RunState&, const std::string&);
        std::string content;
        std::string message;  // after the file name where the message names it
        bool named;
    };
    const Case cases[] = {
        {"spectrum", LoadCustomSpectrum, shortGrid,
         "Error in the wavelength range of the custom emission spectrum file: " + grid, false},
        {"QE grid", LoadCustomQE, step4, " : Error in the wavelength range: " + grid, true},
        {"QE values", LoadCustomQE, spectral([](double) { return 1.2; }),
         " : Error in the efficiency values: They should be between 0 and 1", true},
        {"QE unreadable", LoadCustomQE, "200 x\n", "I/O or format problems in ", false},
        {"index grid", LoadCustomIndex, shortGrid, " : Error in the wavelength range: " + grid, true},
        {"index negative", LoadCustomIndex, spectral([](double l) { return l == 500 ? -1.0 : 1.5; }),
         " : Negative refraction index was found!", true},
        {"absorption grid", LoadCustomAbsorption, step4, " : Error in the wavelength range: " + grid, true},
        {"shifter emission", LoadWaveshifterEmission, "a\nb\n" + shortGrid,
         "Invalid format for waveshifter emission data! (expected: 200 - 800 nm, 5 nm step)", false},
        {"shifter absorption", LoadWaveshifterAbsorption, "a\nb\n" + step4,
         "Invalid format for waveshifter absorption data! (expected: 200 - 800 nm, 5 nm step)", false},
        {"shifter conversion", LoadWaveshifterConversion, "a\nb\n" + shortGrid,
         "Invalid format for waveshifter conversion efficiency data! (expected: 200 - 800 nm, 5 nm step)",
         false},
        {"shifter conversion values", LoadWaveshifterConversion, spectral([](double) { return 2.0; }, 2),
         "Conversion efficiency should be between 0 and 1! (expected: 200 - 800 nm, 5 nm step)", false},
    };
    for (const Case& c : cases) {
        const std::string path = file("bad.dat", c.content);
        std::string expected = c.named ? "bad.dat" + c.message : c.message;
        if (std::string(c.what) == "QE unreadable") expected += "bad.dat";
        EXPECT_EQ(c.load(s, path), expected) << c.what;
        EXPECT_EQ(s.optics.wave.CustomQE[50], 0.3) << c.what;
        EXPECT_EQ(s.settings.optics.CustomQEFile, good) << c.what;
    }
    EXPECT_EQ(LoadCustomIndex(s, (dir.path() / "missing.dat").string()),
              "I/O or format error in file missing.dat");
    EXPECT_FALSE(s.settings.optics.cbLoadRefrIndex);
    EXPECT_TRUE(s.settings.optics.cbFixedRefr);
    // The refused QE files unchecked the custom QE, which falls back to S20.
    EXPECT_FALSE(s.settings.optics.cbCustomComposite);
    EXPECT_TRUE(s.settings.optics.cbS20);
}

TEST_F(WaveFixture, MissingLibraryTableAbandonsTheCommandWithItsName) {
    RunState other{host};
    other.ProgramDir = dir.str();
    try {
        EnsureLibrarySpectra(other);
        FAIL() << "no fatal";
    } catch (const CommandAbandoned& e) {
        EXPECT_EQ(e.text,
                  "Data file not found: Make sure that SecSciSpecCF4-5bar.dat is in the LIB directory");
    }
}

}  // namespace
}  // namespace zarp
