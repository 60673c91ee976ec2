// Saving and loading parameter files against what a folder may hold besides plain files: links to
// other files, FIFOs, devices, files too large for the format, data files of one name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/field_rules.h"
#include "persistence/parameter_side_files.h"
#include "session/main_fields.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/pm_response_commands.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "support/without_root.h"

namespace fs = std::filesystem;

namespace zarp {
namespace {

// The host is declared before the state because members are built in that order and the state is
// constructed from it. Each Rig begins with the start-up defaults, so two Rigs on one folder share
// its files but not their settings or messages.
struct Rig {
    TestHost host;
    RunState state{host};
    explicit Rig(const TempDir& dir) {
        state.ProgramDir = dir.str();
        resetSetupToStartupDefaults(state);
    }
};

// Every line gets its own CRLF, the last one too, so results can be joined directly, as in
// header() + crlf(...).
std::string crlf(std::initializer_list<std::string> lines) {
    std::string t;
    for (const auto& l : lines) t += l + "\r\n";
    return t;
}

// Stands in front of the keyword lines in the parameter files written below. Its first line marks
// the file as a parameter file, which lets an oversized one get as far as the size check.
std::string header() {
    return crlf({"ZARP config file", "Program version: 062", "Local time (d-m-y h:m:s): 22-Dec-2026 10:30:15",
                 "", "-------------------------"});
}

// Gains switched on and PM 2 disabled: the save writes PMTgains.cfg and DisabledPMTs.cfg.
void gainsAndDisabled(RunState& s) {
    // PMs are numbered from 1 to Count inclusive. The gains 1.25, 1.5, 1.75 and so on all differ,
    // so a gain written for the wrong PM would change the expected text.
    for (int i = 1; i <= s.pm.Count; ++i) s.pm.Gain[i] = 1.0 + 0.25 * i;
    setChoice(s, "cbActivateGain", 1);
    s.pm.Disabled[2] = true;
    // Set by hand together with the flag above, since the count has to agree with the number of
    // flags that are on.
    s.pm.DisabledCount = 1;
}

// Opening a link for writing would change the file it points to, outside the folder being saved
// to. The save has to put a regular file in the place of each link, so the targets keep their text
// while the folder receives the new gains and disabled list.
TEST(ParameterFileSaves, LinkedSideFilesAreReplacedNotWrittenThrough) {
    TempDir dir;
    dir.write("notes.txt", "my notes");
    dir.write("thesis.tex", "my thesis");
    fs::create_directories(dir.path() / "set");
    // The links carry exactly the names the save uses for its side files; with other names the
    // save would never meet them.
    fs::create_symlink(dir.path() / "notes.txt", dir.path() / "set" / kGainsFile);
    fs::create_symlink(dir.path() / "thesis.tex", dir.path() / "set" / kDisabledFile);
    Rig s(dir);
    gainsAndDisabled(s.state);
    ASSERT_TRUE(saveParameterFile(s.state, (dir.path() / "set" / "p.ini").string())) << s.host.lastMessage();
    EXPECT_TRUE(s.host.messages.empty()) << s.host.lastMessage();
    EXPECT_EQ(dir.read("notes.txt"), "my notes");
    EXPECT_EQ(dir.read("thesis.tex"), "my thesis");
    EXPECT_EQ(dir.read(std::string("set/") + kGainsFile), gainsText(s.state.pm));
    EXPECT_EQ(dir.read(std::string("set/") + kDisabledFile), disabledText(s.state.pm));
    EXPECT_FALSE(fs::is_symlink(dir.path() / "set" / kGainsFile));
}

TEST(ParameterFileSaves, AReadOnlyFolderKeepsTheOldFilesAndSaysWhy) {
    TempDir dir;
    Rig s(dir);
    gainsAndDisabled(s.state);
    const fs::path set = dir.path() / "set";
    dir.write("set/p.ini", "old parameters");
    dir.write(std::string("set/") + kGainsFile, "old gains");
    // The user without root rights must be able to pass through the temporary folder to reach the
    // one inside it.
    fs::permissions(dir.path(), fs::perms(0755));
    // Without the write bit no entry can be created, renamed or removed in this folder, while
    // reading the files in it still works.
    fs::permissions(set, fs::perms(0555));
    // Root is not held back by permission bits, so the save has to run without root rights for the
    // refusal to occur. The lambda builds its own Rig and returns the result and the message as
    // one string, which is compared after the rights are restored.
    const std::string said = withoutRoot([&] {
        Rig t(dir);
        gainsAndDisabled(t.state);
        const bool saved = saveParameterFile(t.state, (set / "p.ini").string());
        return (saved ? "saved: " : "refused: ") + t.host.lastMessage();
    });
    // Write permission has to come back before the temporary folder can be cleared, because
    // deleting entries needs it.
    fs::permissions(set, fs::perms(0755));
    EXPECT_EQ(said,
              "refused: I/O error: cannot write file " + (set / "p.ini").string() + ": Permission denied");
    EXPECT_EQ(dir.read("set/p.ini"), "old parameters");
    EXPECT_EQ(dir.read(std::string("set/") + kGainsFile), "old gains");
}

// The two files are loaded from different folders, but a save puts data files beside the parameter
// file, where both would become out/spectrum.dat and one would be lost. The old parameter file
// must survive the refusal and no data file may appear, which shows that the names are compared
// before the first write.
TEST(ParameterFileSaves, DataFilesOfOneNameAreRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    dir.write("a/spectrum.dat", "0.5 1\r\n1 2\r\n1.5 1\r\n");
    dir.write("b/spectrum.dat", "0 1\r\n45 0.8\r\n90 0\r\n");  // an angular response of the same name
    dir.write("out/p.ini", "old parameters");
    Rig s(dir);
    ASSERT_TRUE(LoadPhs(s.state, (dir.path() / "a" / "spectrum.dat").string()));
    ASSERT_TRUE(LoadAngular(s.state, (dir.path() / "b" / "spectrum.dat").string()));
    s.state.settings.sim.cbApplyAngular = true;
    EXPECT_FALSE(saveParameterFile(s.state, (dir.path() / "out" / "p.ini").string()));
    EXPECT_NE(s.host.lastMessage().find("have one name and would overwrite each other"), std::string::npos)
        << s.host.lastMessage();
    EXPECT_EQ(dir.read("out/p.ini"), "old parameters");
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "spectrum.dat"));

