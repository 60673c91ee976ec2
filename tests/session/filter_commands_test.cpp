/*
 * Checks the commands behind the spatial, energy and error filters of the reconstructed events.
 * Field commits, clicks and view pointer events are sent to a RunState, and the tests then read
 * its filter settings, the reported changes and the messages caught by the test host. The define
 * and done commands follow a sequence: the detector view must be in its filter mode before pointer
 * events become polygon nodes. The last tests send the filters through a file and back, then look
 * at the layers the view is given to draw.
 */
#include "session/filter_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "session/filter_fields.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// The host is declared before the state because members are built in that order and RunState is
// constructed with it.
class FilterSession : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    FilterSettings& f() { return s.settings.filters; }
};

// Every field of the three tabs: the text it shows afterwards, the message, and whether the processed
// events are stale, with its filter off and on.
TEST_F(FilterSession, FieldRules) {
    // The message is empty when the typed text is taken or silently limited. staleWhenOn tells
    // whether the commit must report ProcessedData once the filter acts.
    struct Case {
        const char* field;
        const char* typed;
        const char* text;
        const char* message;
        bool staleWhenOn;
    };
    // Text that does not parse falls back to the default and leaves the events valid. A number out
    // of range takes another way: a size is limited without a message, so 20000000 becomes
    // 10000000, while a negative energy is reset with a message and still makes the events stale.
    const Case cases[] = {
        {"iSpFilterCoG", "15000", "15000", "", true},
        {"iSpFilterCoG", "abc", "20000", "Invalid size. Setting to 20000", false},
        {"iSpFilterCoG", "1.5", "20000", "Invalid size. Setting to 20000", false},
        {"iSpFilterCoG", "20000000", "10000000", "", true},
        {"iSpFilterCoG", "-3", "0", "", true},
        {"iSpFilterML", "2000000", "1000000", "", true},
        {"iSpFilterML", "", "20000", "Invalid size. Setting to 20000", false},
        {"eMinEnergy", "0.7", "0.7", "", true},
        {"eMinEnergy", "x", "0.8", "Ivalid value in minimum of allowed energy. Resetting to 0.8", false},
        {"eMinEnergy", "-0.1", "0.8", "Energy cannot be negative. Resetting to 0.8", true},
        {"emaxEnergy", "1.5", "1.5", "", true},
        {"emaxEnergy", "1,5", "1.2", "Ivalid value in maximum of allowed energy. Resetting to 1.2", false},
        {"emaxEnergy", "-2", "1.2", "Energy cannot be negative. Resetting to 1.2", true},
        {"eMinErrorFilter", "-1", "-1", "", true},
        {"eMinErrorFilter", "low", "0.1", "Ivalid input in lower chi-2 limit. Resetting to 0.1", false},
        {"eMaxErrorFilter", "20", "20", "", true},
        {"eMaxErrorFilter", "?", "10", "Ivalid input in upper chi-2 limit. Resetting to 10", false},
    };
    // Each row gets a new host and state, so a value left by one row cannot decide the outcome of
    // the next.
    for (bool on : {false, true}) {
        for (const Case& c : cases) {
            TestHost h;
            RunState r{h};
            FilterSettings& fs = r.settings.filters;
            // The four switches go together, so a row needs no note of which filter its field
            // belongs to.
            fs.first.Activate = fs.second.Activate = fs.cbEnergyFilter = fs.cbActivateErrorFilter = on;
            const CommitOutcome o = commitFilterField(r, c.field, c.typed);
            EXPECT_TRUE(o.known);
            EXPECT_EQ(o.text, c.text) << c.field << " " << c.typed;
            EXPECT_EQ(filterFieldText(r, c.field), c.text) << c.field << " " << c.typed;
            EXPECT_EQ(o.message, c.message) << c.field << " " << c.typed;
            // For "15000" the change is expected with the filter on and not with it off; for "abc"
            // it is expected in neither pass.
            EXPECT_EQ(o.changes.has(Change::ProcessedData), on && c.staleWhenOn) << c.field << " " << c.typed;
            // Filters are not simulation settings.
            EXPECT_FALSE(o.changes.has(Change::Results)) << c.field;
        }
    }
    // A field of the main window is not known here, which lets a caller tell a wrong name from a
    // rejected value.
    EXPECT_FALSE(commitFilterField(s, "iNE", "1").known);
}

