#include "ui/event_map_group.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "program_fixture.h"
#include "support/recording_bus.h"
#include "support/recording_plotter.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/experimental_page.h"
#include "ui/process_tab.h"
#include "ui/tf1.h"
#include "ui/tlsform.h"

namespace zarp {
namespace {

// The tab alone on a state in experimental-data mode with four PMs and three processed events.
struct MapControlsTest : ::testing::Test {
    TempDir dir;
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    RecordingPlotter plotter;
    std::vector<QString> selected;

    void SetUp() override {
        s.ProgramDir = dir.str();
        s.pm.Count = 4;
        const double c[4][2] = {{-19500, -19500}, {19500, -19500}, {-19500, 19500}, {19500, 19500}};
        for (int i = 1; i <= 4; ++i) {
            s.pm.X[i] = c[i - 1][0];
            s.pm.Y[i] = c[i - 1][1];
            s.pm.Active[i] = true;
        }
        s.flags.SimulationMode = false;
        dir.write("ev.dat", "PM1 PM2 PM3 PM4\r\n100 0 0 0\r\n10 10 10 10\r\n0 0 0 100\r\n");
        s.eventSet.FileName = (dir.path() / "ev.dat").string();
        s.eventSet.HeaderLines = 1;
        s.eventSet.EventCount = 3;
        s.eventSet.MaxSignal = 100;
        s.graph.plotter = &plotter;
        plotter.graph = &s.graph;
    }
    template <class W>
    W* find(QWidget& w, const char* name) {
        W* c = w.findChild<W*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Types into a field as the user does and leaves it with Enter.
    void type(NumericEdit* e, const QString& text) {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
};

TEST_F(MapControlsTest, TheGroupFollowsTheRunAndTheMapBoxes) {
    ProcessTab tab(s, bus);
    tab.selectTab = [this](const QString& c) { selected.push_back(c); };
    auto* vis = find<QGroupBox>(tab, "gbVisualization");
    EXPECT_EQ(vis->title(), "Visualization ");
    EXPECT_FALSE(vis->isEnabled());
    auto* positions = find<QCheckBox>(tab, "cbPlotReconstruction");
    auto* energy = find<QCheckBox>(tab, "cbPlotEnergy");
    auto* sum = find<QCheckBox>(tab, "cbPlotPMTSumGis");
    EXPECT_EQ(find<QCheckBox>(tab, "cbPlotIterError")->text(), "Plot reuced Chi-square of events");
    EXPECT_FALSE(positions->isChecked());

    // A run shows the positions.
    tab.bProcessIterationData()->click();
    ASSERT_EQ(s.events.records.size(), 3u);
    EXPECT_TRUE(vis->isEnabled());
    EXPECT_TRUE(positions->isChecked());
    EXPECT_EQ(s.process.EventMapMode, kMapPositions);

    // Energy without an LRF: the message, the LRF tab, the box cleared.
    energy->setChecked(true);
    EXPECT_EQ(host.lastMessage(), kMapNeedsZeroIterationLrf);
    EXPECT_EQ(selected, std::vector<QString>{"    LRF    "});
    EXPECT_FALSE(energy->isChecked());
    EXPECT_TRUE(positions->isChecked());
    // The sum map replaces the positions; unchecking it shows none.
    sum->setChecked(true);
    EXPECT_FALSE(positions->isChecked());
    EXPECT_EQ(s.process.EventMapMode, kMapSum);
    EXPECT_GT(bus.count(Change::DetectorView), 0);
    sum->setChecked(false);
    EXPECT_EQ(s.process.EventMapMode, kMapNone);

    // The overall distributions need the LRF too.
    host.messages.clear();
    find<QPushButton>(tab, "bOveralEnergy")->click();
    EXPECT_EQ(host.lastMessage(), kMapNeedsZeroIterationLrf);
    s.expView.lRespready = "Yes";
    find<QPushButton>(tab, "bOverallError")->click();
    EXPECT_EQ(plotter.kind, "ErrorTotal");
    EXPECT_EQ(plotter.n, 180);
}

TEST_F(MapControlsTest, FieldsTypedAndLeft) {
    ProcessTab tab(s, bus);
    tab.show();
    tab.bProcessIterationData()->click();
    auto* low = find<NumericEdit>(tab, "eLowEnergy");
    auto* fix = find<QCheckBox>(tab, "cbFixEnScale");
    EXPECT_EQ(low->text(), "0.8");
    EXPECT_FALSE(fix->isChecked());
    // Typing fixes the scale and applies the number at once.
    low->setFocus();
    low->selectAll();
    QTest::keyClicks(low, "0.7");
    EXPECT_TRUE(fix->isChecked());
    EXPECT_TRUE(s.settings.exp.cbFixEnScale);
    EXPECT_DOUBLE_EQ(s.settings.exp.eLowEnergy.value, 0.7);
    QTest::keyClick(low, Qt::Key_Return);
    EXPECT_TRUE(host.messages.empty());
    // Left with no number: the message and the stated value.
    type(find<NumericEdit>(tab, "eHighError"), "1e");
    EXPECT_EQ(host.lastMessage(), "Ivalid input in error scale upper limit!");
    EXPECT_EQ(find<NumericEdit>(tab, "eHighError")->text(), "1");
    EXPECT_TRUE(find<QCheckBox>(tab, "cbFixErrScale")->isChecked());

    // The minimum count's unit, and the bin size in micrometres at the view's 2 pixels per mm.
    auto* unit = find<QLabel>(tab, "lMinStatUnit");
    EXPECT_EQ(unit->text(), "event");
    type(find<NumericEdit>(tab, "iMinStatForDev"), "3");
    EXPECT_EQ(s.process.iMinStatForDev, 3);
    EXPECT_EQ(unit->text(), "events");
    type(find<NumericEdit>(tab, "seaBin"), "4");
    EXPECT_EQ(s.detView.iScreenBins, 4);
    EXPECT_EQ(find<QLineEdit>(tab, "eBinSize")->text(), "2000");
    EXPECT_TRUE(find<QLineEdit>(tab, "eBinSize")->isReadOnly());

    // Releasing the count scale restores 0 and the largest count the map found.
    s.process.largestMapCount = 7;
    auto* fixDe = find<QCheckBox>(tab, "cbFixDeScale");
    fixDe->setChecked(true);
    fixDe->setChecked(false);
    EXPECT_EQ(find<NumericEdit>(tab, "eLowDe")->text(), "0");
    EXPECT_EQ(find<NumericEdit>(tab, "eHighDe")->text(), "7");
    find<QCheckBox>(tab, "cbSuppressBlue")->setChecked(true);
    EXPECT_TRUE(s.process.cbSuppressBlue);
}

// The whole program: events processed on the experimental page are mapped on the detector view, and
// the page's gauge moves while a run lets the window work.
struct GaugeHost : TestHost {
    QProgressBar* gauge = nullptr;
    std::vector<int> seen;
    void processEvents() override {
        TestHost::processEvents();
        if (!gauge) return;
        QTest::qWait(120);  // the page's gauge follows the run on a 100 ms timer
        seen.push_back(gauge->value());
    }
};

TEST(EventMapProgram, ProcessedEventsAreMappedAndTheGaugeMoves) {
    TempDir dir;
    GaugeHost host;
    Program program(host, dir.str());
    ASSERT_TRUE(program.start());
    Tf1* f1 = program.mainWindow();
    f1->pcMain()->setCurrentIndex(2);
    dir.write("Data/pos.dat", "-15000 -15000\r\n15000 -15000\r\n-15000 15000\r\n15000 15000\r\n");
    host.dialogAnswers.push_back((dir.path() / "Data" / "pos.dat").string());
    f1->findChild<QPushButton*>("bloadPMTplacement")->click();
    // 260 events, most of them at one point, some at another.
    std::string t = "header\r\n";
    for (int k = 0; k < 260; ++k) t += k % 4 == 0 ? "10 1 1 1\r\n" : "1 2 3 4\r\n";
    dir.write("Data/ev.dat", t);
    host.dialogAnswers.push_back((dir.path() / "Data" / "ev.dat").string());
    f1->findChild<QPushButton*>("bLoadExpData")->click();
    ASSERT_TRUE(program.state().eventSet.EventCount == 260) << host.lastMessage();

    auto* gauge = f1->findChild<QProgressBar*>("pbEvents");
    ASSERT_NE(gauge, nullptr);
    host.gauge = gauge;
    f1->experimentalPage()->processTab()->bProcessIterationData()->click();
    host.gauge = nullptr;
    RunState& s = program.state();
    ASSERT_EQ(s.events.records.size(), 260u);
    // Checks before events 50, 100, ... 250: the gauge shows the share done at each.
    ASSERT_EQ(host.seen.size(), 5u);
    EXPECT_EQ(host.seen[0], 19);  // before event 50: 49 * 100 / 260, rounded
    EXPECT_EQ(host.seen[1], 38);
    EXPECT_EQ(host.seen[4], 96);
    QTest::qWait(150);
    EXPECT_EQ(gauge->value(), 0);

    // The detector view made the positions map of what it shows: 195 events in one bin, 65 in another.
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.process.map.valid);
    EXPECT_EQ(s.process.map.largestCount, 195);
    EXPECT_EQ(s.process.eHighDe, 195);
    int drawn = 0;
    for (int16_t v : s.process.map.levels) drawn += v != kMapBinHidden;
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(f1->findChild<NumericEdit*>("eHighDe")->text(), "195");
}

}  // namespace
}  // namespace zarp
