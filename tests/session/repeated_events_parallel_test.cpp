// Repeated runs in reproducible parallel streams: the same run for any number of threads, with every
// reconstruction method and with the run-level changes (LRF made during the run, ML zone grown); a
// stop at an event boundary; a run cut into ranges and merged again.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "session/engine_inputs.h"
#include "session/main_fields.h"
#include "session/repeated_events.h"
#include "session/result_files.h"
#include "simulation/run_partial.h"
#include "simulation/simulation_fixture.h"

namespace zarp {
namespace {

using testing_sim::SimWorld;

std::vector<uint64_t> bits(const double* v, size_t n) {
    std::vector<uint64_t> b(n);
    std::memcpy(b.data(), v, n * sizeof(double));
    return b;
}

// Everything a repeated run leaves behind that a user sees or saves.
struct RunOutcome {
    std::vector<uint64_t> x, y, records;
    std::vector<int32_t> sumHits, sumPe;
    std::vector<uint64_t> stats;
    std::string log, summary;
    int32_t zone = 0, span = 0;
};

RunOutcome outcomeOf(const RunState& s, int n) {
    RunOutcome o;
    o.x = bits(s.RunX.data(), n);
    o.y = bits(s.RunY.data(), n);
    for (const TOneEvent& e : s.events.records) {
        const double rec[] = {static_cast<double>(e.Number), e.X, e.Y, e.Energy};
        const auto b = bits(rec, 4);
        o.records.insert(o.records.end(), b.begin(), b.end());
    }
    o.sumHits.assign(s.repeat.SumHits.begin(), s.repeat.SumHits.end());
    o.sumPe.assign(s.repeat.SumPe.begin(), s.repeat.SumPe.end());
    const double st[] = {s.repeat.meanX,  s.repeat.meanY, s.repeat.sigmaX,
                         s.repeat.sigmaY, s.repeat.kx,    s.repeat.ky};
    o.stats = bits(st, 6);
    o.log = s.log.plainText();
    o.summary = runSummaryText(s);
    o.zone = s.settings.alg.seSearchZone;
    o.span = s.lrf.ResponseMaxIndex;
    return o;
}

struct Case {
    const char* name;
    int method;
    bool energy;
    int n;
    std::function<void(RunState&)> configure;
};

// A fifth of the default light keeps the runs short (about 1200 photoelectrons an event).
void configureParallel(RunState& s, const Case& c, int threads) {
    auto& sim = s.settings.sim;
    sim.cbParallelStreams = true;
    sim.iNumThreads = threads;
    sim.coAlgorithmSelector = c.method;
    sim.cbReconstructEnenrgy = c.energy;
    sim.cbApplySmearingMain = true;
    sim.iNE = 50000;
    sim.iNN = c.n;
    sim.iSH = 4000;
    sim.iSV = -2500;
    if (c.configure) c.configure(s);
}

RunOutcome runParallel(const Case& c, int threads) {
    SimWorld w;
    configureParallel(w.s, c, threads);
    EXPECT_TRUE(SimulateNEventsCommand(w.s)) << c.name << " " << threads;
    EXPECT_EQ(w.s.events.records.size(), static_cast<size_t>(c.n));
    return outcomeOf(w.s, c.n);
}

void makeShortLrf(RunState& s) {
    GenerationRequest r;
    r.userSpanUm = 25000.0;
    ASSERT_EQ(GenerateResponse(s, false, r), GenerationOutcome::Done);
    ASSERT_TRUE(s.flags.LrfReady);
}

const Case kCases[] = {
    {"CoG", kCenterOfGravity, false, 40, nullptr},
    // The LRF the CoG energy needs is made by the first event, inside the run.
    {"CoG energy", kCenterOfGravity, true, 24, nullptr},
    // The distortion steps run in streams of their own before the run's events.
    {"CoG distortion", kCenterOfGravity, false, 24,
     [](RunState& s) {
         s.settings.sim.cbApplyDistortionCorrection = true;
         s.settings.dc.seCrossEvents = 12;
         s.settings.dc.seAreaCross = 2000;
     }},
    {"ML", kMaximumLikelihood, true, 24, nullptr},
    // SiPMs: every worker fires the pixels of its own maps.
    {"ML SiPMs", kMaximumLikelihood, true, 16,
     [](RunState& s) {
         setMainWindowChoice(s, "cbxPMsi", 1);
         ASSERT_EQ(s.settings.det.cbxPMsi, 1);
         updateArrayForRedraw(s);
     }},
    // A zone of 2 mm around a CoG pulled towards the centre leaves the maximum on the border:
    // the zone grows during the run and stays grown for the later events.
    {"ML growing zone", kMaximumLikelihood, true, 24,
     [](RunState& s) {
         s.settings.alg.seSearchZone = 2000;
         s.settings.sim.iSH = 14000;
         s.settings.sim.iSV = 9000;
     }},
    {"LS", kLeastSquares, true, 24, nullptr},
    // An LRF of 25 mm made beforehand is too short for the PMs across the array: events lengthen it
    // during the run, and the later events search on the longer LRF.
    {"ML lengthened LRF", kMaximumLikelihood, true, 24, makeShortLrf},
    {"LS lengthened LRF", kLeastSquares, true, 24, makeShortLrf},
};

class RepeatEventsParallelRuns : public testing::TestWithParam<Case> {};

TEST_P(RepeatEventsParallelRuns, SameRunForAnyNumberOfThreads) {
    const Case& c = GetParam();
    const RunOutcome one = runParallel(c, 1);
    if (std::string(c.name) == "ML growing zone") {
        EXPECT_GT(one.zone, 2000) << "the zone did not grow";
    }
    if (std::string(c.name).find("lengthened") != std::string::npos) {
        EXPECT_GT(one.span, 250) << "the LRF was not lengthened";
    }
    for (int threads : {2, 7, 16}) {
        const RunOutcome many = runParallel(c, threads);
        EXPECT_EQ(many.x, one.x) << threads;
        EXPECT_EQ(many.y, one.y) << threads;
        EXPECT_EQ(many.records, one.records) << threads;
        EXPECT_EQ(many.sumHits, one.sumHits) << threads;
        EXPECT_EQ(many.sumPe, one.sumPe) << threads;
        EXPECT_EQ(many.stats, one.stats) << threads;
        EXPECT_EQ(many.log, one.log) << threads;
        EXPECT_EQ(many.summary, one.summary) << threads;
        EXPECT_EQ(many.zone, one.zone) << threads;
        EXPECT_EQ(many.span, one.span) << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, RepeatEventsParallelRuns, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) {
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

// The report and the summary file name the stream and its seed, so the run can be made again.
TEST(RepeatEventsParallel, ReportAndSummaryNameTheStream) {
    SimWorld w;
    auto& sim = w.s.settings.sim;
    sim.iNN = 5;
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    EXPECT_NE(w.s.log.plainText().find("Random stream: classic (LCG), seed 12345"), std::string::npos);
    EXPECT_EQ(runSummaryText(w.s).find("Random stream"), std::string::npos);

    sim.cbParallelStreams = true;
    sim.iNumThreads = 3;
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    // The seed is the one the run started from (the classic generator moved on in the first run).
    const std::string line = "Random stream: reproducible parallel (Philox4x32-10), seed " +
                             std::to_string(sim.seSeed) + ", run 2";
    EXPECT_NE(w.s.log.plainText().find(line), std::string::npos);
    const std::string head = "Simulation # 1\r\n> " + line + "\r\n";
    EXPECT_EQ(runSummaryText(w.s).substr(0, head.size()), head);

    // A saved result starts the next simulation number at run 1 as the run begins: the line names the
    // run the events were keyed by, not the one before the advance.
    w.s.flags.AdvanceSimNumber = true;
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    EXPECT_NE(w.s.log.plainText().find("seed " + std::to_string(sim.seSeed) + ", run 1"), std::string::npos);
}

// The parallel streams leave the classic generator where it was, and differ from its run.
TEST(RepeatEventsParallel, ClassicGeneratorUntouched) {
    SimWorld classic, parallel;
    classic.s.settings.sim.iNN = parallel.s.settings.sim.iNN = 10;
    parallel.s.settings.sim.cbParallelStreams = true;
    parallel.s.settings.sim.iNumThreads = 4;
    ASSERT_TRUE(SimulateNEventsCommand(classic.s));
    ASSERT_TRUE(SimulateNEventsCommand(parallel.s));
    EXPECT_EQ(parallel.s.rng.LcgSeed, 12345u);
    EXPECT_FALSE(parallel.s.rng.UsePhilox);
    EXPECT_NE(outcomeOf(classic.s, 10).x, outcomeOf(parallel.s, 10).x);
}

// "Stop" pressed once the seventh event is registered.
class StopAfterRecords : public TestHost {
public:
    RunState* s = nullptr;
    size_t records = 0;
    void processEvents() override {
        TestHost::processEvents();
        if (s->events.records.size() == records) s->flags.StopRequested = true;
    }
};

TEST(RepeatEventsParallel, StopEndsAtAnEventBoundary) {
    const Case ml{"ML", kMaximumLikelihood, true, 60, nullptr};
    const RunOutcome full = runParallel(ml, 1);
    StopAfterRecords host;
    RunState s(host);
    TempDir dir;
    s.ProgramDir = dir.str();
    s.settings.menu.Autosafe2 = false;
    s.detView.mainOnSingle = true;
    ApplyArrangement(s);
    updateArrayForRedraw(s);
    s.detView.seMagni = DetectorViewState::kDefaultMagni;
    s.rng.ResetToSeed(12345);
    host.s = &s;
    host.records = 7;
    configureParallel(s, ml, 7);
    EXPECT_FALSE(SimulateNEventsCommand(s));
    ASSERT_EQ(s.events.records.size(), 7u);
    const RunOutcome stopped = outcomeOf(s, 7);
    EXPECT_EQ(stopped.records, std::vector<uint64_t>(full.records.begin(), full.records.begin() + 7 * 4));
    EXPECT_EQ(stopped.x, std::vector<uint64_t>(full.x.begin(), full.x.begin() + 7));
    EXPECT_FALSE(s.flags.RepeatResultShown);
    EXPECT_FALSE(s.flags.RunInProgress);
    // No statistics: only the line of how far the run got.
    EXPECT_NE(s.log.plainText().find("Stopped after 7 of 60 events"), std::string::npos);
    EXPECT_EQ(s.log.plainText().find("Resolution"), std::string::npos);
}

// A run cut into ranges, each simulated on its own and merged in order, is the whole run.
TEST(RepeatEventsParallel, RangesMergedAreTheWholeRun) {
    SimWorld w;
    auto& sim = w.s.settings.sim;
    sim.cbParallelStreams = true;
    sim.iNumThreads = 4;
    sim.cbApplySmearingMain = true;
    sim.iNE = 50000;
    sim.iSH = 3000;
    sim.iNN = 50;
    BeginRun(w.s, 1);
    RunPartial whole;
    ASSERT_TRUE(RepeatEventsRange(w.s, 50, 0, 50, whole));
    RunPartial merged, part;
    for (auto [first, count] : {std::pair{0, 13}, std::pair{13, 1}, std::pair{14, 16}, std::pair{30, 20}}) {
        sim.iNumThreads = 1 + first % 5;  // the parts need not use the same threads either
        ASSERT_TRUE(RepeatEventsRange(w.s, 50, first, count, part));
        EXPECT_EQ(part.first, first);
        EXPECT_EQ(part.count, count);
        mergeRunPartial(merged, part);
    }
    EndRun(w.s);
    EXPECT_EQ(merged.count, 50);
    EXPECT_EQ(bits(merged.x.data(), 50), bits(whole.x.data(), 50));
    EXPECT_EQ(bits(merged.y.data(), 50), bits(whole.y.data(), 50));
    EXPECT_EQ(bits(merged.energy.data(), 50), bits(whole.energy.data(), 50));
    const double ms[] = {merged.sumX, merged.sumY, merged.sumXX, merged.sumYY};
    const double ws[] = {whole.sumX, whole.sumY, whole.sumXX, whole.sumYY};
    EXPECT_EQ(bits(ms, 4), bits(ws, 4));
    EXPECT_EQ(merged.sumHits, whole.sumHits);
    EXPECT_EQ(merged.sumPe, whole.sumPe);
    EXPECT_EQ(merged.end, whole.end);

    // The command's run with the same seed and run number has the same events and statistics.
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    EXPECT_EQ(bits(w.s.RunX.data(), 50), bits(whole.x.data(), 50));
    const MeanSigma m = runPartialStatistics(merged);
    const double a[] = {m.meanX, m.meanY, m.sigmaX, m.sigmaY};
    const double b[] = {w.s.repeat.meanX, w.s.repeat.meanY, w.s.repeat.sigmaX, w.s.repeat.sigmaY};
    EXPECT_EQ(bits(a, 4), bits(b, 4));
}

TEST(RepeatEventsParallel, PartsThatDoNotFollowAreRefused) {
    RunPartial a, b;
    PmSignals sg;
    a.first = 0;
    addRunEvent(a, 1.0, 2.0, 1.0, sg, 4);
    b.first = 2;  // event 2 is missing
    addRunEvent(b, 3.0, 4.0, 1.0, sg, 4);
    EXPECT_THROW(mergeRunPartial(a, b), std::invalid_argument);
    b.first = 1;
    b.start.searchZone = 9000;  // simulated with another zone than a ended with
    EXPECT_THROW(mergeRunPartial(a, b), std::invalid_argument);
    b.start = a.end;
    mergeRunPartial(a, b);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.sumXX, 1.0 + 9.0);
}

}  // namespace
}  // namespace zarp
