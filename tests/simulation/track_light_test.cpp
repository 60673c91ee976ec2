// Runs of events whose light comes from the proton and triton tracks, on the classic stream, against
// checksums recorded from the segment-by-segment tracing: every way of tracing the light of an event
// must give the same signals, the same reconstructed points and leave the generator where it did.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "geometry/pm_layout.h"
#include "session/array_settings.h"
#include "session/simulation_commands.h"
#include "simulation/simulation_fixture.h"

namespace zarp {
namespace {

using testing_sim::SimWorld;

struct TrackWorld : SimWorld {
    TrackWorld() {
        std::filesystem::copy(std::filesystem::path(ZARP_SOURCE_DIR) / "LIB", dir.path() / "LIB",
                              std::filesystem::copy_options::recursive);
        s.settings.sim.cbProtTrit = true;
        s.rng.ResetToSeed(20261224);
    }
};

// FNV-1a over the words of an event's outcome.
struct Checksum {
    uint64_t h = 14695981039346656037ull;
    void add(uint64_t v) {
        for (int b = 0; b < 8; ++b) {
            h ^= (v >> (8 * b)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    void add(double v) { add(std::bit_cast<uint64_t>(v)); }
    void add(int32_t v) { add(static_cast<uint64_t>(static_cast<uint32_t>(v))); }
};

// `events` events of the set-up: hits, photoelectrons and amplitudes of every PM, the event's
// photons, the capture point, the CoG, and the generator after each event.
uint64_t RunChecksum(TrackWorld& w, int events) {
    EventSetup setup;
    PrepareEventSetup(w.s, setup, false);
    Checksum c;
    for (int e = 0; e < events; ++e) {
        EventContext ctx = MakeEventContext(w.s, setup);
        if (w.s.settings.sim.cbDrift) {
            EXPECT_TRUE(CaptureEventPoint(w.s, setup, ctx));
        }
        EXPECT_TRUE(SimulateEvent(w.s, ctx));
        const PmSignals& sg = w.s.signals;
        for (int k = 1; k <= w.s.pm.Count; ++k) {
            c.add(sg.Hits[k]);
            c.add(sg.Pe[k]);
            c.add(sg.Amplitude[k]);
        }
        c.add(sg.Photons);
        c.add(ctx.sourceX);
        c.add(ctx.sourceY);
        c.add(ctx.captureDepth);
        c.add(ctx.result.x);
        c.add(ctx.result.y);
        c.add(static_cast<uint64_t>(w.s.rng.LcgSeed));
    }
    return c.h;
}

struct TrackCase {
    const char* name;
    std::function<void(TrackWorld&)> set;
    uint64_t expected;
};

// Each case changes what decides where a photon starts, which numbers it takes or where it may land.
TEST(TrackLight, RunsGiveTheRecordedSignals) {
    const TrackCase cases[] = {
        {"tracks", [](TrackWorld&) {}, 0x4a5b02faa646ec1dull},
        {"straggling",
         [](TrackWorld& w) {
             w.s.settings.tracks.cbLongitudinalStruggling = true;
             w.s.settings.tracks.cbLateralStruggling = true;
         },
         0x92789682f4973cffull},
        {"smearing", [](TrackWorld& w) { w.s.settings.sim.cbApplySmearingMain = true; },
         0xe3e26e0fd2eb755bull},
        {"anode strips",
         [](TrackWorld& w) {
             w.s.settings.det.cbAnodes = true;
             w.s.settings.det.iAnodePitch = 1500;
         },
         0x2ce0baf44a5715b2ull},
        {"source off centre",
         [](TrackWorld& w) {
             w.s.settings.sim.iSH = 13700;
             w.s.settings.sim.iSV = -6100;
         },
         0x95bbd0e4ba558e49ull},
        {"capture, border test", [](TrackWorld& w) { w.s.settings.sim.cbDrift = true; },
         0xe85f5a927c8220beull},
        {"capture and diffusion",
         [](TrackWorld& w) { w.s.settings.sim.cbDrift = w.s.settings.sim.cbFsimEleDrift = true; },
         0x6a340f716a9695c5ull},
        {"active rings of 19 PMTs",
         [](TrackWorld& w) {
             w.s.settings.det.coPMTarrangement = kArrangement19;
             w.s.settings.det.lbActiveMode = 0;
             w.s.settings.det.iNumRings = 0;
             ApplyArrangement(w.s);
             updateArrayForRedraw(w.s);
         },
         0x9ce581c1b95210ddull},
        {"angular grid",
         [](TrackWorld& w) {
             w.s.settings.optics.cbAngleIndependent = false;
             w.s.settings.optics.eGridNormTransm = {"0.8", 0.8};
         },
         0x1ee9348de6ecc4baull},
        {"angular response",
         [](TrackWorld& w) {
             for (int i = 1; i <= kAngularPoints; ++i)
                 w.s.optics.AngularTable[i] = 1.0 - 0.4 * (i - 1) / 1000.0;
             w.s.flags.AngularLoaded = true;
             w.s.settings.sim.cbApplyAngular = true;
         },
         0x81999dd1f3cb6f08ull},
        {"acceptance 0.3",
         [](TrackWorld& w) {
             w.s.settings.sim.eEffDP = {"0.3", 0.3};
         },
         0xec6e7e88ad80153cull},
        {"diffusion of a point event",
         [](TrackWorld& w) {
             w.s.settings.sim.cbProtTrit = false;
             w.s.settings.sim.cbDrift = w.s.settings.sim.cbFsimEleDrift = true;
         },
         0x01f8d3de68916685ull},
        {"RAN2",
         [](TrackWorld& w) {
             w.s.rng.UseRan2 = true;
             w.s.rng.ResetToSeed(20261224);
         },
         0xc4e8ed68b4c27c82ull},
    };
    for (const TrackCase& tc : cases) {
        TrackWorld w;
        tc.set(w);
        const uint64_t got = RunChecksum(w, 6);
        EXPECT_EQ(got, tc.expected) << tc.name;
        EXPECT_TRUE(w.host.messages.empty()) << tc.name;
    }
}

}  // namespace
}  // namespace zarp