    // The same bytes under one name are one file for the reloaded set-up: saved.
    dir.write("b/spectrum.dat", dir.read("a/spectrum.dat"));
    // The earlier refusal is dropped so that a failure below would print its own message. Neither
    // response is loaded again, so the save has to judge the two files by their bytes on disk now.
    s.host.messages.clear();
    EXPECT_TRUE(saveParameterFile(s.state, (dir.path() / "out" / "p.ini").string())) << s.host.lastMessage();
}

// With the gains switched on the save itself writes PMTgains.cfg, and a data file of that name
// would collide with it. The file loads as an angular response all the same, because its contents
// are valid and its name does not matter until the save.
TEST(ParameterFileSaves, ADataFileNamedAsASideFileIsRefused) {
    TempDir dir;
    dir.write("a/PMTgains.cfg", "0 1\r\n45 0.8\r\n90 0\r\n");
    Rig s(dir);
    gainsAndDisabled(s.state);
    ASSERT_TRUE(LoadAngular(s.state, (dir.path() / "a" / "PMTgains.cfg").string()));
    s.state.settings.sim.cbApplyAngular = true;
    EXPECT_FALSE(saveParameterFile(s.state, (dir.path() / "out.ini").string()));
    EXPECT_NE(s.host.lastMessage().find("has the name of a file the save writes (PMTgains.cfg)"),
              std::string::npos)
        << s.host.lastMessage();
}

