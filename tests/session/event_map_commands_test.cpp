/*
 * Checks the event map of the detector view, from typed scale limits and check boxes to the level
 * of a single bin, and the distributions sent to the graph window. Commits and choices change the
 * run state and can mark the cached map invalid; refreshEventMap then builds it again from the
 * processed events. While a scale is free, that rebuild also writes the limits it found into the
 * scale fields, except for the sum map. The tests share a fixture of three events, so the expected
 * levels can be worked out by hand.
 */
#include "session/event_map_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "session/experimental_commands.h"
#include "support/recording_plotter.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Processed events on the experimental page of a 600 x 500 view at 2 pixels per mm, with a ready LRF:
// two events in the bin at the centre, one in the next bin (10-pixel bins).
struct MapState : ::testing::Test {
    TestHost host;
    RunState s{host};
    RecordingPlotter plotter;
    ViewTransform t;

    MapState() {
        s.flags.SimulationMode = false;
        s.expView.lRespready = "Yes";
        s.detView.mainOnDetSetup = false;
        s.detView.mainOnExpData = true;
        s.detView.iScreenBins = 10;
        s.events.created = true;
        // A record holds number, x and y in microns, energy, chi-square and sum. At 2 pixels per
        // mm, x = 4000 is 8 pixels from the centre and stays in the first event's bin, while x =
        // 5000 is exactly 10 pixels away and falls in the next one.
        s.events.records = {
            {1, 0, 0, 0.9, 2.0, 100}, {2, 4000, 0, 1.1, 4.0, 300}, {3, 5000, 0, 1.3, 0.5, 50}};
        s.process.EventMapMode = kMapPositions;
        s.process.cbPlotReconstruction = true;
        s.graph.plotter = &plotter;
        plotter.graph = &s.graph;
    }
    // Levels are stored row by row. 600 pixels in 10-pixel bins give 60 bins a row, so the centre
    // bin (30, 25) is at 30 + 25 * 60 = 1530; the index holds only while iScreenBins is 10.
    int16_t levelAt(int bx, int by) const { return s.process.map.levels[static_cast<size_t>(bx + by * 60)]; }
};

