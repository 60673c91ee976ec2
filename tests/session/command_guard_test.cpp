#include "session/command_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "reconstruction/lrf_store.h"
#include "session/simulation_commands.h"
#include "simulation/simulation_fixture.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Whatever a command meets inside its run bracket ends the command with one message; the bracket
// is closed and the program's state is left usable.
TEST(CommandGuard, FailuresEndTheCommandAndCloseTheRunBracket) {
    struct Case {
        const char* name;
        std::function<void(RunState&)> raise;
        const char* message;
    };
    const Case cases[] = {
        {"fatal", [](RunState& s) { s.host->fatal("Too short response array!"); },
         "Too short response array!"},
        {"length", [](RunState&) { throw std::length_error("vector::_M_default_append"); },
         "The command failed (vector::_M_default_append). It was stopped; the set-up is kept."},
        {"memory", [](RunState&) { throw std::bad_alloc(); },
         "Not enough memory for this command. It was stopped; the set-up is kept."},
        {"other", [](RunState&) { throw 7; }, "The command failed. It was stopped; the set-up is kept."},
    };
    for (const Case& c : cases) {
        TestHost host;
        RunState s{host};
        s.settings.sim.iNN = 777;
        const bool done = runCommand(s, [&] {
            BeginRun(s, 0);
            s.flags.LoadingParameters = true;
            s.lrf.GenerationRunning = true;
            c.raise(s);
        });
        EXPECT_FALSE(done) << c.name;
        EXPECT_EQ(host.messages, std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(host.bracket, (std::vector<bool>{true, false})) << c.name;
        EXPECT_FALSE(s.flags.RunInProgress) << c.name;
        EXPECT_FALSE(s.flags.LoadingParameters) << c.name;
        EXPECT_FALSE(s.lrf.GenerationRunning) << c.name;
        EXPECT_EQ(s.settings.sim.iNN, 777) << c.name;
        EXPECT_TRUE(s.canStartRun()) << c.name;
    }
}

// A source far outside the array with maximum likelihood needs an LRF longer than the table holds:
// the run is refused with the message, and the next run (source back in place) goes on as usual.
TEST(CommandGuard, TooLongLrfRefusesTheRunAndTheProgramGoesOn) {
    testing_sim::SimWorld w;
    auto& sim = w.s.settings.sim;
    sim.coAlgorithmSelector = kMaximumLikelihood;
    sim.iNumThreads = 1;
    w.s.settings.alg.cbStartFromCoG = false;
    w.s.settings.alg.iAreaStep = 5000;  // a coarse photocathode grid keeps the generations short
    sim.iSH = 390000;
    EXPECT_FALSE(runCommand(w.s, [&] { SimulateOneEventCommand(w.s, {}); }));
    EXPECT_EQ(w.host.lastMessage(), "Required response array is longer than the maximum - exiting");
    EXPECT_FALSE(w.s.flags.RunInProgress);
    EXPECT_FALSE(w.host.bracket.back());
    EXPECT_FALSE(w.s.flags.SingleResultShown);
    EXPECT_EQ(sim.iSH, 390000);
    EXPECT_EQ(w.s.lrf.ResponseMaxIndex, kResponseLastBin);

    sim.iSH = 0;
    w.host.messages.clear();
    EXPECT_TRUE(runCommand(w.s, [&] { SimulateOneEventCommand(w.s, {}); }));
    EXPECT_TRUE(w.s.flags.SingleResultShown);
    EXPECT_TRUE(w.host.messages.empty()) << w.host.lastMessage();
}

}  // namespace
}  // namespace zarp
