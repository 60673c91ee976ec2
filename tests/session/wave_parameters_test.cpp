// The optics window's settings through a parameter file: every choice, field and data file comes
// back, and the data files named are read when the wavelength tables are next needed.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "session/main_fields.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/wave_fields.h"
#include "session/wavelength_commands.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace fs = std::filesystem;

namespace zarp {
namespace {

// Builds the text of a data file with the same value at every wavelength, so a test can expect one
// number whatever bin it looks at. Line k carries the wavelength 200 + 5 * k, for example 275 for
// k = 15, and the header count puts that many text lines in front.
std::string spectral(double value, int header = 0) {
    std::ostringstream o;
    for (int i = 0; i < header; ++i) o << "header\r\n";
    for (int k = 0; k < kWaveBins; ++k) o << 200 + 5 * k << ' ' << value << "\r\n";
    return o.str();
}

// A host and a state at the start-up defaults. The tests use one rig to save and a second one to
// load, so what the second holds beyond the defaults can only have come from the file.
struct Rig {
    TestHost host;
    RunState state{host};
    explicit Rig(const TempDir& dir) {
        state.ProgramDir = dir.str();
        resetSetupToStartupDefaults(state);
    }
};

// Each case changes the settings of one rig, saves them, loads the file into another rig and
// compares boxes, fields, switches and file names between the two.
TEST(WaveParameters, EverySettingOfTheOpticsWindowRoundTrips) {
    TempDir dir;
    dir.write("src/spec.dat", spectral(2.0));
    dir.write("src/qe.dat", spectral(0.2));
    dir.write("src/n.dat", spectral(1.55));
    dir.write("src/mu.dat", spectral(0.01));
    // The waveshifter's emission, conversion and absorption files are written with two header
    // lines, the spectrum, QE, refraction and window files with none.
    dir.write("src/em.dat", spectral(1.0, 2));
    dir.write("src/ce.dat", spectral(0.5, 2));
    dir.write("src/abs.dat", spectral(100.0, 2));
    const fs::path src = dir.path() / "src";
    using Set = std::function<void(RunState&)>;
    auto name = [&](const char* f) { return (src / f).string(); };
    struct Case {
        const char* what;
        Set set;
    };
    const Case cases[] = {
        {"custom files",
         [&](RunState& s) {
             auto& o = s.settings.optics;
             // The settings are assigned directly and not through setOpticsChoice, so the other
             // box of each group has to be cleared by hand. Otherwise the saved set-up would hold
             // two choices in one group.
             o.cbUseCustomSpectrum = true, o.cbCF4at5bar = false, o.CustomSpectrumFile = name("spec.dat");
             o.cbCustomComposite = true, o.cbS20 = false, o.CustomQEFile = name("qe.dat");
             o.cbLoadRefrIndex = true, o.cbFixedRefr = false, o.CustomRefractionFile = name("n.dat");
             o.cbLoadCustomWTr = true, o.cbFixedTransmission = false,
             o.CustomTransmissionFile = name("mu.dat");
             // A number field holds its text and its value side by side, and both are given here
             // because the comparison below uses the text.
             o.eGridNormTransm = {"0.81", 0.81};
             o.cbAngleIndependent = false, o.cbRoundWires = true;
             s.settings.sim.cbWaveRes = true;
             s.settings.det.cbWaveshifterDetConf = true;
             o.eCustomWSHemissionfile = name("em.dat");
             o.cbLoadAbsData = true, o.eWSHAbsCoeff = name("abs.dat");
             o.eWSHmolarConc = {"2e-3", 2e-3}, o.eWSHeffThick = {"150", 150.0}, o.eGMol = {"300", 300.0};
             o.eFluorQY = {"0.7", 0.7};
             o.cbUseWaveshifterWave = true;
         }},
        {"library choices and fixed numbers",
         [&](RunState& s) {
             // This case takes the branches the first one leaves out: library choices, fixed index
             // and transmission, and a conversion efficiency file in place of absorption data.
             auto& o = s.settings.optics;
             o.cbBialkali = true, o.cbS20 = false;
             o.cbFusedSilica = true, o.cbBorosilicate = false;
             o.eRefrIndex = {"1.52", 1.52};
             o.eFixedWTr = {"0.85", 0.85};
             s.settings.det.cbWaveshifterDetConf = true;
             o.eCustomWSHemissionfile = name("em.dat");
             o.cbLoadCE = true, o.eWSHcustomConvEff = name("ce.dat");
             o.eFluorQY = {"0.5", 0.5};
         }},
        {"predefined fused silica window", [&](RunState& s) {
             s.settings.optics.cbLoadWindFus = true;
             s.settings.optics.cbFixedRefr = s.settings.optics.cbFixedTransmission = false;
         }}};
    for (const Case& c : cases) {
        // New rigs for every case keep one case's choices out of the next. The folder and set.ini
        // are shared, and each save replaces the file of the case before.
        Rig a(dir);
        c.set(a.state);
        const std::string path = (dir.path() / "set" / "set.ini").string();
        fs::create_directories(dir.path() / "set");
        ASSERT_TRUE(saveParameterFile(a.state, path)) << c.what;
        Rig b(dir);
        ASSERT_TRUE(loadParametersFromPath(b.state, path)) << c.what;
        // A load can return true and still have reported a problem to the host, so the messages
        // are checked as well.
        EXPECT_TRUE(b.host.messages.empty()) << c.what << ": " << b.host.lastMessage();
        for (const std::string& box : opticsChoices()) {
            if (box == "cbTPH" || box == "cbUsepQuarterphenyl") continue;  // presets, not stored
            EXPECT_EQ(opticsChoice(b.state, box), opticsChoice(a.state, box)) << c.what << ": " << box;
        }
        for (const std::string& f : opticsFields())
            EXPECT_EQ(opticsFieldText(b.state, f), opticsFieldText(a.state, f)) << c.what << ": " << f;
        EXPECT_EQ(b.state.settings.sim.cbWaveRes, a.state.settings.sim.cbWaveRes) << c.what;
        EXPECT_EQ(b.state.settings.det.cbWaveshifterDetConf, a.state.settings.det.cbWaveshifterDetConf)
            << c.what;
        const auto& ao = a.state.settings.optics;
        const auto& bo = b.state.settings.optics;
        // The first pair names its type so that the braced pairs after it can be read as the same
        // type.
        for (auto [x, y] : {std::pair{ao.CustomSpectrumFile, bo.CustomSpectrumFile},
                            {ao.CustomQEFile, bo.CustomQEFile},
                            {ao.CustomRefractionFile, bo.CustomRefractionFile},
                            {ao.CustomTransmissionFile, bo.CustomTransmissionFile},
                            {ao.eCustomWSHemissionfile, bo.eCustomWSHemissionfile},
                            {ao.eWSHcustomConvEff, bo.eWSHcustomConvEff},
                            {ao.eWSHAbsCoeff, bo.eWSHAbsCoeff}})
            if (!x.empty()) {
                // A loaded name points into the folder of the parameter file: a file given as
                // src/qe.dat comes back as set/qe.dat. Names the case left empty are skipped.
                EXPECT_EQ(fs::path(y), dir.path() / "set" / fs::path(x).filename()) << c.what;
            }
    }
}

// A set-up read from a file names its data; they are read with the library when the wavelength
// tables are next needed, from the parameter file's folder.
TEST(WaveParameters, NamedDataAreReadWhenTheTablesAreNeeded) {
    TempDir dir;
    dir.write("src/qe.dat", spectral(0.4));
    Rig a(dir);
    // The temporary folder holds only the QE file, so the program's own library has to come from
    // the source tree.
    a.state.ProgramDir = ZARP_SOURCE_DIR;
    auto& o = a.state.settings.optics;
    o.cbCustomComposite = true, o.cbS20 = false, o.CustomQEFile = (dir.path() / "src" / "qe.dat").string();
    a.state.settings.sim.cbWaveRes = true;
    fs::create_directories(dir.path() / "set");
    ASSERT_TRUE(saveParameterFile(a.state, (dir.path() / "set" / "set.ini").string()));
    Rig b(dir);
    ASSERT_TRUE(loadParametersFromPath(b.state, (dir.path() / "set" / "set.ini").string()));
    // Changed after the load and before the tables are built, because the rig started with the
    // temporary folder as its program folder.
    b.state.ProgramDir = ZARP_SOURCE_DIR;
    // The load only took over the name of the QE file. This call reads it, so a file that cannot
    // be found would show up as a message here.
    EnsureWavelengthTables(b.state);
    EXPECT_TRUE(b.host.messages.empty()) << b.host.lastMessage();
    ASSERT_TRUE(b.state.optics.wave.ready);
    // The file gives 0.4 at every wavelength, and the window and grid each let 0.9 through by
    // default, so the bin should hold 0.4 x 0.9 x 0.9 = 0.324.
    EXPECT_DOUBLE_EQ(b.state.optics.wave.EffDPTable[60], 0.4 * 0.9 * 0.9);  // with the fixed window and grid
}

}  // namespace
}  // namespace zarp
