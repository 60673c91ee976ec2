#include "session/field_commit.h"

#include <gtest/gtest.h>

#include <numeric>

#include "geometry/pm_layout.h"
#include "session/main_fields.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/pm_table_commands.h"
#include "session/repeated_events.h"
#include "session/result_files.h"
#include "simulation/simulation_fixture.h"

namespace zarp {
namespace {

using testing_sim::crlfLines;
using testing_sim::SimWorld;

int64_t binnedEvents(const RunState& s) {
    return std::accumulate(s.ScreenBins.counts.begin(), s.ScreenBins.counts.end(), int64_t{0});
}

// The registered events were reconstructed on the array of their run. A change of the array (a
// preset, the number of PMs, the pitch, the size, the photocathode shape or the PM type) clears them
// and their density on the detector view; a change of anything else keeps them.
TEST(RegisteredEvents, ClearedWhenTheArrayChanges) {
    struct Case {
        const char* name;
        const char* control;
        const char* typed;  // a field commit; nullptr: a choice of `value`
        int value;
        bool clears;
    };
    const Case cases[] = {
        {"preset", "coPMTarrangement", nullptr, kArrangement19, true},
        {"the same preset again: the same array", "coPMTarrangement", nullptr, kArrangement4, false},
        {"PMs along X", "iNhor", "5", 0, true},
        {"pitch", "iOFFPMT", "40000", 0, true},
        {"the same pitch", "iOFFPMT", nullptr, -1, false},
        {"PM size", "iPMTd", "20000", 0, true},
        {"photocathode shape", "cbPMTshape", nullptr, 1, true},
        {"PM type", "cbxPMsi", nullptr, 1, true},
        {"packing", "lbCellType", nullptr, 1, true},
        {"source position", "iSH", "3000", 0, false},
        {"photons per neutron", "iNE", "100000", 0, false},
        {"a display switch", "cbShowPMThits", nullptr, 1, false},
    };
    for (const Case& c : cases) {
        SimWorld w;
        RunState& s = w.s;
        s.settings.sim.iNN = 20;
        ASSERT_TRUE(SimulateNEventsCommand(s)) << c.name;
        ASSERT_EQ(s.events.records.size(), 20u) << c.name;
        ASSERT_EQ(binnedEvents(s), 20) << c.name;
        CommitOutcome o;
        if (c.typed)
            o = commitMainWindowField(s, c.control, c.typed);
        else if (c.value < 0)
            o = commitMainWindowField(s, c.control, fieldText(s, c.control));
        else
            o = setMainWindowChoice(s, c.control, c.value);
        EXPECT_EQ(s.events.records.empty(), c.clears) << c.name;
        EXPECT_EQ(binnedEvents(s) == 0, c.clears) << c.name;
        if (c.clears) {
            EXPECT_TRUE(o.changes.has(Change::DetectorView)) << c.name;
            EXPECT_FALSE(s.detView.hasReconstructed) << c.name;  // the mean of the old run goes too
        }
    }
}

// Without "Clear events" the list grows over runs; saved after a run on a new array it holds the
// events of that array only, as the parameter file beside it describes.
TEST(RegisteredEvents, SavedDataBesideTheParametersOfTheNewArray) {
    SimWorld w;
    RunState& s = w.s;
    s.settings.sim.cbResetEvents = false;
    s.settings.sim.iNN = 20;
    ASSERT_TRUE(SimulateNEventsCommand(s));
    setMainWindowChoice(s, "coPMTarrangement", kArrangement7);
    s.settings.sim.iNN = 10;
    ASSERT_TRUE(SimulateNEventsCommand(s));
    EXPECT_EQ(s.events.records.size(), 10u);
    const std::string target = w.dir.str() + "/all.dat";
    w.host.dialogAnswers.push_back(target);
    ASSERT_TRUE(SaveReconstructionData(s));
    EXPECT_EQ(crlfLines(target).size(), 11u);  // the heading and the 10 events of the 7-PM array
}

// A parameter file describes one array: read, it keeps the events only when that is the array they
// were reconstructed on.
TEST(RegisteredEvents, ClearedByAParameterFileOfAnotherArray) {
    for (const bool otherArray : {true, false}) {
        SimWorld w;
        RunState& s = w.s;
        if (otherArray) setMainWindowChoice(s, "coPMTarrangement", kArrangement7);
        const std::string file = w.dir.str() + "/setup.ini";
        ASSERT_TRUE(saveParameterFile(s, file));
        if (otherArray) setMainWindowChoice(s, "coPMTarrangement", kArrangement4);
        s.settings.sim.iNN = 20;
        ASSERT_TRUE(SimulateNEventsCommand(s));
        ASSERT_TRUE(loadParametersFromPath(s, file));
        EXPECT_EQ(s.events.records.empty(), otherArray) << otherArray;
        EXPECT_EQ(binnedEvents(s) == 0, otherArray) << otherArray;
    }
}

// The PM table is the array too: a loaded positions file or an edit of the table clears the events;
// loading the same centres again keeps them.
TEST(RegisteredEvents, ClearedByTheTableOfAnotherArray) {
    struct Case {
        const char* name;
        bool sameFile;  // the file holds the centres of the run
        bool edit;
        bool clears;
    };
    const Case cases[] = {
        {"a file of other centres", false, false, true},
        {"a file of the same centres", true, false, false},
        {"a PM added to the table", false, true, true},
    };
    for (const Case& c : cases) {
        SimWorld w;
        RunState& s = w.s;
        std::string centres;
        for (int i = 1; i <= s.pm.Count; ++i)
            centres +=
                std::to_string(s.pm.X[i] + (c.sameFile ? 0 : 1000)) + " " + std::to_string(s.pm.Y[i]) + "\n";
        w.dir.write("pm.dat", centres);
        if (c.sameFile) {
            ASSERT_TRUE(LoadPmPositions(s, w.dir.str() + "/pm.dat").message.empty());
        }
        s.settings.sim.iNN = 20;
        ASSERT_TRUE(SimulateNEventsCommand(s)) << c.name;
        ASSERT_EQ(s.events.records.size(), 20u) << c.name;
        if (c.edit) {
            AddPmCommand(s);
        } else {
            ASSERT_TRUE(LoadPmPositions(s, w.dir.str() + "/pm.dat").message.empty()) << c.name;
        }
        EXPECT_EQ(s.events.records.empty(), c.clears) << c.name;
        EXPECT_EQ(binnedEvents(s) == 0, c.clears) << c.name;
    }
}

TEST(RegisteredEvents, ClearingEmptiesListDensityAndCount) {
    SimWorld w;
    RunState& s = w.s;
    s.settings.sim.iNN = 5;
    ASSERT_TRUE(SimulateNEventsCommand(s));
    s.RegisteredCount = 5;
    clearRegisteredEvents(s);
    EXPECT_TRUE(s.events.records.empty());
    EXPECT_EQ(binnedEvents(s), 0);
    EXPECT_TRUE(s.ScreenBins.created);  // the grid keeps its size for the program's life
    EXPECT_EQ(s.RegisteredCount, 0);
    EXPECT_TRUE(s.detView.screenBinsStale);
}

}  // namespace
}  // namespace zarp
