/*
 * Checks how raw PM signals become conditioned events and what is built on that: the energy scaler
 * estimate, the signal histograms and the cut-off and gain files. Settings in ExpDataSettings and
 * PmArray are first condensed by prepareConditioning, and ConditionEvent then applies that setup
 * to one event, giving counts, a sum and the weighted coordinates, or the reason for rejection.
 * The estimate and the histograms take their events through SignalEvents, a count and a pass
 * function that calls a visitor per event. A changed setting takes effect only after the setup is
 * prepared again.
 */
#include "expdata/conditioning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/text_format.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Four PMs on the axes, 10 mm from the centre: PM 1 left, 2 right, 3 above, 4 below.
PmArray crossArray() {
    // Per-PM arrays are indexed from 1. Coordinates are in micrometres, so 10 mm is 10000, and y
    // grows downwards: PM 3, above, has the negative value. Equal signals on the four PMs put the
    // centre of gravity at 0, 0.
    PmArray pm;
    pm.Count = 4;
    const double xy[4][2] = {{-10000, 0}, {10000, 0}, {0, -10000}, {0, 10000}};
    for (int i = 1; i <= 4; ++i) {
        pm.X[i] = xy[i - 1][0];
        pm.Y[i] = xy[i - 1][1];
        pm.Active[i] = true;
    }
    return pm;
}

// Events held in memory, handed out as the event pass does.
SignalEvents eventsOf(const std::vector<std::vector<double>>& events, int* passes = nullptr) {
    // The pass refers to the caller's vector and does not copy it, so that vector has to outlive
    // the returned object. The count is taken now; events added later would be visited but not
    // counted.
    SignalEvents e;
    e.count = static_cast<int32_t>(events.size());
    e.pass = [&events, passes](const SignalVisitor& visit) {
        if (passes) ++*passes;
        for (const auto& ev : events)
            if (!visit(ev)) break;
        // A visitor that returns false ends the pass early. That is no read failure, so the result
        // is still true.
        return true;
    };
    return e;
}

// ---- ConditionEvent ----------------------------------------------------------------------------

struct ConditionCase {
    // One row of the table. For a rejected event the fields after rejectingPm keep their defaults
    // and are not compared; rejectingPm is 0 where no single PM is to blame.
    const char* name;
    std::function<void(ExpDataSettings&, PmArray&)> set;
    std::vector<double> signals;
    Conditioned result;
    int rejectingPm = 0;
    std::array<int32_t, 4> hits{};  // PMs 1..4, when accepted
    // sum is what the sum window tests. sx and sy are the coordinates times the weights and w is
    // the total weight, so the centre of gravity is sx / w, sy / w.
    double sum = 0, sx = 0, sy = 0, w = 0;
};

