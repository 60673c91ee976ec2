#pragma once
// Screen placement of the program's windows, as the placement file keeps it.

#include <array>

namespace zarp {

// In the order of the lines of the placement file; the scatter window is not stored there but is
// moved by "Reset positions of all windows ".
enum class WindowId {
    Tf1,
    TPMTform,
    TLSform,
    TCalcForm,
    TDriftForm,
    TGF,
    TTableF,
    TLOGform,
    TElectronicsForm,
    TWaveF,
    TDCform,
    TAlgForm,
    TDetConfigF,
    TTrackF,
    TGainsF,
    TNeutronMaskF,
    TScatterF,
    Count
};
inline constexpr int kWindowCount = static_cast<int>(WindowId::Count);
inline constexpr int kPlacementLines = 16;

struct WindowPlace {
    int left = 0, top = 0, width = 0, height = 0;
    bool hasPosition = false;  // left/top to be applied
    bool hasSize = false;      // width/height to be applied
};

using WindowPlacement = std::array<WindowPlace, kWindowCount>;

}  // namespace zarp
