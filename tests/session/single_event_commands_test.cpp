/*
 * These tests run the single event commands against one simulated flood: a typed number is turned
 * into an event, the event is read and analysed, and the outcome is checked in the log, the
 * labels, the graph and the value map. The flood's run state is shared by the tests that call
 * flood(), so switches such as SimulationMode, the plotter and the first filter are put back
 * before a test ends. The field tests work on the same state through the boxes and the scale
 * factor, whose settings decide what a later commit draws.
 */
#include "session/single_event_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "processing/single_event_flood.h"
#include "session/single_event_fields.h"
#include "support/recording_plotter.h"

namespace zarp {
namespace {

// The static local is built on the first call and reused by later calls in the same process, so a
// change made to f.s in one test is seen by the next. Its argument 20 agrees with the last event
// number the tests expect.
Flood& flood() {
    static Flood f(20);
    return f;
}

TEST(SingleEventNumber, TypedTextChoosesAnEventOfTheFile) {
    struct Case {
        const char* typed;
        int32_t number;
        bool message;
    };
    // Whole numbers are silently brought into 1..20: 0 and -3 become 1, 25 becomes 20. Text that
    // is no whole number gives event 1 with the message, and 2.5 counts as such text instead of
    // being rounded.
    const Case cases[] = {{"7", 7, false},   {"0", 1, false},  {"-3", 1, false},
                          {"25", 20, false}, {"abc", 1, true}, {"2.5", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const EventNumberInput in = singleEventNumber(c.typed, 20);
        EXPECT_EQ(in.number, c.number);
        EXPECT_EQ(in.message, c.message ? kSingleEventNumberInvalid : "");
    }
}

TEST(SingleEventCommands, ReadingOutsideExperimentalModeDoesNothing) {
    Flood& f = flood();
    f.s.flags.SimulationMode = true;
    // Cleared first, because an event read by another test on the shared flood would leave it true
    // and make the check below fail.
    f.s.singleEvent.eventRead = false;
    EXPECT_FALSE(ReadSingleEvent(f.s));
    EXPECT_FALSE(f.s.singleEvent.eventRead);
    RefreshSingleEvent(f.s, 100, 100);
    EXPECT_FALSE(f.s.singleEvent.result);
    // The other tests read events from this same flood, which needs the simulation mode off.
    f.s.flags.SimulationMode = false;
}

// A number beyond the file reads the last event; the log shows every method in its colour, the
// labels the verdicts, and the energy plot of ML goes to the graph window.
TEST(SingleEventCommands, LastEventAnalysedLoggedAndPlotted) {
    Flood& f = flood();
    RecordingPlotter plotter;
    plotter.graph = &f.s.graph;
    f.s.graph.plotter = &plotter;
    // The caption is expected at position 0, so lines logged by an earlier test must be gone.
    f.s.singleEvent.log.clear();
    // Typing 99 with 20 events in the flood reads event 20, and the returned text is what the
    // field should show instead of 99. The last two arguments are the width and height of the
    // picture.
    const SingleEventCommit c = commitSingleEventNumber(f.s, "99", 120, 100);
    EXPECT_EQ(c.text, "20");
    ASSERT_TRUE(f.s.singleEvent.eventRead);
    EXPECT_EQ(f.s.singleEvent.event.Number, 20);
    ASSERT_TRUE(f.s.singleEvent.result);
    const std::string log = f.s.singleEvent.log.plainText();
    EXPECT_EQ(log.find("\tX, um\tY, um"), 0u) << log;
    for (const char* part : {"CoG:\t", "-------------------\tEnergy  ------------",
                             "-------------------\tChi-square  ------------"})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    const SingleEventResult& r = *f.s.singleEvent.result;
    // The ML line and the EnergyML plot checked below depend on this method having found a result,
    // so the test stops here if it did not.
    ASSERT_TRUE(r.methods[kSingleMl].succeeded()) << log;
    EXPECT_NE(log.find("ML:\t"), std::string::npos) << log;
    EXPECT_EQ(plotter.kind, "EnergyML");
    EXPECT_EQ(plotter.xCaption, "Expected");
    EXPECT_EQ(plotter.yCaption, "Measured");
    // The plot holds one point per photomultiplier, the expected signal against the measured one.
    EXPECT_EQ(plotter.n, f.s.pm.Count);
    // Colours of the log: green CoG, blue ML.
    bool green = false;
    for (const LogParagraph& p : f.s.singleEvent.log.paragraphs())
        for (const LogRun& run : p.runs)
            green = green || (run.color == kCogColour && run.text.rfind("CoG:", 0) == 0);
    EXPECT_TRUE(green);
    // No filter is active: every label shows "--" but the sum's hint.
    const auto labels = singleEventLabels(f.s);
    for (const FilterLabelView& l : labels) EXPECT_EQ(l.text, "--");
    EXPECT_EQ(labels[kLabelSumCutOff].hint.rfind("Sum signal = ", 0), 0u);
    // The plotter is a local of this test while the graph lives on in the shared flood, so the
    // pointer must be taken back before the plotter is destroyed.
    f.s.graph.plotter = nullptr;
}

TEST(SingleEventCommands, WithoutLrfOnlyTheCogLineAndLabelsDash) {
    Flood& f = flood();
    // With the LRFs marked as not ready, only CoG can be computed. The searches for "ML" and "LS"
    // cover the whole log, so neither a result line nor a caption may mention them.
    f.s.expView.lRespready = "No";
    f.s.settings.filters.first.Activate = true;
    f.s.singleEvent.log.clear();
    commitSingleEventNumber(f.s, "3", 120, 100);
    const std::string log = f.s.singleEvent.log.plainText();
    EXPECT_NE(log.find("CoG:\t"), std::string::npos);
    EXPECT_EQ(log.find("ML"), std::string::npos) << log;
    EXPECT_EQ(log.find("LS"), std::string::npos) << log;
    const auto labels = singleEventLabels(f.s);
    EXPECT_NE(labels[kLabelFirstSF].text, "--");
    // The loop relies on the order of the label constants: from kLabelSecSFml to the end no label
    // may show a value here, while the first filter's label does because that filter is active.
    for (int i = kLabelSecSFml; i < kSingleEventLabels; ++i)
        EXPECT_EQ(labels[static_cast<size_t>(i)].text, "--");
    f.s.settings.filters.first.Activate = false;
    f.s.expView.lRespready = "Yes";
}

TEST(SingleEventFields, MapBoxesExcludeEachOtherAcrossBothGroups) {
    Flood& f = flood();
    const char* boxes[] = {"cbProbML", "cbProbLSN", "cbProbLST", "cbChiML", "cbChiLSN", "cbChiLST"};
    for (const char* on : boxes) {
        SCOPED_TRACE(on);
        // Each pass leaves its box on for the next one, so the step from cbProbLST to cbChiML also
        // proves that switching on a box of one group clears the other group. The map boxes ask
        // for a new indication only, unlike cbShowPMTsignals below, which asks for a refresh.
        EXPECT_EQ(setSingleEventBox(f.s, on, true), SingleEventRedo::Indication);
        for (const char* b : boxes) EXPECT_EQ(singleEventBox(f.s, b), std::string(b) == on) << b;
    }
    // The last pass left cbChiLST on. Clearing it must leave all six off, so no map at all is a
    // permitted state.
    setSingleEventBox(f.s, "cbChiLST", false);
    for (const char* b : boxes) EXPECT_FALSE(singleEventBox(f.s, b)) << b;
    // The energy boxes among themselves.
    setSingleEventBox(f.s, "cbEnLSN", true);
    EXPECT_TRUE(singleEventBox(f.s, "cbEnLSN"));
    EXPECT_FALSE(singleEventBox(f.s, "cbEnML"));
    setSingleEventBox(f.s, "cbEnML", true);
    EXPECT_FALSE(singleEventBox(f.s, "cbEnLSN"));
    EXPECT_EQ(setSingleEventBox(f.s, "cbShowPMTsignals", true), SingleEventRedo::Refresh);
    setSingleEventBox(f.s, "cbShowPMTsignals", false);
}

TEST(SingleEventCommands, ChosenMapCoversThePicture) {
    Flood& f = flood();
    // The box has to be on before the commit, since the commit produces the map along with the
    // analysis.
    setSingleEventBox(f.s, "cbChiML", true);
    commitSingleEventNumber(f.s, "1", 64, 48);
    const auto& r = f.s.singleEvent.result;
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->methods[kSingleMl].succeeded());
    ASSERT_TRUE(f.s.singleEvent.valueMap);
    // Width and height differ, so a map built with the two exchanged would fail.
    EXPECT_EQ(f.s.singleEvent.valueMap->width, 64);
    EXPECT_EQ(f.s.singleEvent.valueMap->height, 48);
    EXPECT_EQ(f.s.singleEvent.valueMap->kind, SingleMapKind::ChiSquare);
    setSingleEventBox(f.s, "cbChiML", false);
}

TEST(SingleEventFields, ScaleFactorKeepsItsLastNumber) {
    Flood& f = flood();
    EXPECT_TRUE(commitSingleEventField(f.s, "eEnScaleFactor", "2.5").accepted);
    EXPECT_DOUBLE_EQ(f.s.singleEvent.eEnScaleFactor.value, 2.5);
    // Unreadable text keeps the last accepted number, here 2.5, and does not return to a default.
    commitSingleEventField(f.s, "eEnScaleFactor", "x");
    EXPECT_EQ(singleEventFieldText(f.s, "eEnScaleFactor"), "2.5");
    commitSingleEventField(f.s, "eEnScaleFactor", "1");
}

}  // namespace
}  // namespace zarp