TEST(ConditionEvent, HandComputedEvents) {
    auto none = [](ExpDataSettings&, PmArray&) {};
    // The inner lambda outlives this call, so it holds lo and hi by value. An input field keeps
    // its text and its number side by side, and both are set to agree.
    auto sumWindow = [](double lo, double hi) {
        return [lo, hi](ExpDataSettings& e, PmArray&) {
            e.cbSumCutOffs = true;
            e.eMinSum = {formatGeneral(lo, 15), lo};
            e.eMaxSum = {formatGeneral(hi, 15), hi};
        };
    };
    // The plain row shows the arithmetic the others vary: sx = -10000 * 10 + 10000 * 20 = 100000,
    // sy = -10000 * 30 + 10000 * 40 = 100000, and the weights are the signals, 100 in total.
    const ConditionCase cases[] = {
        {"plain",
         none,
         {10, 20, 30, 40},
         Conditioned::Accepted,
         0,
         {10, 20, 30, 40},
         100,
         100000,
         100000,
         100},
        {"zero signal ignores the event",
         [](ExpDataSettings& e, PmArray&) { e.lbZeroBehavior = 1; },
         {10, 0, 30, 40},
         Conditioned::ZeroSignal,
         2},
        {"zero signal of a disabled PM ignores the event too",
         [](ExpDataSettings& e, PmArray& pm) {
             // PM 4 would add nothing to the sum or the position, yet its zero still rejects the
             // event: the zero rule looks at disabled PMs too.
             e.lbZeroBehavior = 1;
             pm.Active[4] = false;
             pm.Disabled[4] = true;
         },
         {10, 20, 30, 0},
         Conditioned::ZeroSignal,
         4},
        {"zero signal set to 0",
         none,
         {10, -5, 30, 40},
         Conditioned::Accepted,
         0,
         {10, 0, 30, 40},
         80,
         -100000,
         100000,
         80},
        {"negative signal left as it is",
         [](ExpDataSettings& e, PmArray&) { e.lbZeroBehavior = 2; },
         {10, -5, 30, 40},
         Conditioned::Accepted,
         0,
         {10, -5, 30, 40},
         75,
         -150000,
         100000,
         75},
        {"signal equal to its cut-off passes",
         [](ExpDataSettings& e, PmArray& pm) {
             // The comparison is strict: 30 against a cut-off of 30 passes, and 31 in the next row
             // rejects.
             e.cbEnableCutOffs = true;
             pm.CutOff[3] = 30;
         },
         {10, 20, 30, 40},
         Conditioned::Accepted,
         0,
         {10, 20, 30, 40},
         100,
         100000,
         100000,
         100},
        {"one unit above the cut-off rejects",
         [](ExpDataSettings& e, PmArray& pm) {
             e.cbEnableCutOffs = true;
             pm.CutOff[3] = 30;
         },
         {10, 20, 31, 40},
         Conditioned::CutOff,
         3},
        {"cut-offs off",
         [](ExpDataSettings&, PmArray& pm) { pm.CutOff[3] = 5; },
         {10, 20, 30, 40},
         Conditioned::Accepted,
         0,
         {10, 20, 30, 40},
         100,
         100000,
         100000,
         100},
        {"sum at the window's minimum",
         sumWindow(100, 200),
         {10, 20, 30, 40},
         Conditioned::Accepted,
         0,
         {10, 20, 30, 40},
         100,
         100000,
         100000,
         100},
        {"sum at the window's maximum",
         sumWindow(100, 200),
         {20, 40, 60, 80},
         Conditioned::Accepted,
         0,
         {20, 40, 60, 80},
         200,
         200000,
         200000,
         200},
        {"sum below the window", sumWindow(100, 200), {10, 20, 30, 39.5}, Conditioned::SumWindow, 0},
        {"sum above the window", sumWindow(100, 200), {20, 40, 60, 80.5}, Conditioned::SumWindow, 0},
        {"conversion off: raw signals rounded half to even",
         [](ExpDataSettings& e, PmArray&) {
             // The scaler of 7 must have no effect while cbDoNorm is off. Halves go to the even
             // neighbour, 10.5 to 10 and 11.5 to 12, while sum, sx and sy use the unrounded
             // signals: sy = 10000 * (3.49 - 2.5) = 9900.
             e.eScaler = {"7", 7};
         },
         {10.5, 11.5, 2.5, 3.49},
         Conditioned::Accepted,
         0,
         {10, 12, 2, 3},
         27.99,
         10000,
         9900,
         27.99},
        {"conversion on: signals over the scaler",
         [](ExpDataSettings& e, PmArray&) {
             // Only the counts are divided: 10 / 4 = 2.5 gives 2, 30 / 4 = 7.5 gives 8 and 42 / 4
             // = 10.5 gives 10. The sum and the weights stay in raw units, 102.
             e.cbDoNorm = true;
             e.eScaler = {"4", 4};
         },
         {10, 20, 30, 42},
         Conditioned::Accepted,
         0,
         {2, 5, 8, 10},
         102,
         100000,
         120000,
         102},
        {"estimated gains off: gains ignored",
         [](ExpDataSettings&, PmArray& pm) { pm.EstimatedGain[2] = 2; },
         {10, 20, 30, 40},
         Conditioned::Accepted,
         0,
         {10, 20, 30, 40},
         100,
         100000,
         100000,
         100},
        {"estimated gains weight the CoG, the sum stays raw",
         [](ExpDataSettings& e, PmArray& pm) {
             // PM 2 weighs 20 / 2 = 10, which balances PM 1 and makes sx 0; the weight drops to 90
             // while the count stays 20 and the sum 100.
             e.cbUseEstimatedGains = true;
             pm.EstimatedGain[2] = 2;
         },
         {10, 20, 30, 40},
         Conditioned::Accepted,
         0,
         {10, 20, 30, 40},
         100,
         0,
         100000,
         90},
        {"gain-corrected sum",
         [](ExpDataSettings& e, PmArray& pm) {
             // The second box carries the gain into the sum as well, 10 + 10 + 30 + 40 = 90, so
             // the sum window would then judge the corrected value.
             e.cbUseEstimatedGains = true;
             e.cbCorrSUMCutOffByGain = true;
             pm.EstimatedGain[2] = 2;
         },
         {10, 20, 30, 40},
         Conditioned::Accepted,
         0,
         {10, 20, 30, 40},
         90,
         0,
         100000,
         90},
        {"a gain of 0 weighs as 1e-6",
         [](ExpDataSettings& e, PmArray& pm) {
             // The floor avoids a division by zero: 1e-6 / 1e-6 gives PM 1 a weight of 1, hence sx
             // = -10000. Its count rounds to 0 and the sum stays the raw 1e-6.
             e.cbUseEstimatedGains = true;
             pm.EstimatedGain[1] = 0;
         },
         {1e-6, 0, 0, 0},
         Conditioned::Accepted,
         0,
         {0, 0, 0, 0},
         1e-6,
         -10000,
         0,
         1},
        {"passive PM outside the sum",
         [](ExpDataSettings& e, PmArray& pm) {
             // A passive PM gets the count 0 and no weight, so sy is left with PM 3 alone,
             // -300000.
             pm.Active[4] = false;
             e.cbEnableCutOffs = true;
             pm.CutOff[4] = 1;  // a passive PM's cut-off rejects nothing
         },
         {10, 20, 30, 40},
         Conditioned::Accepted,
         0,
         {10, 20, 30, 0},
         60,
         100000,
         -300000,
         60},
        {"passive PM included in the sum",
         [](ExpDataSettings& e, PmArray& pm) {
             // Including passive PMs changes the sum only: 40 is added to make 100, while w and
             // the position still come from the three active PMs.
             pm.Active[4] = false;
             e.cbIncludePassive = true;
         },
         {10, 20, 30, 40},
         Conditioned::Accepted,
         0,
         {10, 20, 30, 0},
         100,
         100000,
         -300000,
         60},
        {"disabled PM never in the sum",
         [](ExpDataSettings& e, PmArray& pm) {
             // Disabled outranks the passive setting, so the sum stays at 60.
             pm.Active[4] = false;
             pm.Disabled[4] = true;
             e.cbIncludePassive = true;
         },
         {10, 20, 30, 40},
         Conditioned::Accepted,
         0,
         {10, 20, 30, 0},
         60,
         100000,
         -300000,
         60},
        {"no weight", none, {0, 0, 0, 0}, Conditioned::NoWeight, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings and PMs are built anew for each row, so one row's changes cannot reach the
        // next.
        ExpDataSettings exp;
        PmArray pm = crossArray();
        c.set(exp, pm);
        std::array<int32_t, kMaxPms + 1> hits;
        // The filler differs from any expected count, so a 0 for a passive PM has to be written by
        // ConditionEvent and cannot be left over.
        hits.fill(-99);
        const ConditionedEvent e = ConditionEvent(prepareConditioning(exp, pm), c.signals, hits);
        EXPECT_EQ(e.result, c.result);
        EXPECT_EQ(e.pm, c.rejectingPm);
        if (c.result != Conditioned::Accepted) continue;
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(hits[i], c.hits[i - 1]) << "PM " << i;
        EXPECT_DOUBLE_EQ(e.sum, c.sum);
        // The absolute part of the tolerance is needed where the expected value is 0 and the
        // relative part vanishes.
        EXPECT_NEAR(e.sx, c.sx, 1e-9 * std::fabs(c.sx) + 1e-9);
        EXPECT_NEAR(e.sy, c.sy, 1e-9 * std::fabs(c.sy) + 1e-9);
        EXPECT_DOUBLE_EQ(e.w, c.w);
    }
}

TEST(ConditionEvent, ZeroRuleStopsBeforeALaterCutOff) {
    ExpDataSettings exp;
    exp.lbZeroBehavior = 1;
    exp.cbEnableCutOffs = true;
    PmArray pm = crossArray();
    // The event breaks two rules: PM 2 has no signal and PM 4 exceeds its cut-off. The result
    // names the rule met first in PM order.
    pm.CutOff[4] = 1;
    std::array<int32_t, kMaxPms + 1> hits{};
    const std::vector<double> signals = {5, 0, 5, 50};
    EXPECT_EQ(ConditionEvent(prepareConditioning(exp, pm), signals, hits).result, Conditioned::ZeroSignal);
    exp.lbZeroBehavior = 0;
    // The setup is prepared again because the settings changed. PM 2's zero is now accepted, so
    // the pass reaches PM 4.
    const ConditionedEvent e = ConditionEvent(prepareConditioning(exp, pm), signals, hits);
    EXPECT_EQ(e.result, Conditioned::CutOff);
    EXPECT_EQ(e.pm, 4);
}

TEST(ConditionEvent, HugeSignalsHoldTheirCountInRange) {
    ExpDataSettings exp;
    PmArray pm = crossArray();
    std::array<int32_t, kMaxPms + 1> hits{};
    const std::vector<double> signals = {1e12, 1, 1, 1};
    ASSERT_TRUE(ConditionEvent(prepareConditioning(exp, pm), signals, hits).accepted());
    // 1e12 does not fit an int32_t, and converting such a double directly is undefined in C++, so
    // the count is held at the largest value.
    EXPECT_EQ(hits[1], std::numeric_limits<int32_t>::max());
}

// ---- scaler estimate ---------------------------------------------------------------------------

class ScalerEstimate : public ::testing::Test {
protected:
    TestHost host;
    ExpDataSettings exp;
    PmArray pm = crossArray();
    // The parentheses matter: braces would make a vector of the two elements 4001 and 0.
    std::vector<double> lrf = std::vector<double>(4001, 0.0);
    std::vector<std::vector<double>> events;

    ScalerEstimate() {
        // Index 100 stands for 10 mm, so the table runs in steps of 0.1 mm. The other entries are
        // 0, so a wrong distance cannot give the expected scaler.
        lrf[100] = 2.5;  // PM 1 is 10 mm from the centre
        exp.iNumPMTforEnergy = 1;
        // The radius is in micrometres: events whose centre of gravity lies within 1.5 mm of the
        // centre count.
        exp.iEnergyGoodRadius = 1500;
    }
    std::optional<double> estimate(bool ready = true) {
        // Reads the fixture's members at the time of the call, so a test can change settings and
        // events first and call it several times. The empty last argument means no progress
        // display.
        return EstimateScaler(exp, pm, lrf, ready, eventsOf(events), host, {});
    }
};

TEST_F(ScalerEstimate, MeanSignalOfCentralEventsOverTheLrf) {
    // Central events (symmetric light: CoG at the centre) carry PM 1 signals 1..1000, mean 500.5;
    // events far off the centre, which must not count, carry 1e6 on PM 1.
    double central = 0;
    for (int k = 1; k <= 1000; ++k) {
        const double v = k;
        events.push_back({v, v, v, v});
        central += v;
        events.push_back({1e6, 1, 1, 1});  // CoG near PM 1, 10 mm out
    }
    // A cut-off on PM 2 drops one central event; it must not count.
    exp.cbEnableCutOffs = true;
    // The limit lies between 999 and 1000, so among the central events just k = 1000 fails. The
    // off-centre events have 1 on PM 2 and pass this test; the radius has to remove them.
    pm.CutOff[2] = 999.5;
    central -= 1000;
    // The conversion is off while estimating: a scaler in force changes nothing.
    exp.cbDoNorm = true;
    exp.eScaler = {"123", 123};
    const auto scaler = estimate();
    ASSERT_TRUE(scaler.has_value());
    // The remaining signals 1..999 add up to 499500, their mean is 500, and 500 / 2.5 gives a
    // scaler of 200.
    EXPECT_DOUBLE_EQ(*scaler, central / 999 / 2.5);
    EXPECT_EQ(scalerText(12.34), "1.234E+1");
    EXPECT_EQ(scalerText(*scaler), formatExponent(central / 999 / 2.5, 4));
}

TEST_F(ScalerEstimate, EstimatedGainsDivideTheSignal) {
    exp.cbUseEstimatedGains = true;
    // Equal gains leave the centre of gravity in place, so both events still count: the mean 20 is
    // divided by the gain 2 and then by the response 2.5, which gives 4.
    pm.EstimatedGain[1] = pm.EstimatedGain[2] = pm.EstimatedGain[3] = pm.EstimatedGain[4] = 2;
    events = {{10, 10, 10, 10}, {30, 30, 30, 30}};
    EXPECT_DOUBLE_EQ(*estimate(), 10.0 / 2.5);
}

TEST_F(ScalerEstimate, Refusals) {
    events = {{1, 1, 1, 1}};
    EXPECT_FALSE(estimate(false));
    EXPECT_EQ(host.lastMessage(), "Zero-iteration response is not supplied");

    exp.iEnergyGoodRadius = 100;
    // The weights are 2, 1, 1, 1, so x = (-20000 + 10000) / 5 = -2000, far outside the radius of
    // 100.
    events = {{2, 1, 1, 1}};  // CoG 2 mm left of the centre
    EXPECT_FALSE(estimate());
    EXPECT_EQ(host.lastMessage(), "No good events found in the selected value!");

    pm.Active[1] = false;
    events = {{1, 1, 1, 1}};
    // Empties the list so that the single message counted below belongs to this refusal.
    host.messages.clear();
    EXPECT_FALSE(estimate());
    ASSERT_EQ(host.messages.size(), 1u);  // an inactive PM would collect nothing
}

TEST_F(ScalerEstimate, LetsTheWindowRunEvery500Events) {
    // 1499 events reach the marks at 500 and 1000 but not the one at 1500, which makes two calls.
    events.assign(1499, {1, 1, 1, 1});
    // Starts at a value no gauge shows, so the 0 at the end proves that the callback ran.
    int lastPercent = -1;
    ASSERT_TRUE(EstimateScaler(exp, pm, lrf, true, eventsOf(events), host, [&](int p) { lastPercent = p; }));
    EXPECT_EQ(host.processEventsCalls, 2);
    EXPECT_EQ(lastPercent, 0);  // the gauge is cleared at the end
}

// ---- histograms --------------------------------------------------------------------------------

TEST(SignalHistogram, BinsOfMOver200InTwoPasses) {
    TestHost host;
    // PM 2's signals: 0..200 once each, 50 three times more, and a negative one that counts as 0.
    std::vector<std::vector<double>> events;
    // PM 1 carries 1000 throughout, so reading the wrong PM would show as a maximum of 1000. With
    // a maximum of 200 the bins are one unit wide and a signal v falls in bin v.
    for (int v = 0; v <= 200; ++v) events.push_back({1000, double(v)});
    for (int k = 0; k < 3; ++k) events.push_back({1000, 50.0});
    events.push_back({1000, -7});
    int passes = 0;
    double maxSeen = -1;
    const auto h = signalHistogram(
        eventsOf(events, &passes), [](std::span<const double> s) { return pmSignalValue(s, 2); }, host, {},
        [&](double M) { maxSeen = M; });
    ASSERT_TRUE(h);
    // The bin width depends on the largest value, so the first pass finds it and the second fills
    // the bins.
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(maxSeen, 200);
    EXPECT_EQ(h->max, 200);
    ASSERT_EQ(h->x.size(), 201u);
    EXPECT_EQ(h->x[37], 37);
    // The heights are natural logarithms of the counts: bin 0 holds the 0 and the -7, and bin 50
    // holds 1 + 3 = 4 events.
    EXPECT_DOUBLE_EQ(h->y[0], std::log(2.0));
    EXPECT_DOUBLE_EQ(h->y[50], std::log(4.0));
    EXPECT_EQ(h->y[1], 0.0);  // ln 1
    EXPECT_EQ(h->y[200], 0.0);
    EXPECT_DOUBLE_EQ(h->yMax, std::log(4.0));
}

TEST(SignalHistogram, EmptyBinsAtMinusOneAndAllZeroInBinZero) {
    TestHost host;
    // With no signal above 0 the bin width would be 0, so the values have to reach bin 0 without a
    // division by it.
    std::vector<std::vector<double>> events = {{0.0}, {0.0}};
    const auto h = signalHistogram(eventsOf(events),
                                   [](std::span<const double> s) { return pmSignalValue(s, 1); }, host, {});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->max, 0.0);
    EXPECT_DOUBLE_EQ(h->y[0], std::log(2.0));
    // An empty bin has no logarithm and gets -1, which keeps it apart from a bin with one event at
    // ln 1 = 0.
    EXPECT_EQ(h->y[1], -1.0);
}