// A text that is no number is replaced by a value stated for that field, and the outcome carries
// the message. Scale fields also check their fix box; the last two rows have none.
TEST_F(MapState, FieldsLeftWithNoNumberShowTheirMessageAndStatedValue) {
    const struct {
        const char* control;
        const char* message;
        const char* text;
        const bool* box;
    } cases[] = {
        {"eLowEnergy", "Ivalid input in energy scale lower limit!", "0.8", &s.settings.exp.cbFixEnScale},
        {"eHighEnergy", "Ivalid input in energy scale upper limit!", "1.2", &s.settings.exp.cbFixEnScale},
        {"eLowError", "Ivalid input in error scale lower limit!", "0", &s.settings.exp.cbFixErrScale},
        {"eHighError", "Ivalid input in error scale upper limit!", "1", &s.settings.exp.cbFixErrScale},
        {"eLowSumHits", "Ivalid input in sum hits scale lower limit!", "0",
         &s.settings.exp.cbFixSumHitsScale},
        {"eHighSumHits", "Ivalid input in sum hits scale upper limit!", "1",
         &s.settings.exp.cbFixSumHitsScale},
        {"eLowDe", "Ivalid input in min events scale lower limit!", "1", &s.process.cbFixDeScale},
        {"eHighDe", "Ivalid input in max events scale limit!", "1", &s.process.cbFixDeScale},
        {"iMinStatForDev", "Invalid input in Ignore bins. Setting to 1", "1", nullptr},
        {"seaBin", "Invalid input in # of bins. Setting to 1", "1", nullptr},
    };
    for (const auto& c : cases) {
        // The commit of the row before dropped the map, so it is built again here; otherwise the
        // invalid map below would say nothing about this commit.
        refreshEventMap(s, t);
        ASSERT_TRUE(s.process.map.valid);
        const CommitOutcome o = commitEventMapField(s, c.control, "1.5x");
        EXPECT_EQ(o.message, c.message) << c.control;
        EXPECT_TRUE(o.reset) << c.control;
        EXPECT_EQ(o.text, c.text) << c.control;
        EXPECT_EQ(eventMapFieldText(s, c.control), c.text) << c.control;
        if (c.box) {
            EXPECT_TRUE(*c.box) << c.control;
        }
        EXPECT_FALSE(s.process.map.valid) << c.control << ": the map is made again";
        EXPECT_TRUE(o.changes.has(Change::DetectorView)) << c.control;
        EXPECT_FALSE(o.changes.has(Change::Results)) << c.control;
    }
    EXPECT_EQ(s.detView.iScreenBins, 1);
    EXPECT_EQ(s.process.iMinStatForDev, 1);
    EXPECT_TRUE(host.messages.empty()) << "the window shows the messages";
    EXPECT_DOUBLE_EQ(s.settings.exp.eHighSumHits.value, 1.0);
    // The counts take whole numbers only; numbers are kept as typed.
    EXPECT_EQ(commitEventMapField(s, "eHighDe", "2.5").message, "Ivalid input in max events scale limit!");
    const std::pair<const char*, const char*> good[] = {{"eHighDe", "40"},
                                                        {"eLowEnergy", "0.95"},
                                                        {"eHighSumHits", "2e5"},
                                                        {"seaBin", "4"},
                                                        {"iMinStatForDev", "3"}};
    // Good numbers keep their typed form, so 2e5 is not rewritten, while the stored value is the
    // parsed number.
    for (auto [control, text] : good) {
        const CommitOutcome o = commitEventMapField(s, control, text);
        EXPECT_EQ(o.text, text) << control;
        EXPECT_TRUE(o.message.empty()) << control;
    }
    EXPECT_EQ(s.process.eHighDe, 40);
    EXPECT_DOUBLE_EQ(s.settings.exp.eLowEnergy.value, 0.95);
    EXPECT_DOUBLE_EQ(s.settings.exp.eHighSumHits.value, 2e5);
    EXPECT_EQ(s.detView.iScreenBins, 4);
    EXPECT_EQ(s.process.iMinStatForDev, 3);
    EXPECT_FALSE(commitEventMapField(s, "eNoSuchField", "1").known);
}

// Unlike a commit, typing neither reports nor replaces a half-typed text. The first key already
// fixes the scale, and a value is taken once the text reads as a number: "-" leaves the 10, "-5"
// sets -5.
TEST_F(MapState, TypingFixesTheScaleAndAppliesNumbersAtOnce) {
    auto& e = s.settings.exp;
    EXPECT_TRUE(typeEventMapField(s, "eHighError", "-").has(Change::DetectorView));
    EXPECT_TRUE(e.cbFixErrScale);
    EXPECT_EQ(e.eHighError.text, "10");  // not a number yet: kept
    typeEventMapField(s, "eHighError", "-5");
    EXPECT_DOUBLE_EQ(e.eHighError.value, -5.0);
    typeEventMapField(s, "eLowDe", "3");
    EXPECT_TRUE(s.process.cbFixDeScale);
    EXPECT_EQ(s.process.eLowDe, 3);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(typeEventMapField(s, "iMinStatForDev", "3").any());  // not a scale
}

