/*
 * Checks what the user is told about a run: the progress gauge and counter, the caption of the
 * array and the closing line of a report. The progress test sets the state fields by hand and
 * reads runProgressOf, then a real repeated run confirms the same result. The caption test
 * rebuilds the array for each arrangement before asking for its name. The last test runs the
 * commands themselves and looks for the summary in the log and in the LRF memo.
 */
#include "session/run_feedback.h"

#include <gtest/gtest.h>

#include "geometry/pm_layout.h"
#include "reconstruction/cog.h"
#include "session/lrf_commands.h"
#include "session/repeated_events.h"
#include "session/simulation_commands.h"
#include "simulation/simulation_fixture.h"

namespace zarp {
namespace {

using testing_sim::SimWorld;

// The gauge and counter follow whichever phase holds the program: an LRF generation first, then the
// stretch evaluation, then the events (with the four distortion steps named).
TEST(RunProgress, FollowsThePhaseOfTheRun) {
    // One set of progress fields with the gauge and counter expected from it. Stage 2 puts "Step
    // 2/4: " before the count, while stages 0 and 5 give the bare count.
    struct Case {
        const char* name;
        bool running, generating;
        int lrfPercent, stretchPercent, eventsPercent, stage, done, total;
        int wantPercent;
        const char* wantCounter;
    };
    // Where phases overlap, the rows fix which one wins: LRF at 70 hides events at 50, and stretch
    // at 30 is shown, but at 0 or 100 it gives way to the events.
    const Case cases[] = {
        {"before the first run", false, false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"events", true, false, 0, 0, 12, 0, 120, 1000, 12, "120 / 1000"},
        {"a distortion step", true, false, 0, 0, 30, 2, 5, 20, 30, "Step 2/4: 5 / 20"},
        {"the events after the steps", true, false, 0, 0, 90, 5, 10, 20, 90, "10 / 20"},
        {"LRF generation", true, true, 45, 0, 0, 0, 0, 0, 45, "LRF 45 %"},
        {"LRF extension during the events", true, true, 70, 0, 50, 0, 5, 10, 70, "LRF 70 %"},
        {"stretch evaluation", true, false, 0, 30, 0, 0, 0, 0, 30, "Stretch 30 %"},
        {"stretch done, events going", true, false, 0, 100, 40, 0, 4, 10, 40, "4 / 10"},
        {"after a run", false, false, 0, 100, 100, 0, 1000, 1000, 100, "1000 / 1000"},
    };
    for (const Case& c : cases) {
        // A fresh world for each row keeps the fields of one case out of the next.
        SimWorld w;
        RunState& s = w.s;
        s.flags.RunInProgress = c.running;
        s.lrf.GenerationRunning = c.generating;
        s.lrf.GenerationProgress = c.lrfPercent;
        s.view.stretchProgressPercent = c.stretchPercent;
        s.view.progressPercent = c.eventsPercent;
        s.repeat.progressStage = c.stage;
        s.repeat.eventsDone = c.done;
        s.repeat.eventsTotal = c.total;
        const RunProgress p = runProgressOf(s);
        EXPECT_EQ(p.percent, c.wantPercent) << c.name;
        EXPECT_EQ(p.counter, c.wantCounter) << c.name;
    }
}

// A run counts its events as they go and keeps the final count; the next run starts from nothing.
TEST(RunProgress, CounterOfARepeatedRun) {
    SimWorld w;
    w.s.settings.sim.iNN = 30;
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    EXPECT_EQ(runProgressOf(w.s).counter, "30 / 30");
    EXPECT_EQ(runProgressOf(w.s).percent, 100);
    // The finished run left 30 / 30 and 100 percent behind; without the reset in BeginRun a new
    // run would open with a full gauge.
    BeginRun(w.s, 1);
    EXPECT_EQ(runProgressOf(w.s).counter, "");
    EXPECT_EQ(runProgressOf(w.s).percent, 0);
    EndRun(w.s);
}

TEST(ArrayCaption, NamesTheArray) {
    struct Case {
        const char* name;
        int arrangement, columns, rows, cellType, kind;
        const char* want;
    };
    const Case cases[] = {
        {"4 PMTs", kArrangement4, 0, 0, 0, 0, "4 PMTs"},
        {"19 PMTs: the hexagon, not its block", kArrangement19, 0, 0, 0, 0, "19 PMTs"},
        {"N by M, square", kArrangementNbyM, 8, 6, 0, 0, "8 x 6 PMTs, square packing"},
        {"N by M SiPMs, hexagonal", kArrangementNbyM, 5, 4, 1, 1, "5 x 4 SiPMs, hexagonal packing (22)"},
    };
    for (const Case& c : cases) {
        SimWorld w;
        auto& d = w.s.settings.det;
        d.coPMTarrangement = c.arrangement;
        ApplyArrangement(w.s);
        // The grid fields are set after ApplyArrangement has chosen the arrangement, and
        // updateArrayForRedraw has to follow them so that the caption describes the new grid. For
        // hexagonal packing the caption adds a count in brackets, 22 in the last row, which is not
        // the product 5 x 4 = 20.
        if (c.arrangement == kArrangementNbyM) {
            d.iNhor = c.columns;
            d.iNvert = c.rows;
            d.lbCellType = c.cellType;
            d.cbxPMsi = c.kind;
        }
        updateArrayForRedraw(w.s);
        EXPECT_EQ(arrayCaption(w.s), c.want) << c.name;
    }
    SimWorld table;
    table.s.settings.det.coPMTarrangement = kArrangementFromTable;
    table.s.pm.FromTable = true;
    // No table is loaded here, so the count is set by hand and the caption takes its 12 from it.
    table.s.pm.Count = 12;
    EXPECT_EQ(arrayCaption(table.s), "12 PMTs from table");
}

// "SIMULATE one event" and "Generate LRF" close their reports with the same line; the LRF has no
// events to count.
TEST(RunSummary, SingleEventAndLrfGeneration) {
    SimWorld w;
    w.s.settings.sim.iNE = 50000;
    ASSERT_TRUE(SimulateOneEventCommand(w.s));
    // The line break before the text and the dashes after it make sure that the summary stands on
    // a line of its own, just above the separator.
    EXPECT_NE(w.s.log.plainText().find("\nCenter of Gravity, 4 PMTs, 1 event, 50000 photons/n, 0.00 s\n---"),
              std::string::npos)
        << w.s.log.plainText();

    w.s.settings.sim.coAlgorithmSelector = kMaximumLikelihood;
    ASSERT_EQ(GenerateLrfCommand(w.s), GenerationOutcome::Done);
    // Stops the test here if the memo is empty, since front() and back() are undefined on an empty
    // container.
    ASSERT_FALSE(w.s.lrf.Memo1.empty());
    // The comparison ends after 29 characters, in the middle of a word, so the rest of the line is
    // left open.
    EXPECT_EQ(w.s.lrf.Memo1.front().substr(0, 29), "Response data calculated up t");
    EXPECT_EQ(w.s.lrf.Memo1.back(), "Maximum Likelihood, 4 PMTs, 50000 photons/n, 0.00 s");
}

}  // namespace
}  // namespace zarp
