#include "physics/capture_drift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "physics/photon_yield.h"
#include "support/temp_dir.h"

namespace zarp {
namespace {

const std::string kSource = ZARP_SOURCE_DIR;

const CaptureTable& libCapture() {
    static const CaptureTable t = [] {
        CaptureTable c;
        EXPECT_EQ(LoadCaptureTable(kSource, c), "");
        return c;
    }();
    return t;
}

TEST(CaptureValuesTest, DefaultGasGivesTheMeanFreePathOfThe1OverVLaw) {
    // 1.8 Angstrom, 1 bar He-3 at 24 C, 10 mm gap, perpendicular beam.
    const CaptureValues v = UpdateCaptureValues(libCapture(), 1.8, 0.0, 0.0, 1.0, 24.0, 10000.0);
    EXPECT_EQ(v.message, "");
    EXPECT_NEAR(v.sigma, 5333.0 * 1.8 / 1.798, 1.0);
    EXPECT_NEAR(v.meanFreePath, 76800.0, 300.0);
    EXPECT_DOUBLE_EQ(v.fraction, roundHalfEven((1.0 - std::exp(-10000.0 / v.meanFreePath)) * 1e4) / 1e4);
    EXPECT_NEAR(v.fraction, 0.122, 0.001);
    // A slanted beam crosses more gas; twice the He-3 halves the path.
    EXPECT_GT(UpdateCaptureValues(libCapture(), 1.8, 1.0, 0.0, 1.0, 24.0, 10000.0).fraction, v.fraction);
    EXPECT_NEAR(UpdateCaptureValues(libCapture(), 1.8, 0.0, 0.0, 2.0, 24.0, 10000.0).meanFreePath,
                v.meanFreePath / 2, 1e-6);
}

TEST(CaptureValuesTest, WavelengthsOutsideTheTableAreMovedIntoItOrRefused) {
    struct Case {
        double lambda;
        double inForce;
        const char* message;
        const char* fileMessage;  // the same wavelength from an event file
    };
    const Case cases[] = {
        {0.05, 0.1, "Current wavelength is below the minimum value in the library file! Setting to minimum.",
         "Neutron wavelength from the event file is below the minimum value in the library file!"},
        {25.0, 20.0, "Current wavelength is above the maximum value in the library file!",
         "Neutron wavelength from the event file is above the maximum value in the library file!"},
        {4.0, 4.0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lambda);
        const CaptureValues v = UpdateCaptureValues(libCapture(), c.lambda, 0.0, 0.0, 1.0, 24.0, 10000.0);
        EXPECT_EQ(v.wavelength, c.inForce);
        EXPECT_EQ(v.message, c.message);
        std::string message;
        const auto path = MeanFreePathAt(libCapture(), c.lambda, 1.0, 24.0, message);
        EXPECT_EQ(message, c.fileMessage);
        EXPECT_EQ(path.has_value(), message.empty());
        if (path) {
            EXPECT_DOUBLE_EQ(*path, v.meanFreePath);
        }
    }
}

// The truncated exponential law of the path length: F(s) = (1 - e^(-s/L)) / (1 - e^(-Ls/L)).
TEST(SampleCaptureTest, DepthsFollowTheTruncatedExponentialOfTheMeanFreePath) {
    Rng g;
    g.ResetToSeed(2024);
    const double mfp = UpdateCaptureValues(libCapture(), 1.8, 0.0, 0.0, 1.0, 24.0, 10000.0).meanFreePath;
    struct Case {
        double tx, ty, mfp;
    };
    for (const Case c : {Case{0.0, 0.0, mfp}, Case{0.3, -0.2, mfp}, Case{0.0, 0.0, 3000.0}}) {
        SCOPED_TRACE(::testing::Message() << c.tx << " " << c.ty << " " << c.mfp);
        constexpr int n = 100000;
        const double ls = SlantLength(10000.0, c.tx, c.ty);
        std::vector<double> s(n);
        for (double& v : s) {
            const CapturePoint p = SampleCapture(c.mfp, 10000.0, c.tx, c.ty, 0.0, 0.0, g);
            ASSERT_GE(p.s, 0.0);
            ASSERT_LE(p.s, ls);
            v = p.s;
        }
        std::sort(s.begin(), s.end());
        const double norm = 1.0 - std::exp(-ls / c.mfp);
        double d = 0.0;
        for (int i = 0; i < n; ++i) {
            const double f = (1.0 - std::exp(-s[i] / c.mfp)) / norm;
            d = std::max({d, std::abs(f - i / double(n)), std::abs(f - (i + 1) / double(n))});
        }
        // Kolmogorov-Smirnov: a correct sampler exceeds 1.95 / sqrt(n) with probability 0.001.
        EXPECT_LT(d, 1.95 / std::sqrt(double(n)));
    }
}

TEST(SampleCaptureTest, CapturePointFollowsTheBeamTangents) {
    Rng g;
    g.ResetToSeed(7);
    for (int i = 0; i < 1000; ++i) {
        // A tangent of 1 in X: the point moves by the depth.
        const CapturePoint p = SampleCapture(76800.0, 10000.0, 1.0, 0.0, 300.0, -40.0, g);
        ASSERT_EQ(p.x, 300 + p.z0);
        ASSERT_EQ(p.y, -40);
        ASSERT_LE(p.z0, 10000);
    }
    // A point source 10 mm below (dx, dy) = (1000, 0): tangents from the source to the event point.
    for (const auto& [value, units] : {std::pair{10000.0, 0}, std::pair{10.0, 1}, std::pair{0.01, 2}}) {
        const double d = SourceDistanceUm(value, units);
        EXPECT_DOUBLE_EQ(d, 10000.0);
        const BeamTangents t = PointSourceTangents(3000.0, -2000.0, 1000.0, 0.0, d);
        EXPECT_DOUBLE_EQ(t.tx, 0.2);
        EXPECT_DOUBLE_EQ(t.ty, -0.2);
        const CapturePoint p = SampleCapture(76800.0, 10000.0, t.tx, t.ty, 3000.0, -2000.0, g);
        EXPECT_NEAR(p.x - 3000.0, 0.2 * p.z0, 1.0);
        EXPECT_NEAR(p.y + 2000.0, -0.2 * p.z0, 1.0);
    }
}

TEST(SampleCaptureTest, AUniformCloseToOneCapturesAtTheFarEndOfTheGap) {
    // The generator state that the next step turns into 2^32 - 1: U = 1 - 2^-32.
    uint32_t inverse = Rng::kLcgMultiplier;
    for (int i = 0; i < 5; ++i) inverse *= 2u - Rng::kLcgMultiplier * inverse;
    Rng g;
    g.LcgSeed = (0xFFFFFFFFu - 1u) * inverse;
    const CapturePoint p = SampleCapture(3000.0, 10000.0, 0.0, 0.0, 0.0, 0.0, g);
    EXPECT_EQ(g.LcgSeed, 0xFFFFFFFFu);
    EXPECT_LE(p.s, 10000.0);
    EXPECT_GT(p.s, 9999.0);
    EXPECT_EQ(p.z0, 10000);
}

TEST(SampleCaptureTest, GeneratorTestHistogramFallsWithTheDepth) {
    Rng g;
    g.ResetToSeed(99);
    const GeneratorHistogram h = TestNeutronGenerator(5000.0, 10000.0, 0.0, 0.0, g, 200000);
    ASSERT_EQ(h.x.size(), 101u);
    EXPECT_DOUBLE_EQ(h.y[0], 1.0);
    EXPECT_EQ(h.y[100], 0.0);  // s reaches Ls only with U = 1
    // Bins 1 and 100 differ by e^(-9900/5000); each holds some 10000 / 2000 draws.
    EXPECT_NEAR(h.y[99] / h.y[0], std::exp(-9900.0 / 5000.0), 0.02);
    EXPECT_EQ(h.xCaption, "Distance");
    EXPECT_EQ(h.yCaption, "Events per bin, a.u.");
}

class EventFileTest : public ::testing::Test {
protected:
    TempDir dir;
    NeutronEventFile f;
    std::string path() const { return (dir.path() / "neutrons.dat").string(); }
};

TEST_F(EventFileTest, RecordsAreUsedInOrderAndTheLastOneEndsTheFile) {
    dir.write("neutrons.dat", "100 -200 0.1 0 1.8\r\n-5 7 0 -0.25 4\r\n\r\n0 0 0 0 2.5\r\n");
    ASSERT_TRUE(f.open(path()));
    EXPECT_EQ(f.count(), 3);
    EXPECT_EQ(f.index(), 1);
    EXPECT_EQ(f.current()->text, "100 -200 0.1 0 1.8");
    const auto a = f.next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->x, 100);
    EXPECT_EQ(a->y, -200);
    EXPECT_EQ(a->tx, 0.1);
    EXPECT_EQ(a->wave, 1.8);
    EXPECT_EQ(f.next()->ty, -0.25);
    EXPECT_EQ(f.next()->wave, 2.5);
    EXPECT_FALSE(f.next());
    EXPECT_EQ(f.index(), 4);
    // The message names the file and the number of its records.
    const std::string m = f.exhaustedMessage();
    EXPECT_NE(m.find(path()), std::string::npos);
    EXPECT_NE(m.find("All 3 records"), std::string::npos);
    // Selecting a record goes back to it; an index outside the file is kept within it.
    for (const auto& [asked, got] : {std::pair{2, 2}, std::pair{5, 3}, std::pair{0, 1}, std::pair{-4, 1}}) {
        EXPECT_EQ(f.select(asked), got);
        EXPECT_EQ(f.index(), got);
    }
    EXPECT_EQ(f.select(2), 2);
    EXPECT_EQ(f.current()->x, -5);
    EXPECT_EQ(f.next()->x, -5);
    f.close();
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(f.next());
}

TEST_F(EventFileTest, FilesThatCannotBeReadAreRefusedAndTheOpenFileStays) {
    dir.write("neutrons.dat", "1 2 0 0 1.8\n");
    ASSERT_TRUE(f.open(path()));
    for (const char* content : {"1 2 0 0\n", "1.5 2 0 0 1.8\n", "", "1 2 0 0 x\n"}) {
        SCOPED_TRACE(content);
        dir.write("bad.dat", content);
        EXPECT_FALSE(f.open((dir.path() / "bad.dat").string()));
        EXPECT_EQ(f.path(), path());
    }
    EXPECT_FALSE(f.open((dir.path() / "missing.dat").string()));
    EXPECT_EQ(f.next()->x, 1);
}

TEST(DriftTablesTest, DriftSpeedAndDiffusionFromTheLibTables) {
    // The calculated points at 10 Td: w 12.67 cm/us in CF4, 9.57 in the He-3 mix; Dt/mu 0.0588 V.
    const double en = 10e-17;
    EXPECT_NEAR(*EvalDriftSpeed(kSource, false, en).value, 12.67, 1e-9);
    EXPECT_NEAR(*EvalDriftSpeed(kSource, true, en).value, 9.57, 1e-9);
    EXPECT_NEAR(*EvalDt(kSource, en, 13.0, 2000.0).value, 0.0588 * 13.0 / 2000.0, 1e-12);
    // The default gas: 2000 V/cm over 2 bar at 24 C is about 4.1 Td.
    EXPECT_NEAR(2000.0 / GasDensity(1.0, 1.0, 24.0) / 1e-17, 4.10, 0.01);

    TempDir empty;
    struct Case {
        DriftLookup got;
        const char* message;
    };
    const Case cases[] = {
        {EvalDriftSpeed(kSource, false, 0.5e-17), "E/N is outside of the database range"},
        {EvalDriftSpeed(kSource, true, 101e-17), "E/N is outside of the database range"},
        {EvalDt(kSource, 200e-17, 13.0, 2000.0),
         "Not possible to evaluate Dt: E/N is outside of the database range"},
        {EvalDriftSpeed(empty.str(), false, en), "File LIB\\CF4-DriftVelocity.dat not found or corrupt"},
        {EvalDriftSpeed(empty.str(), true, en),
         "File LIB\\50CF4-50He-DriftVelocity.dat not found or corrupt"},
        {EvalDt(empty.str(), en, 13.0, 2000.0), "File LIB\\CF4-Dt.dat not found or corrupt"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.got.value);
        EXPECT_EQ(c.got.message, c.message);
    }
}

TEST(DiffusionTest, PointEventSpreadIsSqrtTwoDtOfTheTablesForTheDriftLength) {
    Rng g;
    g.ResetToSeed(31);
    // Dt from the tables at the default field and gas, w from the CF4 table.
    const double en = 2000.0 / GasDensity(1.0, 1.0, 24.0);
    const double w = *EvalDriftSpeed(kSource, false, en).value;
    const double dt = *EvalDt(kSource, en, w, 2000.0).value;
    for (const int32_t z0 : {500, 9000}) {
        SCOPED_TRACE(z0);
        const double sigma = DiffusionSigma(dt, z0, w);
        EXPECT_DOUBLE_EQ(sigma, std::sqrt(2.0 * dt * (z0 * 1e-4 / w)) * 1e4);  // 2 Dt t, t = z / w
        constexpr int64_t n = 100000;
        ElectronLight light(250000.0 / n, 1.0);
        double sx = 0, sy = 0, sxx = 0, syy = 0;
        int64_t photons = 0;
        DiffusePointEvent(sigma, n, 1000.0, -3000.0, g, light, [&](double x, double y, int32_t k) {
            sx += x - 1000.0;
            sy += y + 3000.0;
            sxx += (x - 1000.0) * (x - 1000.0);
            syy += (y + 3000.0) * (y + 3000.0);
            photons += k;
        });
        // The carry loses no photon over the event.
        EXPECT_NEAR(static_cast<double>(photons), 125000.0, 1.0);
        // Standard error of the variance sqrt(2/n) = 0.45 %: bound of 6 errors; rounding to whole
        // micrometres adds 1/12 um^2.
        for (const double v : {sxx / n, syy / n})
            EXPECT_NEAR(v, sigma * sigma + 1.0 / 12, 6 * 0.0045 * sigma * sigma);
        EXPECT_NEAR(sx / n, 0.0, 5 * sigma / std::sqrt(double(n)));
        EXPECT_NEAR(sy / n, 0.0, 5 * sigma / std::sqrt(double(n)));
    }
}

}  // namespace
}  // namespace zarp