// A free count scale runs from 0 to the largest count, here 2, so the two bins get 2 / 2 * 255 =
// 255 and 1 / 2 * 255 = 127.5, rounded to 128.
TEST_F(MapState, TheCountScaleReleasedEndsAtTheLargestCount) {
    // The result tells whether scale fields were written, not whether the map was rebuilt: with
    // fixed limits the call returns false although the levels change.
    EXPECT_TRUE(refreshEventMap(s, t));
    EXPECT_EQ(s.process.eHighDe, 2);
    EXPECT_EQ(levelAt(30, 25), 255);
    EXPECT_EQ(levelAt(31, 25), 128);
    EXPECT_FALSE(refreshEventMap(s, t)) << "the cache is current";
    // Fixed from 1 to 5: the largest count is remembered, the fields stay.
    setEventMapChoice(s, "cbFixDeScale", true);
    commitEventMapField(s, "eLowDe", "1");
    commitEventMapField(s, "eHighDe", "5");
    EXPECT_FALSE(refreshEventMap(s, t));
    EXPECT_EQ(s.process.eHighDe, 5);
    EXPECT_EQ(levelAt(30, 25), 64);  // 255 / 4 = 63.75
    // A count of 1 lies on the fixed lower limit, and the bin is hidden instead of getting level
    // 0.
    EXPECT_EQ(levelAt(31, 25), kMapBinHidden);
    // Released: 0 and the remembered count.
    setEventMapChoice(s, "cbFixDeScale", false);
    // The fields change on release, before any refresh, which works because the largest count, 2,
    // was kept while the field showed 5.
    EXPECT_EQ(s.process.eLowDe, 0);
    EXPECT_EQ(s.process.eHighDe, 2);
    // The minimum count and suppression make the map again.
    commitEventMapField(s, "iMinStatForDev", "2");
    refreshEventMap(s, t);
    EXPECT_EQ(levelAt(31, 25), kMapBinHidden);
    setEventMapChoice(s, "cbSuppressRed", true);
    EXPECT_FALSE(s.process.map.valid);
    refreshEventMap(s, t);
    // This bin was at the top of the scale, 2 of 2, the end that suppression hides.
    EXPECT_EQ(levelAt(30, 25), kMapBinHidden);
}

TEST_F(MapState, EnergyAndChiSquareMapsWriteTheLimitsTheyFound) {
    auto& e = s.settings.exp;
    ASSERT_FALSE(setEventMapMode(s, kMapEnergy, true).showLrfTab);
    EXPECT_TRUE(s.process.cbPlotEnergy);
    EXPECT_FALSE(s.process.cbPlotReconstruction);
    EXPECT_TRUE(refreshEventMap(s, t));
    EXPECT_EQ(e.eLowEnergy.text, "1");  // the mean of 0.9 and 1.1
    EXPECT_EQ(e.eHighEnergy.text, "1.3");
    EXPECT_FALSE(e.cbFixEnScale);
    // The bin on the lower limit is shown here at level 0, whereas the fixed count scale hid such
    // a bin.
    EXPECT_EQ(levelAt(30, 25), 0);
    EXPECT_EQ(levelAt(31, 25), 255);

    setEventMapMode(s, kMapChiSquare, true);
    EXPECT_EQ(s.process.EventMapMode, kMapChiSquare);
    refreshEventMap(s, t);
    EXPECT_EQ(e.eLowError.text, "0.5");
    EXPECT_EQ(e.eHighError.text, "3");
    // The centre bin averages (2.0 + 4.0) / 2 = 3, the upper limit; the next bin holds 0.5.
    EXPECT_EQ(levelAt(30, 25), 255);

    // The sum map shows its scale but leaves the sum fields to the sum distribution.
    setEventMapMode(s, kMapSum, true);
    EXPECT_FALSE(refreshEventMap(s, t));
    EXPECT_EQ(e.eHighSumHits.text, "1e10");
    // The bins average 50 and (100 + 300) / 2 = 200. These limits stay in the map, which is why
    // the refresh above reports no written field.
    EXPECT_DOUBLE_EQ(s.process.map.low, 50.0);
    EXPECT_DOUBLE_EQ(s.process.map.high, 200.0);

    // Unchecking the map shown shows none; unchecking another box changes nothing.
    setEventMapMode(s, kMapPositions, false);
    EXPECT_EQ(s.process.EventMapMode, kMapSum);
    setEventMapMode(s, kMapSum, false);
    EXPECT_EQ(s.process.EventMapMode, kMapNone);
    EXPECT_FALSE(s.process.cbPlotPMTSumGis);
    EXPECT_FALSE(eventMapDue(s));
}

