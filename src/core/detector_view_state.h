#pragma once
// What the detector view keeps between redraws: zoom, pan, mode, marks the engine records.

namespace zarp {

struct DetectorViewState {};

}  // namespace zarp
