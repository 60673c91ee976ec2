// The filter controls of the experimental-data page, each widget on its own (offscreen).

#include "ui/filter_controls.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QTest>

#include "support/recording_bus.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Gives the widgets a state and a bus without a program around them; the bus keeps what they
// announce for the tests to inspect. The host is declared before the state because the state is
// constructed from it and must be destroyed first.
class FilterControlsTest : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingBus bus;

    // Commits a value without focus or key presses. Setting the text alone is not a commit, so the
    // signal is emitted by hand, and its handlers have run by the time the call returns.
    static void type(NumericEdit* e, const QString& text) {
        e->setText(text);
        Q_EMIT e->commitRequested(e);
    }
};

TEST_F(FilterControlsTest, SpatialTabShowsItsControlsAndDefaults) {
    SpatialFiltersTab tab(s, bus);
    QStringList boxes;
    for (QGroupBox* g : tab.findChildren<QGroupBox*>()) boxes << g->title();
    EXPECT_TRUE(boxes.contains("First filter (after CoG reconstruction)"));
    EXPECT_TRUE(boxes.contains("Second filter (after ML/LS reconstruction)"));
    for (const char* name : {"cbAfterCoGfilter", "cbAfterMLfilter", "cbAfterCoGSquare", "cbAfterMLSquare",
                             "cbAfterCoGPolygon", "cbAfterMLPolygon"})
        EXPECT_NE(tab.findChild<QCheckBox*>(name), nullptr) << name;
    EXPECT_NE(tab.findChild<QRadioButton*>("rbAfterCoGRound"), nullptr);
    EXPECT_NE(tab.findChild<QRadioButton*>("rbAfterMLRound"), nullptr);
    for (const char* name :
         {"sbDefineCSforCoG", "sbDefineCSforML", "sbDefinePolyForCoG", "sbDefinePolyForML"})
        EXPECT_EQ(tab.findChild<QToolButton*>(name)->text(), "Define") << name;
    // Captions repeat between the two filters, so the buttons are looked up by object name.
    struct B {
        const char* name;
        const char* caption;
    } const buttons[] = {{"bSaveFilters", "Save filters"},
                         {"bLoadFilters", "Load filters"},
                         {"bShowTableCoG", "Show nodes"},
                         {"Button21", "Show nodes"},
                         {"bClearCoG", "Clear"},
                         {"bClearML", "Clear"},
                         {"Button22", "Done"},
                         {"Button23", "Done"}};
    for (const B& b : buttons) EXPECT_EQ(tab.findChild<QPushButton*>(b.name)->text(), b.caption) << b.name;
    // The bool argument picks the filter: true is the first one, after CoG, and false the second,
    // after ML/LS.
    EXPECT_FALSE(tab.activate(true)->isChecked());
    EXPECT_TRUE(tab.square(true)->isChecked());
    EXPECT_TRUE(tab.square(false)->isChecked());
    EXPECT_FALSE(tab.round(true)->isChecked());
    EXPECT_EQ(tab.edit("iSpFilterCoG")->text(), "20000");
    EXPECT_EQ(tab.edit("iSpFilterML")->text(), "20000");
}

// Round, square and polygon act as one choice per filter. The test goes from square to round to
// polygon and checks that the previous shape is cleared, then what becomes of an active filter
// whose new shape has no nodes.
TEST_F(FilterControlsTest, ShapesExcludeEachOtherAndAPolygonNeedsNodes) {
    SpatialFiltersTab tab(s, bus);
    QTest::mouseClick(tab.round(true), Qt::LeftButton);
    EXPECT_TRUE(tab.round(true)->isChecked());
    EXPECT_FALSE(tab.square(true)->isChecked());
    // The round button stays checked when clicked again.
    QTest::mouseClick(tab.round(true), Qt::LeftButton);
    EXPECT_TRUE(tab.round(true)->isChecked());
    EXPECT_TRUE(s.settings.filters.first.Round);

    QTest::mouseClick(tab.activate(true), Qt::LeftButton);
    EXPECT_TRUE(s.settings.filters.first.Activate);
    // Switching a spatial filter on affects events already processed, so the newest notification
    // must carry ProcessedData.
    EXPECT_TRUE(bus.notified.back().has(Change::ProcessedData));
    // A polygon without nodes switches the acting filter off, with the red flash.
    QTest::mouseClick(tab.polygon(true), Qt::LeftButton);
    EXPECT_FALSE(tab.round(true)->isChecked());
    EXPECT_FALSE(tab.activate(true)->isChecked());
    // Only a non-empty style is required, so the exact look of the flash can change without
    // breaking the test.
    EXPECT_NE(tab.activate(true)->styleSheet(), "");
    QTest::qWait(150);
    EXPECT_EQ(tab.activate(true)->styleSheet(), "");
    // "Done" on it: the message, and the box stays clear.
    QTest::mouseClick(tab.button("Button22"), Qt::LeftButton);
    EXPECT_EQ(host.lastMessage(), "Polygon is not properly defined!");
    EXPECT_FALSE(tab.activate(true)->isChecked());
}