// The committed text must also reach the number used by the filter test. With 1000 typed, x = 1000
// passes and 1001 fails, so the size limits the coordinate itself and is not the full width of the
// square.
TEST_F(FilterSession, SizeValueFeedsTheTest) {
    f().first.Activate = true;
    commitFilterField(s, "iSpFilterCoG", "1000");
    EXPECT_TRUE(PassesSpatialFilter(f().first, 1000, 0));  // square: the border belongs
    EXPECT_FALSE(PassesSpatialFilter(f().first, 1001, 0));
}

TEST_F(FilterSession, ActivatingAnUndefinedPolygonShowsTheMessage) {
    // The first flag picks the filter, true for the first one and false for the second; the last
    // flag is the new state of the button.
    FilterShapeClick(s, true, FilterShape::Polygon, true);
    const FilterCommandResult r = FilterActivateClick(s, true, true);
    EXPECT_EQ(host.lastMessage(), "Polygon is not properly defined!");
    EXPECT_FALSE(f().first.Activate);
    EXPECT_TRUE(r.changes.has(Change::ProcessedData));  // "Activate" either way
}

TEST_F(FilterSession, DefineAndTheViewsPointer) {
    // Outside the "Spatial filters" mode the view's clicks are not the filters'.
    f().defining = FilterDefine::PolygonCoG;
    // The target polygon is already chosen here, yet the click adds no node because the view's
    // mode decides first.
    FilterViewPointer(s, 10, 10, true);
    EXPECT_EQ(f().first.Nodes.Count, 0);

    // One click does the whole preparation: it switches the view to the filter mode and turns the
    // shape into a polygon.
    FilterDefineClick(s, FilterDefine::PolygonCoG);
    EXPECT_EQ(s.detView.mode, ViewMode::SpatialFilter);
    EXPECT_TRUE(f().first.Polygon);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1000.0, 0.0}, {0.0, 1000.0}}) FilterViewPointer(s, x, y, true);
    EXPECT_EQ(f().first.Nodes.Count, 3);
    // Finishing also activates the filter. Three nodes are enough for that, so no message about an
    // undefined polygon appears.
    FilterCommandResult r = FilterDoneClick(s, true);
    EXPECT_TRUE(f().first.Activate);
    EXPECT_TRUE(r.changes.has(Change::DetectorView));
    EXPECT_TRUE(host.messages.empty());
    // A further node of the acting polygon makes the processed events stale.
    r = FilterViewPointer(s, 500, 2000, true);
    EXPECT_TRUE(r.changes.has(Change::ProcessedData));
}

