/*
 * Simulates a reproducible set of events, writes the hit counts to a text file and then turns the
 * same run state into one that reads that file back. The constructor does all of this in a fixed
 * order: array, response, sigmas and slopes, then events, then the switch to loaded data. The
 * record reader relies on the file name, header and event counts left in the state.
 */
#pragma once
// A loaded flood for the single-event tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/run_state.h"
#include "session/simulation_commands.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {

// The "9 PMTs" camera with its generated LRF and a flood simulated photon by photon through the whole
// chain, loaded as experimental data (one header line, nine signals per line).
struct Flood {
    TempDir dir;
    TestHost host;
    // Built from host, so host must stay declared above it.
    RunState s{host};

    explicit Flood(int events) {
        s.ProgramDir = dir.str();
        s.settings.det.coPMTarrangement = kArrangement9;
        ApplyArrangement(s);
        SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
        s.settings.sim.iNE = 20000;
        s.settings.sim.cbReconstructEnenrgy = true;
        EXPECT_EQ(GenerateResponse(s, false), GenerationOutcome::Done);
        ComputeSigmas(s);
        ComputeSlopes(s);
        // Reseeding here starts the events from the same random state, whatever the steps above
        // drew.
        s.rng.ResetToSeed(77);
        EventSetup setup;
        PrepareEventSetup(s, setup, false);
        EventContext ctx = MakeEventContext(s, setup);
        std::string text = "Flood of the 9 PMTs camera\r\n";
        for (int e = 0; e < events; ++e) {
            // The modulo scatters sources over -20000 to 19999 on each axis without random draws;
            // event 1 lands at (-12081, 4729).
            ctx.sourceX = (e * 7919 % 40000) - 20000.0;
            ctx.sourceY = (e * 104729 % 40000) - 20000.0;
            EXPECT_TRUE(SimulateEvent(s, ctx));
            for (int k = 1; k <= s.pm.Count; ++k)
                text += std::to_string(s.signals.Hits[k]) + (k < s.pm.Count ? " " : "\r\n");
        }
        dir.write("flood.dat", text);
        s.flags.SimulationMode = false;
        s.eventSet.PmPositionsLoaded = true;
        s.eventSet.FileName = (dir.path() / "flood.dat").string();
        // Must match the single title line put into text above.
        s.eventSet.HeaderLines = 1;
        s.eventSet.EventCount = events;
        s.eventSet.MaxSignal = 1000;
        s.expView.lRespready = "Yes";
    }

    std::vector<EventRecord> records() const {
        std::vector<EventRecord> out;
        EventPass pass(s.eventSet, s.pm.Count, {1, s.eventSet.EventCount}, false);
        EXPECT_TRUE(pass.open());
        while (pass.next()) out.push_back(pass.event());
        return out;
    }
};

}  // namespace zarp
