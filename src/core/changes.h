#pragma once
// What an engine command changed, as a set of flags. Commands and field commits return it; the
// program's one refresh routine redraws the windows concerned, so a new window needs no wiring of its
// own beyond saying which flags it shows.

#include <cstdint>

namespace zarp {

enum class Change : uint32_t {
    None = 0,
    Settings = 1u << 0,      // settings some window shows: the windows re-read their fields
    DetectorView = 1u << 1,  // the detector view must be redrawn
    Schematic = 1u << 2,     // the gas-cell planes: the schematic must be redrawn
    Results = 1u << 3,       // shown results became stale
    Lrf = 1u << 4,           // the LRFs or their state (ready, captions, lengths)
    Graph = 1u << 5,         // the graph window's content
    Yield = 1u << 6,         // photons-per-neutron settings (light-yield window)
    Algorithms = 1u << 7,    // algorithm settings (algorithms window)
    Responses = 1u << 8,     // PM responses, gains, dark counts (electronics and dark-count windows)
    SearchZone = 1u << 9,    // the ML search zone grew during a run

    ParameterFile = 1u << 10,       // a parameter file was read: every window shows the new set
    SignalDistribution = 1u << 11,  // the PM of the cut-off work moved on: its signal distribution is due
    ScatterAxes = 1u << 12,         // the graph's axes changed on a scatter plot: its command runs again
    Capture = 1u << 13,             // capture, track and drift settings (track and drift windows)
    ProcessedData = 1u << 14,       // the processed experimental events no longer match the settings
};

class Changes {
public:
    constexpr Changes() = default;
    constexpr Changes(Change c) : bits_(static_cast<uint32_t>(c)) {}  // NOLINT: a flag is a set of one
    constexpr Changes& operator|=(Changes o) {
        bits_ |= o.bits_;
        return *this;
    }
    friend constexpr Changes operator|(Changes a, Changes b) { return a |= b; }
    constexpr bool has(Change c) const { return (bits_ & static_cast<uint32_t>(c)) != 0; }
    constexpr bool any() const { return bits_ != 0; }
    constexpr uint32_t bits() const { return bits_; }
    friend constexpr bool operator==(Changes, Changes) = default;

private:
    uint32_t bits_ = 0;
};

constexpr Changes operator|(Change a, Change b) {
    return Changes(a) | Changes(b);
}

}  // namespace zarp