TEST(SignalHistogram, SumTakesTheSumWindowsPmsWithoutTheZeroRule) {
    ExpDataSettings exp;
    PmArray pm = crossArray();
    pm.Active[3] = false;  // passive
    pm.Active[4] = false;
    pm.Disabled[4] = true;
    exp.lbZeroBehavior = 1;  // not applied: a negative signal counts as 0
    const std::vector<double> signals = {10, -5, 30, 40};
    // PM 1 gives 10 and PM 2's -5 counts as 0; PM 3 is passive and PM 4 disabled, so both stay
    // out.
    EXPECT_EQ(sumSignalValue(prepareConditioning(exp, pm), signals), 10);
    exp.cbIncludePassive = true;
    EXPECT_EQ(sumSignalValue(prepareConditioning(exp, pm), signals), 40);
    exp.cbUseEstimatedGains = exp.cbCorrSUMCutOffByGain = true;
    pm.EstimatedGain[3] = 3;
    // PM 3 now gives 30 / 3 = 10 beside PM 1's 10. PM 4 stays out through the three settings.
    EXPECT_EQ(sumSignalValue(prepareConditioning(exp, pm), signals), 20);
}

TEST(SignalHistogram, AnUnreadableFileGivesNothing) {
    TestHost host;
    SignalEvents broken;
    // A false from the pass itself reports a failed read, unlike a visitor that stops early, and
    // the histogram then comes back empty.
    broken.pass = [](const SignalVisitor&) { return false; };
    EXPECT_FALSE(signalHistogram(broken, [](std::span<const double>) { return 1.0; }, host, {}));
}

