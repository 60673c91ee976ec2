/*
 * Checks how the SIMD level of a run is chosen: the text of ZARP_SIMD can lower the processor's
 * level but not raise it, and a ScopedSimdLevel overrides the result until it is destroyed. The
 * first two tests pass in everything they need, so they give the same result on any machine. The
 * last two depend on the real processor and environment, so they mostly compare the functions with
 * one another.
 */
#include "core/cpu_features.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zarp {
namespace {

TEST(CpuFeatures, EnvironmentLowersTheLevelAndUnknownValuesAreIgnoredWithOneLine) {
    struct Case {
        SimdLevel processor;
        const char* env;
        SimdLevel want;
        bool warns;
    };
    // The lower of the two levels wins: Sse2 with "avx2" stays Sse2 without a warning, because the
    // text itself is valid. Matching is exact, so "AVX2" and " scalar" count as unknown.
    const Case cases[] = {
        {SimdLevel::Avx2, nullptr, SimdLevel::Avx2, false},
        {SimdLevel::Avx2, "", SimdLevel::Avx2, false},
        {SimdLevel::Avx2, "scalar", SimdLevel::Scalar, false},
        {SimdLevel::Avx2, "sse2", SimdLevel::Sse2, false},
        {SimdLevel::Avx2, "avx2", SimdLevel::Avx2, false},
        {SimdLevel::Sse2, "avx2", SimdLevel::Sse2, false},
        {SimdLevel::Scalar, "sse2", SimdLevel::Scalar, false},
        {SimdLevel::Avx2, "AVX2", SimdLevel::Avx2, true},
        {SimdLevel::Avx2, "avx512", SimdLevel::Avx2, true},
        {SimdLevel::Sse2, " scalar", SimdLevel::Sse2, true},
    };
    for (const Case& c : cases) {
        const SimdChoice got = chooseSimdLevel(c.processor, c.env);
        // The unset case is a null pointer, which must not reach std::string.
        const std::string what = c.env ? c.env : "(unset)";
        EXPECT_EQ(got.level, c.want) << what;
        EXPECT_EQ(!got.warning.empty(), c.warns) << what;
        if (c.warns) {
            EXPECT_NE(got.warning.find(std::string("ZARP_SIMD=") + c.env), std::string::npos) << got.warning;
            EXPECT_EQ(got.warning.find('\n'), std::string::npos) << got.warning;
        }
    }
}

TEST(CpuFeatures, NamesReadBack) {
    for (SimdLevel l : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2})
        EXPECT_EQ(parseSimdLevel(simdLevelName(l)), l);
    EXPECT_FALSE(parseSimdLevel("sse"));
}

// The run's level is the processor's lowered by this process's ZARP_SIMD (make test-scalar sets it).
TEST(CpuFeatures, RunLevelFollowsTheEnvironment) {
    EXPECT_EQ(simdLevel(), chooseSimdLevel(processorSimdLevel(), std::getenv("ZARP_SIMD")).level);
    const CpuFeatures& f = cpuFeatures();
    if (f.avx2) {
        EXPECT_TRUE(f.sse2);
    }
    const std::vector<SimdLevel> levels = availableSimdLevels();
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.front(), SimdLevel::Scalar);
    EXPECT_EQ(levels.back(), processorSimdLevel());
    // With both ends fixed above, steps of exactly one rule out gaps, duplicates and disorder.
    for (size_t i = 1; i < levels.size(); ++i)
        EXPECT_EQ(static_cast<int>(levels[i]), static_cast<int>(levels[i - 1]) + 1);
}

TEST(CpuFeatures, ScopedLevelNestsRestoresAndStaysWithinTheProcessor) {
    const SimdLevel before = simdLevel();
    {
        ScopedSimdLevel scalar(SimdLevel::Scalar);
        EXPECT_EQ(simdLevel(), SimdLevel::Scalar);
        {
            ScopedSimdLevel top(SimdLevel::Avx2);
            EXPECT_EQ(simdLevel(), processorSimdLevel());
        }
        EXPECT_EQ(simdLevel(), SimdLevel::Scalar);
    }
    // Not necessarily the processor's level, since ZARP_SIMD may have lowered it.
    EXPECT_EQ(simdLevel(), before);
}

}  // namespace
}  // namespace zarp
