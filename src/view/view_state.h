#pragma once
// What the windows show that the engine decides (captions, enabled result commands, gauges); the
// views read it when they refresh.

#include <string>

#include "core/window_placement.h"

namespace zarp {

struct ViewState {
    std::string stretchCaption = "Strech data is NOT ready";
    std::string lrfLengthText = "0";
    bool cbShowDistEnabled = false;
    bool cbShowResEnabled = false;
    bool cbShowCorrectedEnabled = false;
    bool bSaveDistCoeffEnabled = false;
    bool bInterpolateSaveEnabled = false;
    bool saveDistortionMapEnabled = false;
    bool saveResolutionMapEnabled = false;
    bool bSaveVectorsEnabled = false;
    int progressPercent = 0;         // the main window's gauge: repeated runs
    int stretchProgressPercent = 0;  // pbStrech: the automatic stretch evaluation
    int areaProgressPercent = 0;
    WindowPlacement placement{};
};

}  // namespace zarp