TEST_F(FilterControlsTest, DefineButtonsChooseTheViewModeAndOneIsDown) {
    SpatialFiltersTab tab(s, bus);
    // Square is the default shape, so it is cleared in the state and shown by refresh() to leave
    // the second filter without a shape before its centre is defined.
    s.settings.filters.second.Square = false;
    tab.refresh();
    QTest::mouseClick(tab.defineButton(FilterDefine::CentreML), Qt::LeftButton);
    EXPECT_EQ(s.detView.mode, ViewMode::SpatialFilter);
    EXPECT_TRUE(tab.round(false)->isChecked());  // neither round nor square: round
    EXPECT_TRUE(tab.defineButton(FilterDefine::CentreML)->isChecked());
    QTest::mouseClick(tab.defineButton(FilterDefine::PolygonCoG), Qt::LeftButton);
    EXPECT_FALSE(tab.defineButton(FilterDefine::CentreML)->isChecked());
    // Defining a polygon also selects it as the shape of that filter, here the first one.
    EXPECT_TRUE(tab.polygon(true)->isChecked());
    EXPECT_EQ(s.settings.filters.defining, FilterDefine::PolygonCoG);
    // A second click on the button that is down releases it and ends the defining. An exclusive Qt
    // button group would not allow this, as it keeps one button checked.
    QTest::mouseClick(tab.defineButton(FilterDefine::PolygonCoG), Qt::LeftButton);
    EXPECT_EQ(s.settings.filters.defining, FilterDefine::None);
    QTest::mouseClick(tab.button("bShowTableCoG"), Qt::LeftButton);
    ASSERT_FALSE(bus.shown.empty());
    EXPECT_EQ(bus.shown.back().first, WindowKey::TTableF);
}

TEST_F(FilterControlsTest, SizeFieldsAndTheFiltersFile) {
    TempDir dir;
    s.ProgramDir = dir.str();
    SpatialFiltersTab tab(s, bus);
    // A size with a fraction is refused, not rounded: 1.5 gives the message and the default 20000.
    type(tab.edit("iSpFilterCoG"), "1.5");
    EXPECT_EQ(host.lastMessage(), "Invalid size. Setting to 20000");
    EXPECT_EQ(tab.edit("iSpFilterCoG")->text(), "20000");
    type(tab.edit("iSpFilterML"), "35000");
    EXPECT_EQ(s.settings.filters.second.Size.value, 35000);

    const std::string path = (dir.path() / "f.dat").string();
    host.dialogAnswers.push_back(path);
    QTest::mouseClick(tab.button("bSaveFilters"), Qt::LeftButton);
    // The size is changed after saving, so the 35000 expected below can only come from the file.
    type(tab.edit("iSpFilterML"), "100");
    host.dialogAnswers.push_back(path);
    QTest::mouseClick(tab.button("bLoadFilters"), Qt::LeftButton);
    EXPECT_EQ(tab.edit("iSpFilterML")->text(), "35000");
    // Index 1 is the second dialog; saving opened the one at index 0.
    EXPECT_EQ(host.dialogs.at(1).title, "Load filters");
}

TEST_F(FilterControlsTest, ShowingTheTabDrawsBothFilters) {
    SpatialFiltersTab tab(s, bus);
    // The flag follows the tab's visibility: showing sets it and hiding must clear it again.
    tab.show();
    EXPECT_TRUE(s.detView.mainOnFilters);
    tab.hide();
    EXPECT_FALSE(s.detView.mainOnFilters);
}

// Both windows have a lower and an upper limit and a button that copies the fixed scale, but their
// check boxes differ: the energy box announces changed processed data at once, the chi-square box
// does not.
TEST_F(FilterControlsTest, EnergyAndChiSquareWindows) {
    EnergyFilterGroup energy(s, bus);
    ChiSquareFilterTab chi(s, bus);
    EXPECT_EQ(energy.cbEnergyFilter()->text(), "Allow energy from ");
    EXPECT_EQ(energy.edit("eMinEnergy")->text(), "0.8");
    EXPECT_EQ(energy.edit("emaxEnergy")->text(), "1.2");
    EXPECT_EQ(energy.button("bSetAsFixed")->text(), "Copy \"fixed scale\" range");
    EXPECT_EQ(chi.cbActivateErrorFilter()->text(), "Filter events by reduced chi-square ");
    EXPECT_EQ(chi.edit("eMinErrorFilter")->text(), "0.1");
    EXPECT_EQ(chi.edit("eMaxErrorFilter")->text(), "10");
    EXPECT_EQ(chi.button("Button20")->text(), "Copy \"Fixed scale\" range");

    QTest::mouseClick(energy.cbEnergyFilter(), Qt::LeftButton);
    EXPECT_TRUE(s.settings.filters.cbEnergyFilter);
    EXPECT_TRUE(bus.notified.back().has(Change::ProcessedData));
    type(energy.edit("emaxEnergy"), "-1");
    EXPECT_EQ(host.lastMessage(), "Energy cannot be negative. Resetting to 1.2");
    EXPECT_EQ(energy.edit("emaxEnergy")->text(), "1.2");

    // The lower limit of the fixed scale is put straight into the state; the button must carry 0.7
    // over in place of the default 0.8.
    s.settings.exp.eLowEnergy = {"0.7", 0.7};
    QTest::mouseClick(energy.button("bSetAsFixed"), Qt::LeftButton);
    EXPECT_EQ(energy.edit("eMinEnergy")->text(), "0.7");

    // The chi-square box acts from the next processing on.
    QTest::mouseClick(chi.cbActivateErrorFilter(), Qt::LeftButton);
    EXPECT_TRUE(s.settings.filters.cbActivateErrorFilter);
    // Looks at the newest notification only, since earlier ones from the energy group did carry
    // ProcessedData.
    EXPECT_FALSE(bus.notified.back().has(Change::ProcessedData));
    s.settings.exp.eHighError = {"4", 4};
    QTest::mouseClick(chi.button("Button20"), Qt::LeftButton);
    EXPECT_EQ(chi.edit("eMaxErrorFilter")->text(), "4");
    // Copying the range does announce changed processed data, unlike the click on the box above.
    EXPECT_TRUE(bus.notified.back().has(Change::ProcessedData));
}

}  // namespace
}  // namespace zarp
