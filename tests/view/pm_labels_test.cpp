// The numbers written under the PM centres on the single-point page.

#include "view/pm_labels.h"

#include <gtest/gtest.h>

#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "support/test_host.h"

namespace zarp {
namespace {

struct LabelWorld {
    TestHost host;
    RunState s{host};
    LabelWorld() {
        ApplyArrangement(s);  // "4 PMTs"
        updateArrayForRedraw(s);
    }
    std::vector<std::string> textsOf(PmLabelKind kind) const {
        std::vector<std::string> t;
        for (const PmLabel& l : singlePointPmLabels(s))
            if (l.kind == kind) t.push_back(std::to_string(l.pm) + ":" + l.text);
        return t;
    }
};

// Without the spectrum the amplitudes stay 0: the simulated photoelectrons are the counts.
TEST(PmLabels, SimulatedPhotoelectronsAreTheCounts) {
    LabelWorld w;
    w.s.settings.sim.cbActualHits = true;
    for (int k = 1; k <= 4; ++k) w.s.signals.Pe[k] = 10 * k, w.s.signals.Amplitude[k] = 0.0;
    EXPECT_TRUE(w.textsOf(PmLabelKind::SimulatedPe).empty());  // nothing simulated yet
    w.s.flags.SingleResultShown = true;
    EXPECT_EQ(w.textsOf(PmLabelKind::SimulatedPe),
              (std::vector<std::string>{"1:10", "2:20", "3:30", "4:40"}));
    // After a repeated run the counts are the run's averages, shown the same way.
    w.s.flags.SingleResultShown = false;
    w.s.flags.RepeatResultShown = true;
    w.s.signals.Pe[2] = 7;
    EXPECT_EQ(w.textsOf(PmLabelKind::SimulatedPe)[1], "2:7");
}

// The expected photoelectrons are a property of the set-up, shown whenever asked for; the PMs that
// are not read out get none.
TEST(PmLabels, ExpectedPhotoelectronsNeedNoResult) {
    LabelWorld w;
    w.s.settings.sim.cbCompareAnalytic = true;
    for (int k = 1; k <= 4; ++k) w.s.pm.ExpectedPe[k] = 100 + k;
    w.s.pm.Active[3] = false;
    EXPECT_EQ(w.textsOf(PmLabelKind::Expected), (std::vector<std::string>{"1:101", "2:102", "4:104"}));
    EXPECT_TRUE(w.textsOf(PmLabelKind::Hits).empty());
    // Each PM's labels come in the order they are stacked: expected, hits, simulated photoelectrons.
    w.s.settings.sim.cbShowPMThits = w.s.settings.sim.cbActualHits = true;
    w.s.flags.SingleResultShown = true;
    const std::vector<PmLabel> l = singlePointPmLabels(w.s);
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0].kind, PmLabelKind::Expected);
    EXPECT_EQ(l[1].kind, PmLabelKind::Hits);
    EXPECT_EQ(l[2].kind, PmLabelKind::SimulatedPe);
    EXPECT_EQ(l[2].pm, 1);
}

}  // namespace
}  // namespace zarp