// ---- files -------------------------------------------------------------------------------------

class ConditioningFiles : public ::testing::Test {
protected:
    // Each test gets its own fixture object, and with it its own directory, settings and PMs.
    TempDir dir;
    ExpDataSettings exp;
    PmArray pm = crossArray();
    std::string path(const char* name) const { return (dir.path() / name).string(); }
};

TEST_F(ConditioningFiles, CutOffFileIsWrittenLineByLine) {
    pm.Count = 2;
    pm.CutOff[1] = 1500;
    exp.eMinSum = {"100", 100};
    exp.eMaxSum = {"2.5e4", 25000};
    exp.cbCorrSUMCutOffByGain = true;
    // The file holds the two window limits as typed, so 2.5e4 is not reformatted, then a blank
    // line, one cut-off per PM up to Count, and three question and answer pairs. PM 2 was not set
    // and shows the default of 1e10.
    EXPECT_EQ(cutOffFileText(exp, pm),
              "100\r\n2.5e4\r\n\r\n"
              " 1.50000000000000E+0003\r\n"
              " 1.00000000000000E+0010\r\n"
              "SumCutOff active?\r\nno\r\n"
              "Correct for gains?\r\nyes\r\n"
              "Include passives?\r\nno\r\n");
    EXPECT_EQ(gainFileText(pm), " 1.00000000000000E+0000\r\n 1.00000000000000E+0000\r\n");
}

