#include "processing/single_event_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "processing/single_event_flood.h"
#include "session/process_commands.h"

namespace zarp {
namespace {

bool same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

Flood& flood() {
    static Flood f(120);
    return f;
}

// The events data processing keeps, by event number.
std::vector<TOneEvent> processed(RunState& s, int method, int lsEnergy) {
    s.settings.alg.cbxEnergyLS = lsEnergy;
    chooseProcessMethod(s, method);
    s.settings.sim.iNumThreads = 1;
    EXPECT_TRUE(ProcessData(s, true).ran);
    return s.events.records;
}

const TOneEvent* findEvent(const std::vector<TOneEvent>& list, int32_t number) {
    for (const TOneEvent& e : list)
        if (e.Number == number) return &e;
    return nullptr;
}

// Each method of the analysis against a pass of data processing with that method, the filters set so
// that some events fail them: an event is kept by the pass exactly when the analysis has it succeed
// and pass every active filter, and then with the same position, energy and chi-square bit for bit.
TEST(SingleEventAnalysis, EqualsDataProcessingOfTheSameEventForEveryMethod) {
    Flood& f = flood();
    FilterSettings& fs = f.s.settings.filters;
    fs.first.Activate = true;
    fs.first.Square = false;
    fs.first.Round = true;
    fs.first.Size = {"17000", 17000.0};
    fs.second.Activate = true;
    fs.second.Size = {"14000", 14000.0};
    fs.cbActivateErrorFilter = true;
    fs.eMinErrorFilter = {"0", 0.0};
    fs.eMaxErrorFilter = {"3", 3.0};
    const EventFilters filters = prepareEventFilters(fs);
    struct Case {
        const char* name;
        int method, lsEnergy, single;  // single: the analysis' method, -1 for the CoG
    };
    const Case cases[] = {{"CoG", kCenterOfGravity, 0, -1},
                          {"ML", kMaximumLikelihood, 0, kSingleMl},
                          {"LS(ml)", kLeastSquares, 0, kSingleLsMl},
                          {"LS(fit)", kLeastSquares, 1, kSingleLsFit}};
    const std::vector<EventRecord> events = f.records();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TOneEvent> list = processed(f.s, c.method, c.lsEnergy);
        const ProcessSetup setup = processSetupOf(f.s, 1);
        int kept = 0, failedFilters = 0;
        for (const EventRecord& ev : events) {
            const SingleEventResult r = AnalyzeSingleEvent(setup, ev);
            ASSERT_TRUE(r.hasCog);
            double x = r.cogX, y = r.cogY, E = r.cogEnergy, chi2 = r.cogChi2;
            bool ok = r.firstFilter != FilterVerdict::Fail;
            if (c.single >= 0) {
                const SingleMethodResult& m = r.methods[static_cast<size_t>(c.single)];
                ok = ok && m.succeeded() && m.hasChi2 && m.spatial != FilterVerdict::Fail &&
                     m.energy != FilterVerdict::Fail && m.chiSquare != FilterVerdict::Fail;
                x = m.x, y = m.y, E = m.energyFactor, chi2 = m.chi2;
            } else {
                // The pass applies the second filter and the energy window to the CoG as well.
                ok = ok && r.cogHasChi2 && filters.passesSecond(x, y) && filters.passesChiSquare(chi2) &&
                     filters.passesEnergy(E);
            }
            const TOneEvent* e = findEvent(list, ev.Number);
            if (!ok) {
                ++failedFilters;
                // ML grows a zone whose maximum lies on its border in the pass and not here.
                if (c.single != kSingleMl) {
                    EXPECT_EQ(e, nullptr) << "event " << ev.Number;
                }
                continue;
            }
            ASSERT_NE(e, nullptr) << "event " << ev.Number;
            ++kept;
            EXPECT_TRUE(same(e->X, x) && same(e->Y, y)) << "event " << ev.Number;
            EXPECT_TRUE(same(e->Energy, E) && same(e->Chi2, chi2)) << "event " << ev.Number;
        }
        EXPECT_GT(kept, 30);
        EXPECT_GT(failedFilters, 5);
    }
    fs = FilterSettings{};
}

// The first event of the flood that every method reconstructs, near the centre.
SingleEventResult centralEvent(const ProcessSetup& setup, const std::vector<EventRecord>& events) {
    for (const EventRecord& ev : events) {
        const SingleEventResult r = AnalyzeSingleEvent(setup, ev);
        bool all = r.hasCog && std::hypot(r.cogX, r.cogY) < 8000;
        for (const SingleMethodResult& m : r.methods) all = all && m.succeeded();
        if (all) return r;
    }
    ADD_FAILURE() << "no event that every method reconstructs";
    return {};
}

// 200 x 200 pixels of 200 um around the centre.
ViewTransform mapView() {
    ViewTransform t;
    t.width = t.height = 200;
    t.magni = 25;
    return t;
}

// The pixel of the smallest (or largest) value.
ViewPoint extremePixel(const SingleEventMap& m, const ViewTransform& t, bool largest) {
    int best = -1;
    for (size_t i = 0; i < m.value.size(); ++i) {
        const double v = m.value[i];
        if (std::isnan(v)) continue;
        if (best < 0 ||
            (largest ? v > m.value[static_cast<size_t>(best)] : v < m.value[static_cast<size_t>(best)]))
            best = static_cast<int>(i);
    }
    EXPECT_GE(best, 0);
    return t.fromPicture(best % m.width, best / m.width);
}

// The log-likelihood map of ML is largest within two pixels of the ML position (the search's fine
// grid of 50 um on the same likelihood). The chi-square weighs the residuals by the LRF's sigma and
// LS stops at its best iteration, so their extremes lie near, not on, the positions: within 1.2 mm
// (the PMs are 10 times farther apart), which still tells a map turned over or flipped in sign.
TEST(SingleEventMap, ExtremesLieAtTheMethodsPositions) {
    Flood& f = flood();
    const ProcessSetup setup = processSetupOf(f.s, 1);
    const SingleEventResult r = centralEvent(setup, f.records());
    const ViewTransform t = mapView();
    const double pixel = 1000.0 / t.scale();
    for (int method : {int{kSingleMl}, int{kSingleLsMl}, int{kSingleLsFit}}) {
        const SingleMethodResult& m = r.methods[static_cast<size_t>(method)];
        for (SingleMapKind kind : {SingleMapKind::ChiSquare, SingleMapKind::Probability}) {
            SCOPED_TRACE(testing::Message() << "method " << method << " kind " << static_cast<int>(kind));
            const auto map = singleEventMap(setup, r, method, kind, t, 1);
            ASSERT_TRUE(map && map->painted);
            const bool likelihood = kind == SingleMapKind::Probability;
            const ViewPoint p = extremePixel(*map, t, likelihood);
            const double tolerance = likelihood && method == kSingleMl ? 2.0 * pixel : 1200.0;
            EXPECT_LE(std::hypot(p.x - m.x, p.y - m.y), tolerance)
                << "extreme at " << p.x << ", " << p.y << "; method at " << m.x << ", " << m.y;
            // The scale covers the painted values.
            EXPECT_LE(map->min, map->max);
            EXPECT_EQ(map->level(map->min), 0);
            if (map->max > 0) {
                EXPECT_EQ(map->level(map->max), 255);
            }
        }
    }
}

TEST(SingleEventMap, OneAndFourThreadsGiveTheSameMapBitForBit) {
    Flood& f = flood();
    const ProcessSetup setup = processSetupOf(f.s, 1);
    const SingleEventResult r = centralEvent(setup, f.records());
    ViewTransform t = mapView();
    t.width = 173;  // rows and bands that do not divide evenly
    t.height = 131;
    for (int method : {int{kSingleMl}, int{kSingleLsFit}}) {
        for (SingleMapKind kind : {SingleMapKind::ChiSquare, SingleMapKind::Probability}) {
            const auto one = singleEventMap(setup, r, method, kind, t, 1);
            const auto four = singleEventMap(setup, r, method, kind, t, 4);
            ASSERT_TRUE(one && four);
            ASSERT_EQ(one->value.size(), four->value.size());
            EXPECT_EQ(std::memcmp(one->value.data(), four->value.data(), one->value.size() * sizeof(double)),
                      0);
            EXPECT_TRUE(same(one->min, four->min) && same(one->max, four->max));
        }
    }
}

// Without an LRF only the CoG and its filter exist: every method stays "not run" and has no map.
TEST(SingleEventAnalysis, WithoutLrfOnlyTheCogIsShown) {
    Flood& f = flood();
    f.s.expView.lRespready = "No";
    const ProcessSetup setup = processSetupOf(f.s, 1);
    f.s.expView.lRespready = "Yes";
    const SingleEventResult r = AnalyzeSingleEvent(setup, f.records().front());
    EXPECT_TRUE(r.hasCog);
    EXPECT_FALSE(r.cogHasChi2);
    for (const SingleMethodResult& m : r.methods) {
        EXPECT_EQ(m.status, kMethodNotRun);
        EXPECT_EQ(m.energy, FilterVerdict::Off);
    }
    EXPECT_FALSE(singleEventMap(setup, r, kSingleMl, SingleMapKind::ChiSquare, mapView(), 1));
}

// The cut-offs and the sum window judge the event but do not stop it: the failing PMs are named and
// the methods still run.
TEST(SingleEventAnalysis, CutOffAndSumVerdictsNameWhatFailed) {
    Flood& f = flood();
    const EventRecord ev = f.records().front();
    ProcessSetup setup = processSetupOf(f.s, 1);
    EXPECT_EQ(AnalyzeSingleEvent(setup, ev).cutOffs, FilterVerdict::Off);
    int brightest = 1;
    for (int i = 2; i <= f.s.pm.Count; ++i)
        if (ev.Signal[static_cast<size_t>(i)] > ev.Signal[static_cast<size_t>(brightest)]) brightest = i;
    for (int i = 1; i <= f.s.pm.Count; ++i) setup.conditioning.cutOff[i] = 1e10;
    setup.conditioning.cutOff[brightest] = ev.Signal[static_cast<size_t>(brightest)] - 1;
    setup.conditioning.sumWindow = true;
    setup.conditioning.minSum = 0;
    setup.conditioning.maxSum = 1;
    const SingleEventResult r = AnalyzeSingleEvent(setup, ev);
    EXPECT_EQ(r.cutOffs, FilterVerdict::Fail);
    EXPECT_EQ(r.failedPms, std::vector<int>{brightest});
    EXPECT_EQ(r.sumWindow, FilterVerdict::Fail);
    EXPECT_GT(r.sum, 1.0);
    EXPECT_TRUE(r.hasCog);
    EXPECT_NE(r.methods[kSingleMl].status, kMethodNotRun);
    setup.conditioning.maxSum = 1e12;
    EXPECT_EQ(AnalyzeSingleEvent(setup, ev).sumWindow, FilterVerdict::Pass);
}

TEST(SingleEventMap, ColourScaleRunsBlueCyanGreenYellowRed) {
    EXPECT_EQ(singleMapColour(0), 0x0000FFu);
    EXPECT_EQ(singleMapColour(63), 0x00FCFFu);
    EXPECT_EQ(singleMapColour(64), 0x00FFFFu);
    EXPECT_EQ(singleMapColour(128), 0x00FF00u);
    EXPECT_EQ(singleMapColour(192), 0xFFFF00u);
    EXPECT_EQ(singleMapColour(255), 0xFF0300u);
}

}  // namespace
}  // namespace zarp
