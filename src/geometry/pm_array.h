#pragma once
// The photomultiplier table: positions, states, gains, area maps and SiPM pixel maps of every PM.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarp {

inline constexpr int kMaxPms = 140;
inline constexpr int kAreaMapSide = 61;    // 1 mm cells centred on the PM
inline constexpr int kPixelMapSide = 301;  // SiPM pixels per side held per PM
// The largest relative gain of a PM: photoelectrons times gain stay within an integer signal for any
// count of photoelectrons a PM sees in an event.
inline constexpr double kMaxPmGain = 1000.0;
inline bool pmGainInRange(double g) {
    return g >= 0.0 && g <= kMaxPmGain;
}

struct AreaMap {
    std::array<double, kAreaMapSide * kAreaMapSide> cell{};
    double& at(int ix, int iy) { return cell[static_cast<size_t>(iy) * kAreaMapSide + ix]; }
    double at(int ix, int iy) const { return cell[static_cast<size_t>(iy) * kAreaMapSide + ix]; }
};

// Arrays are indexed by PM number 1..Count; slot 0 is unused so numbers read as in the program's texts.
struct PmArray {
    std::array<double, kMaxPms + 1> X{}, Y{};
    std::array<bool, kMaxPms + 1> Active{}, Disabled{};
    std::array<double, kMaxPms + 1> Gain{}, EstimatedGain{}, CutOff{};
    std::array<int32_t, kMaxPms + 1> AreaFile{};
    std::vector<AreaMap> AreaMaps = std::vector<AreaMap>(kMaxPms + 1);
    std::array<float, kMaxPms + 1> AreaOffsetX{}, AreaOffsetY{};
    std::array<double, kMaxPms + 1> AreaAngle{};  // rotation of the assigned area file, radians
    // SiPM pixel maps: allocated on first use (301 x 301 bytes per PM).
    std::vector<std::vector<uint8_t>> PixelMap = std::vector<std::vector<uint8_t>>(kMaxPms + 1);
    std::array<int32_t, kMaxPms + 1> ExpectedPe{};

    int Count = 4;
    bool FromTable = false;  // the centres come from a PM table, not from the array settings
    int DisabledCount = 0;
    int MainPm = 1;
    double MainPmX = 0.0, MainPmY = 0.0;

    PmArray() { resetAll(); }

    // The per-PM reset of start-up: no area response, unit gains, no cut-off, empty pixel maps.
    void resetAll() {
        for (int i = 0; i <= kMaxPms; ++i) {
            AreaFile[i] = -1;
            AreaOffsetX[i] = AreaOffsetY[i] = 0.0f;
            AreaAngle[i] = 0.0;
            Gain[i] = 1.0;
            EstimatedGain[i] = 1.0;
            CutOff[i] = 1e10;
            clearPixelMap(i);
        }
    }
    void clearPixelMap(int pm) {
        if (!PixelMap[pm].empty()) std::fill(PixelMap[pm].begin(), PixelMap[pm].end(), uint8_t{0});
    }
    void clearPixelMaps() {
        for (int i = 0; i <= kMaxPms; ++i) clearPixelMap(i);
    }
    // Every PM still in the array has an area response: the area dependence can be switched on.
    bool allEnabledHaveAreaMaps() const {
        int withArea = 0;
        for (int i = 1; i <= Count; ++i)
            if (AreaFile[i] != -1 && !Disabled[i]) ++withArea;
        return withArea > 0 && withArea == Count - DisabledCount;
    }
};

}  // namespace zarp
