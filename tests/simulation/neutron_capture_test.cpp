#include "session/simulation_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "simulation/simulation_fixture.h"

namespace zarp {
namespace {

using testing_sim::SimWorld;

// The default set-up with the installation's LIB tables beside the program.
struct CaptureWorld : SimWorld {
    CaptureWorld() {
        std::filesystem::copy(std::filesystem::path(ZARP_SOURCE_DIR) / "LIB", dir.path() / "LIB",
                              std::filesystem::copy_options::recursive);
    }
};

TEST(NeutronCaptureChain, TracksInCaptureModeCountTheLightOfTheSegmentsInsideTheGap) {
    CaptureWorld w;
    w.s.settings.sim.cbProtTrit = true;
    ASSERT_TRUE(SimulateOneEventCommand(w.s));
    // Without capture the event keeps its nominal light.
    EXPECT_EQ(w.s.signals.Photons, 250000);
    w.s.settings.sim.cbDrift = true;
    int below = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(SimulateOneEventCommand(w.s));
        EXPECT_LE(w.s.signals.Photons, 250000);
        below += w.s.signals.Photons < 249000;
        EXPECT_EQ(w.s.settings.sim.iSH, 0);  // the source is restored after the event
    }
    // Captures crowd towards the MSGC, so a good share of the events lose a track end there.
    EXPECT_GT(below, 0);
    EXPECT_TRUE(w.host.messages.empty());
}

TEST(NeutronCaptureChain, AUsedUpEventFileStopsTheRunWithItsMessage) {
    CaptureWorld w;
    w.dir.write("n.dat", "1500 -700 0 0 1.8\r\n");
    auto& d = w.s.settings.drift;
    d.cbFromEventFile = true;
    d.cbMonochromNeutrons = false;
    d.EventFileName = (w.dir.path() / "n.dat").string();
    w.s.settings.sim.cbDrift = true;
    ASSERT_TRUE(SimulateOneEventCommand(w.s));
    EXPECT_EQ(d.iCurNIndex, 2);
    // The record's position is the event's source; the user's source setting is not written.
    EXPECT_EQ(w.s.settings.sim.iSH, 0);
    EXPECT_EQ(w.s.settings.sim.iSV, 0);
    EXPECT_FALSE(SimulateOneEventCommand(w.s));
    EXPECT_EQ(w.host.lastMessage(), w.s.physics.eventFile.exhaustedMessage());
    EXPECT_NE(w.host.lastMessage().find("n.dat"), std::string::npos);
    EXPECT_FALSE(w.s.flags.RunInProgress);
    // A wavelength outside the capture table stops the run too.
    w.dir.write("m.dat", "0 0 0 0 40\r\n");
    d.EventFileName = (w.dir.path() / "m.dat").string();
    EXPECT_FALSE(SimulateOneEventCommand(w.s));
    EXPECT_EQ(w.host.lastMessage(),
              "Neutron wavelength from the event file is above the maximum value in the library file!");
}

TEST(NeutronCaptureChain, MissingTablesAreReportedAndTheEventIsAPointEvent) {
    SimWorld w;  // no LIB folder
    w.s.settings.sim.cbProtTrit = true;
    ASSERT_TRUE(SimulateOneEventCommand(w.s));
    ASSERT_EQ(w.host.messages.size(), 2u);
    EXPECT_EQ(w.host.messages[0].rfind("Data files not found or corrupt: LIB\\CF4-P-1bar.dat", 0), 0u);
    EXPECT_EQ(w.host.messages[1],
              "Data file not found: Make sure He3neutronCapture.dat is in the LIB directory");
    // Capture mode without the capture table: the run stops with the message, the program goes on.
    w.s.settings.sim.cbDrift = true;
    EXPECT_FALSE(SimulateOneEventCommand(w.s));
    EXPECT_EQ(w.host.lastMessage(),
              "Data file not found: Make sure He3neutronCapture.dat is in the LIB directory");
}

}  // namespace
}  // namespace zarp