TEST_F(ConditioningFiles, CutOffsRoundTrip) {
    for (int i = 1; i <= 4; ++i) pm.CutOff[i] = 1000.0 / 3 * i;
    exp.eMinSum = {"12.5", 12.5};
    exp.eMaxSum = {"3e5", 3e5};
    exp.cbSumCutOffs = exp.cbIncludePassive = true;
    // Writing reports failure as a message, so an empty text means success.
    ASSERT_EQ(writeConditioningFile(path("c.dat"), cutOffFileText(exp, pm)), "");

    ExpDataSettings back;
    // Preset against the file's answer, so the false checked below can come only from reading.
    back.cbCorrSUMCutOffByGain = true;  // the file says no
    PmArray pm2 = crossArray();
    const FileReadResult r = readCutOffFile(path("c.dat"), back, pm2);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(back.eMinSum.text, "12.5");
    EXPECT_EQ(back.eMinSum.value, 12.5);
    EXPECT_EQ(back.eMaxSum.text, "3e5");
    // The file holds 15 significant digits: the values come back as written, and write the same file.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(pm2.CutOff[i], *parseReal(formatSci23(pm.CutOff[i])));
    // Writing the loaded values again gives the same text, so repeated saving and loading causes
    // no drift beyond the first cut to 15 digits.
    EXPECT_EQ(cutOffFileText(back, pm2), cutOffFileText(exp, pm));
    EXPECT_TRUE(back.cbSumCutOffs);
    EXPECT_FALSE(back.cbCorrSUMCutOffByGain);
    EXPECT_TRUE(back.cbIncludePassive);
    // The box was off in the fresh settings: a complete load switches the cut-offs on.
    EXPECT_TRUE(back.cbEnableCutOffs);
}

