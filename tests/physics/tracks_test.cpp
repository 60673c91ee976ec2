#include "physics/tracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "physics/photon_yield.h"
#include "support/temp_dir.h"

namespace zarp {
namespace {

const std::string kSource = ZARP_SOURCE_DIR;

// The stopping tables of the installation, read once.
const StoppingData& libStopping() {
    static const StoppingData d = [] {
        StoppingData x;
        EXPECT_EQ(ReadStoppingData(kSource, true, x), "");
        return x;
    }();
    return d;
}

TrackGas gasAt(double cf4Bar, double temperatureC = 20.0) {
    TrackGas g;
    g.cf4Bar = cf4Bar;
    g.temperatureC = temperatureC;
    return g;
}

// The continuous-slowing-down range from 1 keV up to e0 (um), integrated finely in the table.
double csdaRange(const LibTable& s, double e0) {
    double r = 0.0;
    constexpr double de = 0.01;
    for (double e = 1.0 + de / 2; e < e0; e += de) r += de / interpolateLib(s, e);
    return r;
}

// Counts the photons that the tracks send and remembers where from.
struct Recorder {
    std::vector<double> x, y;
    std::vector<int32_t> n;
    void operator()(double px, double py, int32_t k) {
        x.push_back(px);
        y.push_back(py);
        n.push_back(k);
    }
    int64_t photons() const { return std::accumulate(n.begin(), n.end(), int64_t{0}); }
};

TEST(TrackTables, DepositsAddUpToTheParticleEnergyAndTheLightToHalfTheYield) {
    const DepositionTables t = BuildDepositionTables(libStopping(), gasAt(1.0, 24.0), 250000);
    ASSERT_TRUE(t.ready());
    for (const auto& [energy, table] : {std::pair{kProtonEnergy, &libStopping().protonCf4},
                                        std::pair{kTritonEnergy, &libStopping().tritonCf4}}) {
        const auto d = SegmentEnergies(GasStopping(*table, nullptr, gasAt(1.0, 24.0)), energy);
        const double sum = std::accumulate(d.begin(), d.end(), 0.0);
        // The loop stops once less than 1 keV is left; no segment overshoots below zero.
        EXPECT_LE(sum, energy);
        EXPECT_GT(sum, energy - 1.0);
    }
    const double light = std::accumulate(t.ProtonSegments.begin(), t.ProtonSegments.end(), 0.0) +
                         std::accumulate(t.TritonSegments.begin(), t.TritonSegments.end(), 0.0);
    EXPECT_NEAR(light, 125000.0, 1e-6);
    // The proton gives three quarters of the light.
    EXPECT_NEAR(std::accumulate(t.ProtonSegments.begin(), t.ProtonSegments.end(), 0.0) / light, 573.0 / 764.0,
                0.002);
}

TEST(TrackTables, TrackLengthsAreTheRangesOfTheTablesAndScaleInverselyWithPressure) {
    struct Case {
        double bar;
        bool proton;
        double expectUm;  // CSDA range at 1 bar, 20 C scaled by 1/p
    };
    for (const Case c : {Case{1.0, true, 4500}, Case{1.0, false, 1800}, Case{2.0, true, 2250},
                         Case{2.0, false, 900}, Case{0.5, true, 9000}}) {
        SCOPED_TRACE(::testing::Message() << c.bar << " bar, " << (c.proton ? "proton" : "triton"));
        const TrackGas gas = gasAt(c.bar);
        const DepositionTables t = BuildDepositionTables(libStopping(), gas, 250000);
        const double length = kSegmentLength * (c.proton ? t.ProtonLast : t.TritonLast);
        const LibTable s =
            GasStopping(c.proton ? libStopping().protonCf4 : libStopping().tritonCf4, nullptr, gas);
        const double range = csdaRange(s, c.proton ? kProtonEnergy : kTritonEnergy);
        // The 10 um steps follow the range to within a segment, plus one per bar: the energy a step
        // loses at the stopping power of its start grows with the pressure.
        EXPECT_NEAR(length, range, kSegmentLength * (1.0 + c.bar));
        // Published ranges: 4.5 mm and 1.8 mm in 1 bar CF4 (within 3 %).
        EXPECT_NEAR(range, c.expectUm, 0.03 * c.expectUm);
    }
}

TEST(TrackTables, He3StoppingShortensTheTracks) {
    TrackGas gas = gasAt(1.0);
    const DepositionTables cf4 = BuildDepositionTables(libStopping(), gas, 250000);
    gas.he3Stopping = true;
    gas.he3Bar = 1.0;
    const DepositionTables both = BuildDepositionTables(libStopping(), gas, 250000);
    // He-3 adds a tenth or so of the CF4 stopping (ranges 54 mm against 4.5 mm).
    EXPECT_LT(both.ProtonLast, cf4.ProtonLast);
    EXPECT_NEAR(1.0 / both.ProtonLast, 1.0 / cf4.ProtonLast + 1.0 / 5400.0, 0.1 / cf4.ProtonLast);
}

TEST(TrackTables, FileErrorsGiveTheirMessagesAndLeaveTheTablesAsTheyWere) {
    const std::string missing =
        "Data files not found or corrupt: LIB\\CF4-P-1bar.dat, LIB\\CF4-T-1bar.dat, LIB\\3He-P-1bar.dat, "
        "LIB\\3He-T-1bar.dat";
    struct Case {
        const char* what;
        std::string protonHe3;  // content of 3He-P-1bar.dat; the other files are good
        std::string cf4Triton;
        bool includeHe3;
        std::string message;
    };
    const std::string good = "0.0 0\r\n1.0 0.03\r\n2.0 0.04\r\n";
    const Case cases[] = {
        {"no files", "", "", true, missing},
        {"corrupt CF4 line", good, "0.0 0\r\n1.0 x\r\n", false, missing},
        {"He-3 on another grid", "0.0 0\r\n1.5 0.003\r\n2.0 0.004\r\n", good, true,
         "Files LIB\\CF4-P-1bar.dat and LIB\\3He-P-1bar.dat have different energy step!"},
        {"He-3 file missing but not used", "", good, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (!c.cf4Triton.empty()) {
            dir.write("LIB/CF4-P-1bar.dat", good);
            dir.write("LIB/CF4-T-1bar.dat", c.cf4Triton);
            dir.write("LIB/3He-T-1bar.dat", good);
        }
        if (!c.protonHe3.empty()) dir.write("LIB/3He-P-1bar.dat", c.protonHe3);
        StoppingData d = libStopping();
        EXPECT_EQ(ReadStoppingData(dir.str(), c.includeHe3, d), c.message);
        if (!c.message.empty()) {
            EXPECT_EQ(d.protonCf4.x, libStopping().protonCf4.x);
        }
    }
}

TEST(CaptureTableFile, ReadsTheCrossSectionAndReportsAMissingFile) {
    CaptureTable t;
    ASSERT_EQ(LoadCaptureTable(kSource, t), "");
    // 1/v law: 5333 b at 1.798 Angstrom.
    EXPECT_NEAR(CaptureCrossSection(t, 1.798), 5333.0, 2.0);
    EXPECT_NEAR(CaptureCrossSection(t, 3.596), 2 * 5333.0, 4.0);
    TempDir dir;
    CaptureTable empty;
    EXPECT_EQ(LoadCaptureTable(dir.str(), empty),
              "Data file not found: Make sure He3neutronCapture.dat is in the LIB directory");
    EXPECT_FALSE(empty.ready());
}

class EventTrackTest : public ::testing::Test {
protected:
    DepositionTables tables = BuildDepositionTables(libStopping(), gasAt(1.0, 24.0), 250000);
    TrackRun run;
    Rng g;
    void SetUp() override {
        run.tables = &tables;
        g.ResetToSeed(4711);
    }
    // A straight track along (a cos, a sin, b).
    static TrackAxis axis(double a, double b, double cosA = 1.0, double sinA = 0.0) {
        TrackAxis x;
        x.a = a;
        x.b = b;
        x.cosA = cosA;
        x.sinA = sinA;
        return x;
    }
};

TEST_F(EventTrackTest, SegmentsEmitTheirLightFromTheirCentres) {
    EventTracks tr{axis(1.0, 0.0), axis(1.0, 0.0, -1.0, 0.0)};
    Recorder rec;
    ElectronLight light(0.0, 1.0);
    EmitTracks(run, tr, g, 1000.0, -200.0, 0, 1.0, light, rec);
    ASSERT_EQ(rec.x.size(), static_cast<size_t>(tables.ProtonLast + tables.TritonLast + 2));
    EXPECT_EQ(rec.x[0], 1005.0);
    EXPECT_EQ(rec.x[3], 1035.0);
    EXPECT_EQ(rec.x[tables.ProtonLast + 1], 995.0);  // the triton runs the other way
    EXPECT_EQ(rec.y[7], -200.0);
    // Unsmeared: the rounded segment lights add up to half the yield, within half a photon each.
    EXPECT_NEAR(static_cast<double>(rec.photons()), 125000.0, 0.5 * rec.x.size());
}

TEST_F(EventTrackTest, BorderTestStopsAParticleAtTheFirstSegmentOutsideTheGap) {
    run.capture = true;
    run.driftGap = 10000;
    struct Case {
        const char* what;
        double b;
        int32_t z0;
        int segments;  // proton segments inside the gap
    };
    const Case cases[] = {
        {"towards the window, 100 um below it", 1.0, 9900, 10},  // z = 9905 .. 9995 inside
        {"towards the MSGC, 50 um above it", -1.0, 50, 5},       // z = 45 .. 5, then -5
        {"first segment already outside", -1.0, 3, 0},           // z = -2
        {"flat track never leaves", 0.0, 5000, tables.ProtonLast + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The triton lies flat in the gap and stays inside.
        EventTracks tr{axis(std::sqrt(1 - c.b * c.b), c.b), axis(1.0, 0.0, -1.0, 0.0)};
        Recorder rec;
        ElectronLight light(0.0, 1.0);
        const TrackEmission e = EmitTracks(run, tr, g, 0.0, 0.0, c.z0, 1.0, light, rec);
        const int inside = static_cast<int>(rec.x.size()) - (tables.TritonLast + 1);
        EXPECT_EQ(inside, c.segments);
        EXPECT_EQ(e.protonBorder, c.segments <= tables.ProtonLast);
        EXPECT_FALSE(e.tritonBorder);
        double want = std::accumulate(tables.TritonSegments.begin(), tables.TritonSegments.end(), 0.0);
        want =
            std::accumulate(tables.ProtonSegments.begin(), tables.ProtonSegments.begin() + c.segments, want);
        EXPECT_NEAR(e.light, want, 1e-6);
    }
}

TEST_F(EventTrackTest, WithoutACaptureDepthNoBorderIsTested) {
    EventTracks tr{axis(0.0, -1.0), axis(0.0, 1.0)};
    Recorder rec;
    ElectronLight light(0.0, 1.0);
    const TrackEmission e = EmitTracks(run, tr, g, 0.0, 0.0, 0, 1.0, light, rec);
    EXPECT_EQ(rec.x.size(), static_cast<size_t>(tables.ProtonLast + tables.TritonLast + 2));
    EXPECT_FALSE(e.protonBorder || e.tritonBorder);
}

TEST_F(EventTrackTest, DiffusionSpreadsEachSegmentsElectronsAndKeepsTheLight) {
    run.capture = true;
    run.diffusion = true;
    run.dt = 0.00012;
    run.w = 13.0;
    run.primaryElectrons = 764000 / 33.4;
    EventTracks tr{axis(1.0, 0.0), axis(1.0, 0.0, -1.0, 0.0)};
    Recorder rec;
    ElectronLight light(250000 / run.primaryElectrons, 1.0);
    EmitTracks(run, tr, g, 0.0, 0.0, 5000, 1.0, light, rec);
    // Every segment's share of the electrons, truncated: at most one electron lost per segment.
    const int segments = tables.ProtonLast + tables.TritonLast + 2;
    EXPECT_LE(static_cast<double>(rec.x.size()), run.primaryElectrons);
    EXPECT_GE(static_cast<double>(rec.x.size()), run.primaryElectrons - segments);
    EXPECT_NEAR(static_cast<double>(rec.photons()), 0.5 * 250000 * rec.x.size() / run.primaryElectrons, 1.0);
    // All electrons drift 5000 um: in y (no track extent) they spread by sqrt(2 Dt t).
    double s2 = 0.0;
    for (double y : rec.y) s2 += y * y;
    const double sigma = std::sqrt(2.0 * 0.00012 * 5000e-4 / 13.0) * 1e4;
    EXPECT_NEAR(std::sqrt(s2 / rec.y.size()), sigma, 0.03 * sigma);  // 22874 electrons: 6 standard errors
}

TEST_F(EventTrackTest, LongitudinalStragglingWidensTheRangeByTheStatedAmount) {
    TrackSettings set;
    set.cbLongitudinalStruggling = true;
    struct Case {
        int units;
        double bar;
        double expectP;  // standard deviation of the proton range in the gas (um)
    };
    for (const Case c : {Case{0, 1.0, 199.2 / (293.15 / 297.15)}, Case{0, 2.0, 199.2 / (2 * 293.15 / 297.15)},
                         Case{1, 2.0, 199.2}}) {
        SCOPED_TRACE(::testing::Message() << "units " << c.units << ", " << c.bar << " bar");
        set.coStragglingUnits = c.units;
        const TrackGas gas = gasAt(c.bar, 24.0);
        DepositionTables t = BuildDepositionTables(libStopping(), gas, 250000);
        TrackRun r = PrepareTrackRun(set, gas, t);
        constexpr int n = 20000;
        double sum = 0, sum2 = 0, sumT = 0;
        for (int i = 0; i < n; ++i) {
            const EventTracks e = DrawTracks(r, g);
            sum += e.proton.range;
            sum2 += e.proton.range * e.proton.range;
            sumT += e.triton.range;
            // The whole mean track is stretched: its last segment ends at the drawn range.
            ASSERT_NEAR(e.proton.k * kSegmentLength * t.ProtonLast, e.proton.range, 1e-9);
        }
        const double mean = sum / n, sd = std::sqrt(sum2 / n - mean * mean);
        // Standard error of the mean sd/141, of the standard deviation sd/200: bounds of 5 errors.
        EXPECT_NEAR(mean, kSegmentLength * t.ProtonLast, 5 * c.expectP / std::sqrt(n));
        EXPECT_NEAR(sd, c.expectP, 5 * c.expectP / std::sqrt(2.0 * n));
        EXPECT_NEAR(sumT / n, kSegmentLength * t.TritonLast, 5 * 186.9 / std::sqrt(n));
    }
}

TEST_F(EventTrackTest, DirectionsAreIsotropicAndTheTritonFliesOpposite) {
    run.lateral = false;
    double sumB = 0.0, sumB2 = 0.0;
    constexpr int n = 20000;
    for (int i = 0; i < n; ++i) {
        const EventTracks e = DrawTracks(run, g);
        ASSERT_NEAR(e.proton.a * e.proton.a + e.proton.b * e.proton.b, 1.0, 1e-12);
        ASSERT_NEAR(e.proton.cosA, -e.triton.cosA, 1e-5);
        ASSERT_EQ(e.proton.b, -e.triton.b);
        sumB += e.proton.b;
        sumB2 += e.proton.b * e.proton.b;
    }
    // Isotropic: the depth cosine is uniform on [-1, 1], mean 0 and mean square 1/3.
    EXPECT_NEAR(sumB / n, 0.0, 5 * std::sqrt(1.0 / 3.0 / n));
    EXPECT_NEAR(sumB2 / n, 1.0 / 3.0, 5 * std::sqrt(4.0 / 45.0 / n));
}

TEST_F(EventTrackTest, LateralStragglingTiltsTheTracksWithoutChangingTheirLength) {
    run.lateral = true;
    run.latP = 260.5;
    run.latT = 243.5;
    double sumCross = 0.0;
    constexpr int n = 20000;
    for (int i = 0; i < n; ++i) {
        const EventTracks e = DrawTracks(run, g);
        for (const TrackAxis* ax : {&e.proton, &e.triton}) {
            ASSERT_NEAR(ax->a * ax->a + ax->b * ax->b, 1.0, 1e-12);
            ASSERT_NEAR(ax->cosA * ax->cosA + ax->sinA * ax->sinA, 1.0, 1e-12);
        }
        // The second lateral draw turns each azimuth by an angle whose sine is L / sqrt(L^2 + R^2).
        const double dot = e.proton.cosA * e.triton.cosA + e.proton.sinA * e.triton.sinA;
        sumCross += 1.0 + dot;  // 0 for opposite azimuths
    }
    // Opposite on average; the spread of the turns (about 260/4500 and 243/1800 rad) leaves
    // 1 + cos = (dp^2 + dt^2) / 2 on average.
    const double dp = 260.5 / (kSegmentLength * tables.ProtonLast),
                 dt = 243.5 / (kSegmentLength * tables.TritonLast);
    EXPECT_NEAR(sumCross / n, (dp * dp + dt * dt) / 2, 0.1 * (dp * dp + dt * dt) / 2);
}

TEST_F(EventTrackTest, DisplaysOfTheTrackWindow) {
    const DepositionPlot d = DepositionProfile(tables, 1.0);
    ASSERT_EQ(d.x.size(), static_cast<size_t>(tables.ProtonLast + tables.TritonLast + 2));
    EXPECT_EQ(d.x.front(), -kSegmentLength * tables.TritonLast);
    EXPECT_EQ(d.x.back(), kSegmentLength * tables.ProtonLast);
    EXPECT_DOUBLE_EQ(*std::max_element(d.y.begin(), d.y.end()), 1.0);
    EXPECT_EQ(d.xmax, 300.0 * std::trunc(kSegmentLength * tables.ProtonLast / 300.0) + 300.0);
    EXPECT_EQ(DepositionProfile(tables, 3.0).xmax,
              150.0 * std::trunc(kSegmentLength * tables.ProtonLast / 150.0) + 150.0);

    const CentroidPlot c = CentroidDistribution(run, 5000, g);
    ASSERT_FALSE(c.x.empty());
    EXPECT_DOUBLE_EQ(*std::max_element(c.y.begin(), c.y.end()), 1.0);
    EXPECT_EQ(c.y.front(), 0.0);  // five empty bins on each side
    EXPECT_EQ(c.y.back(), 0.0);
    // The light's centroid lies on the proton's side, within the mean centroid of a flat track.
    double mean = 0.0, w = 0.0;
    for (size_t i = 0; i < c.x.size(); ++i) {
        mean += c.x[i] * c.y[i];
        w += c.y[i];
    }
    EXPECT_LT(std::abs(mean / w), 1500.0);

    const Footprint f = TrackFootprint(run, 200, 30, g);
    EXPECT_EQ(f.grey.size(), static_cast<size_t>(f.width * f.height));
    EXPECT_EQ(f.protonLength, kSegmentLength * tables.ProtonLast);
    EXPECT_EQ(f.tritonLength, kSegmentLength * tables.TritonLast);
    EXPECT_EQ(*std::min_element(f.grey.begin(), f.grey.end()), 0);
    EXPECT_EQ(f.grey[0], 255);  // a corner stays white
}

}  // namespace
}  // namespace zarp
