#pragma once
// Value-parameterised tests over every SIMD level the processor has: the body of a test derived from
// OnEverySimdLevel<Fixture> (EverySimdLevel without a fixture of its own) runs with the dispatching
// code set to the test's level, so one test checks every variant of the kernels it reaches against
// the same expectations.

#include <gtest/gtest.h>

#include <string>

#include "core/cpu_features.h"

namespace zarp {

template <class Fixture = ::testing::Test>
class OnEverySimdLevel : public Fixture, public ::testing::WithParamInterface<SimdLevel> {
protected:
    OnEverySimdLevel() : level_(this->GetParam()) {}

private:
    ScopedSimdLevel level_;
};
using EverySimdLevel = OnEverySimdLevel<>;

inline std::string simdLevelTestName(const ::testing::TestParamInfo<SimdLevel>& info) {
    return simdLevelName(info.param);
}

}  // namespace zarp

// Instantiates the TEST_P tests of `suite` (derived from EverySimdLevel) once per available level.
#define ZARP_TEST_EVERY_SIMD_LEVEL(suite)                                                           \
    INSTANTIATE_TEST_SUITE_P(SimdLevels, suite, ::testing::ValuesIn(::zarp::availableSimdLevels()), \
                             ::zarp::simdLevelTestName)