TEST_F(ConditioningFiles, GainsRoundTrip) {
    for (int i = 1; i <= 4; ++i) pm.EstimatedGain[i] = 0.1 * i + 1.0 / 7;
    ASSERT_EQ(writeConditioningFile(path("g.dat"), gainFileText(pm)), "");
    PmArray back = crossArray();
    ASSERT_TRUE(readGainFile(path("g.dat"), back).ok);
    // The expected value goes through the same text form, because 15 digits do not hold a double
    // such as 0.1 + 1.0 / 7 exactly.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(back.EstimatedGain[i], *parseReal(formatSci23(pm.EstimatedGain[i])));
    EXPECT_EQ(gainFileText(back), gainFileText(pm));
}

TEST_F(ConditioningFiles, KeywordLinesAreComparedExactly) {
    dir.write("k.dat",
              "0\r\n1e10\r\n\r\n1\r\n2\r\n3\r\n4\r\n"
              "SumCutOff active? \r\nyes\r\n"  // a trailing blank: not the keyword
              "Correct for gains?\r\nYes\r\n"  // not "yes"
              "Include passives?\r\nyes\r\n");
    // Both boxes start on, so finding them off shows that a line that does not match exactly
    // counts as no instead of keeping the earlier setting.
    exp.cbSumCutOffs = exp.cbCorrSUMCutOffByGain = true;
    ASSERT_TRUE(readCutOffFile(path("k.dat"), exp, pm).ok);
    EXPECT_FALSE(exp.cbSumCutOffs);
    EXPECT_FALSE(exp.cbCorrSUMCutOffByGain);
    EXPECT_TRUE(exp.cbIncludePassive);

    // A file without the keyword lines (LF ends) loads with the three boxes off.
    dir.write("n.dat", "0\n1e10\n\n5\n6\n7\n8\n");
    // Set again first, because the load above turned it on for another reason and the missing line
    // has to clear it.
    exp.cbIncludePassive = true;
    ASSERT_TRUE(readCutOffFile(path("n.dat"), exp, pm).ok);
    EXPECT_FALSE(exp.cbIncludePassive);
    EXPECT_EQ(pm.CutOff[4], 8);
}