TEST_F(FilterSession, FiltersFileThroughTheDialogs) {
    TempDir dir;
    s.ProgramDir = dir.str();
    // The nodes are put in before the activation below, which refuses a polygon that is not
    // properly defined.
    f().second.Nodes.Count = 3;
    f().second.Nodes.Nodes[1] = {4000, 0};
    f().second.Nodes.Nodes[2] = {0, 4000};
    FilterShapeClick(s, false, FilterShape::Polygon, true);
    FilterActivateClick(s, false, true);
    // The first filter becomes a circle of 9000 while the second is a polygon, so a mix-up of the
    // two sets in the file would show in the comparison.
    commitFilterField(s, "iSpFilterCoG", "9000");
    FilterShapeClick(s, true, FilterShape::Round, true);
    const std::string path = (dir.path() / "filters.dat").string();
    // The answer has to be queued before the click, since the save dialog is answered from this
    // list.
    host.dialogAnswers.push_back(path);
    ASSERT_TRUE(SaveFiltersClick(s));
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].title, "Save spatial filters");
    EXPECT_EQ(host.dialogs[0].filter, "Data file|*.dat|All files|*.*");
    EXPECT_EQ(host.dialogs[0].defaultExt, "dat");
    EXPECT_EQ(host.dialogs[0].initialDir, dir.str());

    // A second state with its own host starts from the defaults, so the equality below can come
    // from the file alone.
    TestHost h2;
    RunState other{h2};
    h2.dialogAnswers.push_back(path);
    const FilterCommandResult r = LoadFiltersClick(other);
    EXPECT_EQ(h2.dialogs.at(0).title, "Load filters");
    EXPECT_TRUE(h2.messages.empty());
    EXPECT_TRUE(r.changes.has(Change::DetectorView));
    EXPECT_EQ(filtersFileText(other.settings.filters), filtersFileText(f()));

    // A file of another kind: its message and nothing changes.
    dir.write("other.dat", "Some other data\r\n1\r\n");
    // The file text serves as a snapshot of both filters, which makes one comparison cover
    // whatever the file records.
    const std::string before = filtersFileText(other.settings.filters);
    LoadFiltersFile(other, (dir.path() / "other.dat").string());
    EXPECT_EQ(h2.lastMessage(), "Wrong file format!");
    EXPECT_EQ(filtersFileText(other.settings.filters), before);
    // A file that is not there.
    LoadFiltersFile(other, (dir.path() / "missing.dat").string());
    EXPECT_NE(h2.lastMessage().find("I/O error"), std::string::npos);
    // A cut file: the part read stays, the break is reported.
    dir.write("cut.dat", "First filter set:\r\n1\r\nsize:\r\n777\r\n");
    // The heading is accepted, so the values are applied as they are read: the shape from "1",
    // then the size 777. Nothing is rolled back when the text ends, unlike a file with a wrong
    // heading.
    LoadFiltersFile(other, (dir.path() / "cut.dat").string());
    EXPECT_NE(h2.lastMessage().find("Read beyond end of file"), std::string::npos);
    EXPECT_EQ(other.settings.filters.first.Size.text, "777");
    EXPECT_TRUE(other.settings.filters.first.Round);
}

TEST_F(FilterSession, LayersTheViewDraws) {
    EXPECT_TRUE(filterLayers(s).empty());  // nothing acts, the tab is not shown
    // With the filters tab shown, a filter is drawn even when it does not act, and its layer says
    // so through active.
    s.detView.mainOnFilters = true;
    auto layers = filterLayers(s);
    ASSERT_EQ(layers.size(), 2u);  // both filters are square at start
    EXPECT_EQ(layers[0].kind, FilterLayer::Kind::Square);
    EXPECT_FALSE(layers[0].active);
    s.detView.mainOnFilters = false;

    f().second.Activate = true;
    f().second.Round = true;
    // The shape flags are separate fields; written directly, the old one has to be cleared by
    // hand.
    f().second.Square = false;
    layers = filterLayers(s);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_FALSE(layers[0].first);
    EXPECT_EQ(layers[0].kind, FilterLayer::Kind::Circle);
    EXPECT_EQ(layers[0].size, 20000);

    // Defining a polygon brings its filter into the drawing from the first node on. It comes ahead
    // of the circle of the second filter, which gives two layers.
    FilterDefineClick(s, FilterDefine::PolygonCoG);
    FilterViewPointer(s, 100, 200, true);
    layers = filterLayers(s);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].kind, FilterLayer::Kind::Polygon);
    ASSERT_EQ(layers[0].nodes.size(), 1u);
    EXPECT_EQ(layers[0].nodes[0].x, 100);
    EXPECT_EQ(layers[0].nodes[0].y, 200);
}

}  // namespace
}  // namespace zarp
