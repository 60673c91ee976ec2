// The detector view's field table: each field gives what the view's own checks give, the zoom keeps
// the view on the same detector point, and a new bin threshold rebuilds the counts.

#include "session/detector_view_fields.h"

#include <gtest/gtest.h>

#include "support/test_host.h"
#include "view/detector_view_geometry.h"
#include "view/detector_view_tools.h"

namespace zarp {
namespace {

class DetectorViewFields : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
};

TEST_F(DetectorViewFields, EachFieldGivesWhatItsCheckGives) {
    // The one list serves three fields with different ranges, so a text good for one may be
    // refused or corrected by another. The expected results come from the validators, not from
    // numbers repeated here.
    const char* typed[] = {"abc", "", "0", "-5", "1", "17", "999", "1000", "5000", "20000", "2.5", "1e3"};
    for (const char* t : typed) {
        SCOPED_TRACE(t);
        // A new state for each text, so that no result leans on the entry before it.
        RunState fresh{host};
        const MagniInput m = validateMagni(t);
        CommitOutcome o = commitDetectorViewField(fresh, "seMagni", t);
        EXPECT_EQ(fresh.detView.seMagni, m.value);
        EXPECT_EQ(o.text, m.text);
        EXPECT_EQ(o.message, "");

        const IntInput b = validateScreenBins(t);
        o = commitDetectorViewField(fresh, "iScreenBins", t);
        EXPECT_EQ(fresh.detView.iScreenBins, b.value);
        EXPECT_EQ(o.text, b.text);
        EXPECT_EQ(o.message, b.message);

        const IntInput d = validateDistributionBins(t);
        o = commitDetectorViewField(fresh, "iBins", t);
        EXPECT_EQ(fresh.detView.iBins, d.value);
        EXPECT_EQ(o.text, d.text);
        EXPECT_EQ(o.message, d.message);
    }
    const char* angles[] = {"q", "", "0", "45", "-179.9", "180", "-180", "370.25", "-725", "1e3", "12.345"};
    for (const char* t : angles) {
        SCOPED_TRACE(t);
        RunState fresh{host};
        // A starting angle of 33, so that a commit which left the angle alone would be noticed.
        fresh.detView.iAngle = 33.0;
        const AngleInput a = validateAngle(t);
        const CommitOutcome o = commitDetectorViewField(fresh, "iAngle", t);
        EXPECT_EQ(fresh.detView.iAngle, a.value);
        // The angle's text is kept beside its number, and both have to follow the entry.
        EXPECT_EQ(fresh.detView.iAngleText, a.text);
        EXPECT_EQ(o.text, a.text);
        EXPECT_EQ(o.message, a.message);
    }
}

TEST_F(DetectorViewFields, ZoomKeepsTheSameDetectorPointInTheCentre) {
    s.detView.seMagni = 10;
    s.detView.panX = 40;
    s.detView.panY = -21;
    s.detView.screenBinsStale = false;
    commitDetectorViewField(s, "seMagni", "25");
    EXPECT_EQ(s.detView.seMagni, 25);
    // The pan is in screen units and grows with the zoom: 40 * 25 / 10 = 100.
    EXPECT_EQ(s.detView.panX, 100);
    EXPECT_EQ(s.detView.panY, -52);  // -52.5 to even
    // Counts made at the old zoom no longer fit the screen bins.
    EXPECT_TRUE(s.detView.screenBinsStale);
    // Text that is no zoom goes back to 10, and the pan with it.
    commitDetectorViewField(s, "seMagni", "x");
    EXPECT_EQ(s.detView.seMagni, 10);
    // 100 * 10 / 25 = 40, the pan of the start.
    EXPECT_EQ(s.detView.panX, 40);
    EXPECT_EQ(detectorViewFieldText(s, "seMagni"), "10");
}

TEST_F(DetectorViewFields, ANewThresholdRebuildsTheBinCountsAndKeepsTheResults) {
    // Cleared first, so the flag checked below can come only from this commit.
    s.detView.screenBinsStale = false;
    s.flags.SingleResultShown = true;
    const CommitOutcome o = commitDetectorViewField(s, "iScreenBins", "4");
    EXPECT_TRUE(s.detView.screenBinsStale);
    EXPECT_FALSE(o.changes.has(Change::Results));
    EXPECT_TRUE(s.flags.SingleResultShown);
    // A name outside the table changes nothing known and is reported as such.
    EXPECT_FALSE(commitDetectorViewField(s, "iZoom", "4").known);
    // The four are seMagni, iScreenBins, iBins and iAngle.
    EXPECT_EQ(detectorViewFields().size(), 4u);
}

}  // namespace
}  // namespace zarp