TEST_F(ConditioningFiles, BadFilesKeepWhatWasReadBefore) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        const char* message;
        double cutOff2;  // PM 2's cut-off afterwards (1e10 when not reached)
    };
    // Values are stored as they are read. In the short file PM 1 and PM 2 get their numbers before
    // the end is met, so PM 2 keeps 2; a bad window limit stops the load before any PM is reached
    // and leaves 1e10.
    const Case cases[] = {
        {"missing", nullptr, "File not found", 1e10},
        {"empty", "", "Read beyond end of file", 1e10},
        {"short", "0\r\n1e10\r\n\r\n1\r\n2\r\n", "Read beyond end of file", 2},
        {"not a number", "0\r\n1e10\r\n\r\n1\r\n2\r\nabc\r\n4\r\n", "Invalid numeric input", 2},
        {"sum window not a number", "low\r\n1e10\r\n\r\n", "Invalid numeric input", 1e10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpDataSettings e;
        PmArray p = crossArray();
        if (c.content)
            dir.write("bad.dat", c.content);
        else
            std::filesystem::remove(path("bad.dat"));
        const FileReadResult r = readCutOffFile(path("bad.dat"), e, p);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(p.CutOff[2], c.cutOff2);
        // The cut-offs are switched on only after a complete load, so a half-read file does not
        // start rejecting events.
        EXPECT_FALSE(e.cbEnableCutOffs);
    }
    dir.write("g.dat", "2\r\n3\r\n");
    PmArray p = crossArray();
    const FileReadResult r = readGainFile(path("g.dat"), p);  // a file for two PMs, four expected
    EXPECT_EQ(r.message, "Read beyond end of file");
    EXPECT_EQ(p.EstimatedGain[2], 3);
    // PM 3 was not reached and keeps the default gain of 1, while PM 2 already has the file's 3.
    EXPECT_EQ(p.EstimatedGain[3], 1);
}