// Each case puts the same kind of unsuitable entry under all six names the load looks for. The
// load as a whole still succeeds, but every one of the six has to be reported and left out.
TEST(ParameterFileLoads, NamedFilesMustBeRegularFilesInsideTheFolder) {
    TempDir dir;
    dir.write("far/events.dat", "1 2 3\r\n");
    const fs::path set = dir.path() / "set";
    fs::create_directories(set);
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so a load
    // that simply read these entries would hang instead of failing.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;  // makes the file of that name in the folder
    } cases[] = {
        {"link out of the folder",
         [&](const std::string& n) { fs::create_symlink("/etc/hostname", set / n); }},
        {"link to a sibling folder",
         [&](const std::string& n) { fs::create_symlink(dir.path() / "far" / "events.dat", set / n); }},
        {"FIFO", [&](const std::string& n) { ASSERT_EQ(::mkfifo((set / n).c_str(), 0600), 0); }},
        {"device", [&](const std::string& n) { fs::create_symlink("/dev/zero", set / n); }},
        {"folder", [&](const std::string& n) { fs::create_directories(set / n); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The entries of the previous case must go first, since making a link or a FIFO fails when
        // the name exists. Removing a link leaves its target alone, so far/events.dat is still
        // there for later cases.
        for (const char* n : {"mask.bmp", "events.dat", "angular.dat", "phs.dat", kGainsFile, kDisabledFile})
            fs::remove_all(set / n);
        for (const char* n : {"mask.bmp", "events.dat", "angular.dat", "phs.dat", kGainsFile, kDisabledFile})
            c.make(n);
        // Four files are named in the text; the gains and the disabled list are only switched on
        // with yes and are looked up under their fixed names.
        dir.write("set/p.ini", header() + crlf({"AngularResponse",
                                                "on",
                                                "Angular data file name:",
                                                "angular.dat",
                                                "NeutronsFromFile?",
                                                "yes",
                                                "EventFileName",
                                                "events.dat",
                                                "PHSon?",
                                                "yes",
                                                "PHSfile:",
                                                "phs.dat",
                                                "GainsOn?",
                                                "yes",
                                                "DisabledPMTs",
                                                "yes",
                                                "MaskLoaded",
                                                "MaskFile:",
                                                "mask.bmp",
                                                "MaskX:",
                                                "10",
                                                "MaskY:",
                                                "20"}));
        Rig s(dir);
        ASSERT_TRUE(loadParametersFromPath(s.state, (set / "p.ini").string()));
        // Comparing the whole list fixes the number and the order of the messages as well as their
        // wording. They follow the order of the keywords above, and they are the same for every
        // kind of entry.
        EXPECT_EQ(s.host.messages, (std::vector<std::string>{
                                       "Cannot open this file for reading!",
                                       "Error loading event file!",
                                       "PHS file phs.dat has I/O or format problems",
                                       "Failed to load the data from file PMTgains.cfg with PMT gains",
                                       "File not found or wrong format: DisabledPMTs.cfg",
                                       "Failed to load the mask file!",
                                   }));
        // The parameter file asks for both the mask and the event file, yet a failed load must
        // leave them off, so that no run relies on data that never arrived.
        EXPECT_FALSE(s.state.settings.mask.MaskLoaded);
        EXPECT_FALSE(s.state.settings.drift.cbFromEventFile);
    }
}

TEST(ResponseFiles, SpecialAndOversizedFilesGiveAMessageNamingTheFile) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.dat").c_str(), 0600), 0);
    // The first and last lines are valid rows and the 2 MiB between them are blanks, so the size
    // is what gets this file refused.
    dir.write("big.dat", "0 1\r\n" + std::string(2 * kMiB, ' ') + "\r\n90 0\r\n");
    const std::pair<std::string, std::string> cases[] = {
        {(dir.path() / "fifo.dat").string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {(dir.path() / "big.dat").string(), "larger than 1 MB, more than this file can hold"},
        {(dir.path() / "none.dat").string(), "No such file or directory"},
    };
    // All three loaders meet the same four paths and must give the same cause after the path; only
    // the opening words differ for the PHS file.
    for (const auto& [path, why] : cases) {
        Rig s(dir);
        EXPECT_FALSE(LoadAngular(s.state, path));
        EXPECT_EQ(s.host.lastMessage(), "Cannot open this file for reading! " + path + ": " + why);
        EXPECT_FALSE(LoadGains(s.state, path));
        EXPECT_EQ(s.host.lastMessage(), "Cannot open this file for reading! " + path + ": " + why);
        EXPECT_FALSE(LoadPhs(s.state, path));
        EXPECT_EQ(s.host.lastMessage(), "File I/O or format problems: " + path + ": " + why);
        EXPECT_FALSE(s.state.flags.AngularLoaded);
    }
}

// The counterpart to the refused links: here the target lies in set/data, below the folder of the
// parameter file. What counts is where the link leads, not that it is a link, so the events load
// without a message.
TEST(ParameterFileLoads, ALinkInsideTheFolderIsFollowed) {
    TempDir dir;
    dir.write("set/data/events.dat", "1 2 3\r\n");
    fs::create_symlink(dir.path() / "set" / "data" / "events.dat", dir.path() / "set" / "events.dat");
    dir.write("set/p.ini", header() + crlf({"NeutronsFromFile?", "yes", "EventFileName", "events.dat"}));
    Rig s(dir);
    ASSERT_TRUE(loadParametersFromPath(s.state, (dir.path() / "set" / "p.ini").string()));
    EXPECT_TRUE(s.host.messages.empty()) << s.host.lastMessage();
    EXPECT_TRUE(s.state.settings.drift.cbFromEventFile);
}

TEST(ParameterFileLoads, TheFirstLineDecidesAndTheSizeIsBounded) {
    TempDir dir;
    // A large file of another kind is refused from its first line, not for its size.
    dir.write("big.txt", "some other text\r\n" + std::string(3 * kMiB, 'x'));
    // One of ours beyond what a parameter file holds.
    dir.write("big.ini", header() + std::string(3 * kMiB, '\n'));
    // Nothing writes to this FIFO, so waiting for its first line would never end; it has to be
    // refused by its kind before any read.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.ini").c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {"big.txt", "Not a parameter file!"},
        {"big.ini", "I/O error: cannot read file " + (dir.path() / "big.ini").string() +
                        ": larger than 256 kB, more than this file can hold"},
        {"fifo.ini",
         "I/O error: cannot read file " + (dir.path() / "fifo.ini").string() + ": not a regular file"},
    };
    // Both ways of loading get each file, with a new Rig for the second so that its message list
    // starts empty. The exact comparison means one message per failure, neither missing nor
    // repeated by an outer call.
    for (const auto& [name, message] : cases) {
        Rig s(dir);
        EXPECT_FALSE(loadParametersFromPath(s.state, (dir.path() / name).string()));
        EXPECT_EQ(s.host.messages, std::vector<std::string>{message});
        Rig t(dir);
        EXPECT_NE(loadParameterFile(t.state, (dir.path() / name).string(), {}), ParameterLoad::Loaded);
        EXPECT_EQ(t.host.messages, std::vector<std::string>{message});
    }
}

}  // namespace
}  // namespace zarp
