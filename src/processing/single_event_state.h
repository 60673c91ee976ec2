#pragma once
// What the "  Single event  " page keeps: its settings, the event read from the loaded file, the
// analysis of it, the map over the detector view and the page's text log.

#include <cstdint>
#include <optional>
#include <string>

#include "core/rich_log.h"
#include "core/text_value.h"
#include "expdata/event_set.h"
#include "processing/single_event_analysis.h"

namespace zarp {

// Which map the page draws: none, or a method's probability or chi-square map.
struct SingleMapChoice {
    int method = -1;  // kSingleMl, kSingleLsMl, kSingleLsFit; -1 none
    SingleMapKind kind = SingleMapKind::Probability;
    friend bool operator==(const SingleMapChoice&, const SingleMapChoice&) = default;
};

struct SingleEventState {
    // The page's settings.
    int32_t seEventNumber = 1;
    bool cbApplyScaler = false;
    bool cbShowPMTsignals = false;
    bool cbScaleEnergy = false;
    TextValue eEnScaleFactor{"1", 1.0};
    int energyPlot = kSingleMl;  // cbEnML / cbEnLSN / cbEnLST; -1 none
    SingleMapChoice map;         // cbProb* / cbChi*

    // The event read, when one is.
    bool eventRead = false;
    EventRecord event;
    bool hasPositions = false;  // the file carries the true position
    bool hasEnergy = false;     // and the loaded energy
    std::optional<SingleEventResult> result;
    std::optional<SingleEventMap> valueMap;
    // The detector view shows the page's markers, map and signals while the page is shown.
    bool shownOnView = false;

    RichLog log;  // reSingleEvent
};

}  // namespace zarp
