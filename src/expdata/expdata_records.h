#pragma once
// The record classes of experimental-data processing: events seen by sets of PMs for the gain
// estimation and single-PM signal records.

#include <array>
#include <cstdint>

namespace zarp {

// One event seen by a set of four PMs (gain estimation).
class TFourPMTset {
public:
    explicit TFourPMTset(int32_t eventNumber) : EventNumber(eventNumber) {}
    int32_t EventNumber;
    std::array<double, 4> Signal{};
    int32_t X = 0, Y = 0;
};

// A set of six PMs: summed signal over energy, then the six signals over energy.
class TsixPMTset {
public:
    std::array<double, 7> Value{};
};

// One PM in one event: signal over event energy, and the event number.
class TonePMTevent {
public:
    TonePMTevent(double v, int32_t n) : Value(v), EventNumber(n) {}
    double Value;
    int32_t EventNumber;
};

}  // namespace zarp