// Without a ready LRF the energy and chi-square requests are refused as a whole: their boxes stay
// unchecked, the former map stays chosen, and the outcome asks for the LRF tab. The sum map has no
// such condition.
TEST_F(MapState, EnergyAndChiSquareNeedTheLrf) {
    s.expView.lRespready = "No";
    for (int mode : {kMapEnergy, kMapChiSquare}) {
        host.messages.clear();
        const MapCommandOutcome o = setEventMapMode(s, mode, true);
        EXPECT_EQ(host.lastMessage(), kMapNeedsZeroIterationLrf);
        EXPECT_TRUE(o.showLrfTab);
        EXPECT_FALSE(s.process.cbPlotEnergy || s.process.cbPlotIterError);
        EXPECT_EQ(s.process.EventMapMode, kMapPositions);
    }
    EXPECT_FALSE(setEventMapMode(s, kMapSum, true).showLrfTab);
    EXPECT_EQ(s.process.EventMapMode, kMapSum);
    for (OverallValue v : {OverallValue::Energy, OverallValue::ChiSquare}) {
        host.messages.clear();
        EXPECT_TRUE(ShowOverallDistribution(s, v).showLrfTab);
        EXPECT_EQ(host.lastMessage(), kMapNeedsZeroIterationLrf);
    }
    EXPECT_EQ(plotter.draws, 0);
    // The neutron-mask page's spectrum asks for no LRF.
    EXPECT_TRUE(ShowEnergySpectrum(s));
    // The empty kind tells this spectrum from the EnergyTotal distribution, though both have the
    // caption Energy.
    EXPECT_EQ(plotter.kind, "");
    EXPECT_EQ(plotter.xCaption, "Energy");
}

// The x range comes from the smallest and largest value in the event list.
TEST_F(MapState, OverallDistributionsOnTheGraphWindow) {
    ASSERT_FALSE(ShowOverallDistribution(s, OverallValue::Energy).showLrfTab);
    EXPECT_EQ(plotter.kind, "EnergyTotal");
    EXPECT_EQ(plotter.n, 180);
    EXPECT_DOUBLE_EQ(plotter.xmin, 0.9);
    EXPECT_DOUBLE_EQ(plotter.xmax, 1.3);
    EXPECT_DOUBLE_EQ(plotter.ymin, 0.0);
    // The three energies all fall in different channels, so the highest count is 1.
    EXPECT_DOUBLE_EQ(plotter.ymax, 1.0);
    EXPECT_EQ(plotter.xCaption, "Energy");
    EXPECT_EQ(plotter.yCaption, "Counts");
    EXPECT_EQ(plotter.shows, 1);
    ShowOverallDistribution(s, OverallValue::ChiSquare);
    EXPECT_EQ(plotter.kind, "ErrorTotal");
    EXPECT_EQ(plotter.xCaption, "Chi-square");
    EXPECT_DOUBLE_EQ(plotter.xmin, 0.5);
    EXPECT_DOUBLE_EQ(plotter.xmax, 4.0);
    // Fixing the energy scale draws its distribution too.
    s.graph.GraphKind.clear();
    setEventMapChoice(s, "cbFixEnScale", true);
    EXPECT_EQ(plotter.kind, "EnergyTotal");
    EXPECT_EQ(plotter.draws, 3);
    // Without a list there is nothing to plot.
    s.events.created = false;
    // The LRF is still ready here; a missing event list leads to the same request for the LRF tab.
    EXPECT_TRUE(ShowOverallDistribution(s, OverallValue::Energy).showLrfTab);
    EXPECT_FALSE(ShowEnergySpectrum(s));
}

TEST_F(MapState, ResetAndBinSize) {
    refreshEventMap(s, t);
    ResetProcessedData(s);
    EXPECT_FALSE(s.process.map.valid);
    EXPECT_FALSE(eventMapDue(s));
    // 10-pixel bins at 2 pixels per mm are 5 mm; at zoom 25 (5 pixels per mm) 2 mm.
    EXPECT_EQ(eventMapBinSize(s), 5000);
    s.detView.seMagni = 25;
    // The size is in microns. A bin keeps its 10 pixels, so zooming in makes it cover less of the
    // detector.
    EXPECT_EQ(eventMapBinSize(s), 2000);
    EXPECT_STREQ(minCountUnit(1), "event");
    EXPECT_STREQ(minCountUnit(2), "events");
}

}  // namespace
}  // namespace zarp