TEST(ResetConditioning, LeavesRawSignalsAndUnitWeights) {
    ExpDataSettings exp;
    PmArray pm = crossArray();
    exp.cbUseEstimatedGains = exp.cbCorrSUMCutOffByGain = exp.cbShowGains = exp.cbShowSimGains = true;
    exp.cbDoNorm = true;
    exp.eScaler = {"7.5", 7.5};
    exp.iPMTNgain = 2;
    exp.eGain = {"3", 3};
    pm.EstimatedGain[2] = 1;  // reset by the mode with the other per-PM data
    resetConditioning(exp, pm);
    EXPECT_FALSE(exp.cbUseEstimatedGains || exp.cbCorrSUMCutOffByGain || exp.cbShowGains ||
                 exp.cbShowSimGains);
    EXPECT_FALSE(exp.cbDoNorm);
    EXPECT_EQ(exp.eScaler.text, "1");
    EXPECT_EQ(exp.eGain.text, "1");
    const ConditioningSetup c = prepareConditioning(exp, pm);
    // The setup is checked as well as the texts, because it works with the stored number: a reset
    // that changed only the text would leave 7.5 behind.
    EXPECT_EQ(c.scaler, 1.0);
    EXPECT_EQ(c.gain[2], 1.0);
}

TEST(GainList, InactivePmsInParentheses) {
    PmArray pm = crossArray();
    pm.EstimatedGain[1] = 1.23456;
    pm.EstimatedGain[3] = 0.5;
    pm.Active[3] = false;
    // Gains are shown to three significant digits without trailing zeros, so 1.23456 becomes 1.23
    // and the default stays 1. Each entry ends with a blank, the last one included.
    EXPECT_EQ(gainListText(pm), ">Estimated gain factors: 1.23 1 (0.5) 1 ");
}

}  // namespace
}  // namespace zarp
