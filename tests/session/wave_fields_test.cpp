// The optics window's fields and boxes: each field's rule and message, the exclusive groups, the
// switches that couple the waveshifters and the wavelength resolution, and the analytic side of the
// wavelength-resolved optics.

#include "session/wave_fields.h"

#include <gtest/gtest.h>

#include "optics/expected_photoelectrons.h"
#include "session/engine_inputs.h"
#include "session/main_fields.h"
#include "session/wavelength_commands.h"
#include "support/test_host.h"

namespace zarp {
namespace {

struct WaveFieldsTest : ::testing::Test {
    TestHost host;
    RunState s{host};
    WaveFieldsTest() { s.ProgramDir = ZARP_SOURCE_DIR; }
};

TEST_F(WaveFieldsTest, EachFieldKeepsAStatedValueOrItsDefaultWithItsMessage) {
    struct Case {
        const char* field;
        const char* typed;
        const char* text;  // shown afterwards
        const char* message;
    };
    const Case cases[] = {
        {"eRefrIndex", "1.6", "1.6", ""},
        {"eRefrIndex", "x", "1.45", "Ivalid input in Refractive index. Resetting!"},
        {"eRefrIndex", "0.8", "1", "Refractive index should be equal to or larger than 1. Setting to 1"},
        {"eFixedWTr", "0", "0.9",
         "Transmission value should be greater than 0 and less_or_equal to 1. Setting to 0.9"},
        {"eFixedWTr", "a", "0.9", "Ivalid input in transmission value. Setting to 0.9"},
        {"eFixedWTr", "1", "1", ""},
        {"eGridNormTransm", "1.1", "0.9",
         "Transmission value should be greater than 0 and less_or_equal to 1. Resetting"},
        {"eGridNormTransm", "?", "0.9", "Ivalid input in grid transmission value. Resetting"},
        {"eWSHeffThick", "-1", "100", "Effective thickness cannot be negative. Setting to 100 um"},
        {"eWSHeffThick", "t", "100", "Ivalid input in effective thickness. Setting to 100 um"},
        {"eWSHmolarConc", "-1e-3", "1", "Molar concentration should be positive. Setting to 1"},
        {"eWSHmolarConc", "m", "1", "Ivalid input in Molar concentration. Setting to 1!"},
        {"eGMol", "-5", "100", "g/mol cannot be negative. Setting to 100 um"},
        {"eGMol", "g", "100", "Error in g/mol parameter. Setting to 100"},
        {"eFluorQY", "0", "0", ""},
        {"eFluorQY", "1.01", "1",
         "Fluorescence quantum yield should be between 0 and 1 (inclusive). Setting to 1"},
        {"eFluorQY", "-0.1", "1",
         "Fluorescence quantum yield should be between 0 and 1 (inclusive). Setting to 1"},
        {"eFluorQY", "q", "1", "Ivalid input in fluorescence quantum yield. Setting to 1!"},
    };
    for (const Case& c : cases) {
        RunState fresh{host};
        const CommitOutcome o = commitOpticsField(fresh, c.field, c.typed);
        EXPECT_EQ(o.text, c.text) << c.field << " " << c.typed;
        EXPECT_EQ(o.message, c.message) << c.field << " " << c.typed;
        EXPECT_EQ(opticsFieldText(fresh, c.field), c.text) << c.field << " " << c.typed;
    }
}

TEST_F(WaveFieldsTest, ExclusiveGroupsKeepExactlyOneChoice) {
    auto& o = s.settings.optics;
    setOpticsChoice(s, "cbBialkali", true);
    EXPECT_TRUE(o.cbBialkali);
    EXPECT_FALSE(o.cbS20);
    setOpticsChoice(s, "cbBialkali", false);  // the group keeps its choice
    EXPECT_TRUE(o.cbBialkali);
    setOpticsChoice(s, "cbRoundWires", true);
    EXPECT_FALSE(o.cbAngleIndependent);
    // A predefined window material gives index and absorption; the fixed numbers return without it.
    setOpticsChoice(s, "cbLoadWindBor", true);
    EXPECT_FALSE(RefractionFixed(o));
    EXPECT_FALSE(TransmissionFixed(o));
    setOpticsChoice(s, "cbLoadWindFus", true);
    EXPECT_FALSE(o.cbLoadWindBor);
    setOpticsChoice(s, "cbFixedRefr", true);
    EXPECT_TRUE(RefractionFixed(o));
    EXPECT_TRUE(TransmissionFixed(o));
    // A box that needs a file asks for it and stays clear when the dialog is cancelled.
    const CommitOutcome c = setOpticsChoice(s, "cbLoadRefrIndex", true);
    EXPECT_FALSE(c.value);
    EXPECT_FALSE(o.cbLoadRefrIndex);
}

TEST_F(WaveFieldsTest, WaveshiftersAndWavelengthResolutionSwitchEachOther) {
    // The p-Terphenyl preset of start-up supplies the shifter's data when it is first switched on.
    CommitOutcome c = setMainWindowChoice(s, "cbWaveshifterDetConf", 1);
    EXPECT_EQ(c.message, "Wavelength resolved photon tracking mode was activated");
    EXPECT_TRUE(s.settings.optics.cbUseWaveshifterWave);
    EXPECT_TRUE(s.settings.sim.cbWaveRes);
    EXPECT_GT(s.optics.wave.WshAbsProb[WavelengthIndex(275)], 0.9);  // 5.38 mM over 300 um at the peak
    c = setMainWindowChoice(s, "cbWaveRes", 0);
    EXPECT_EQ(c.message, "Deactivating waveshifters!");
    EXPECT_FALSE(s.settings.optics.cbUseWaveshifterWave);
}

// The analytic expectation of a wavelength-resolved set-up is that of one wavelength with the
// averaged detection probability.
TEST_F(WaveFieldsTest, ExpectedPhotoelectronsUseTheAveragedDetectionProbability) {
    s.pm.Count = 1;
    s.pm.Active[1] = true;
    s.settings.det.iPMTd = 36000;  // half size 18 mm
    s.settings.sim.iNE = 1000000;
    setMainWindowChoice(s, "cbWaveRes", 1);
    const double avg = s.optics.wave.AvgEffDP;
    ASSERT_GT(avg, 0.0);
    ASSERT_NE(avg, s.settings.sim.eEffDP.value);
    ExpectedPhotoelectronsAt(s, 0.0, 0.0);
    const int64_t wave = s.pm.ExpectedPe[1];
    setMainWindowChoice(s, "cbWaveRes", 0);
    s.settings.sim.eEffDP = {"avg", avg};
    ExpectedPhotoelectronsAt(s, 0.0, 0.0);
    EXPECT_EQ(wave, s.pm.ExpectedPe[1]);
    EXPECT_GT(wave, 1000);
}

}  // namespace
}  // namespace zarp
