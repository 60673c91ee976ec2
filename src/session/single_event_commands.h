#pragma once
// The commands of the "  Single event  " page on the whole program state: reading one event of the
// loaded file, its analysis by every method with the text log and the filter labels, and what the
// page draws (the measured against expected signals in the graph window, the map over the detector
// view). None of them needs a window.

#include <array>
#include <cstdint>
#include <string>

#include "core/changes.h"
#include "processing/single_event_state.h"
#include "session/run_state.h"

namespace zarp {

inline constexpr const char* kSingleEventNumberInvalid = "Invalid input in event number. Resetting to 1!";

// The event number a typed text asks for: not an integer gives 1 with the message; 0 or less gives 1
// and more than the events of the file gives the last event.
struct EventNumberInput {
    int32_t number = 1;
    std::string message;
};
EventNumberInput singleEventNumber(std::string_view typed, int32_t eventCount);

// ReadSingleEvent: in experimental-data mode the event seEventNumber of the loaded file (processed data
// reset, the detector view in navigation mode, the sigma and slope tables made when missing). False
// outside the mode or when the line cannot be read (the event-read flag is then cleared).
bool ReadSingleEvent(RunState& s);

// RefreshSingleEvent: the analysis of the event read, the log text at the top of the page's log and
// the indication (RefreshSingleIndication). Nothing until an event has been read. The map covers a
// picture of width x height pixels of the detector view.
void RefreshSingleEvent(RunState& s, int width, int height);

// RefreshSingleIndication: the energy plot of the chosen method in the graph window and the chosen
// map over the detector view (the markers follow the analysis).
void RefreshSingleIndication(RunState& s, int width, int height);

// The page's event number field left (or the page opened): the event is read and analysed.
struct SingleEventCommit {
    std::string text;     // what the field shows
    std::string message;  // to show, empty for none
};
SingleEventCommit commitSingleEventNumber(RunState& s, std::string_view typed, int width, int height);

// The labels of the group "Status of filters".
enum SingleEventLabel : int {
    kLabelIndCutOff,
    kLabelSumCutOff,
    kLabelFirstSF,
    kLabelSecSFml,
    kLabelSecSFlsN,
    kLabelSecSFlsT,
    kLabelEnML,
    kLabelEnLSN,
    kLabelEnLST,
    kLabelChiML,
    kLabelChiLSN,
    kLabelChiLST,
    kSingleEventLabels
};
inline constexpr const char* kSingleEventLabelNames[kSingleEventLabels] = {
    "lIndCutOff", "lSumCutOff", "lFirstSF", "lSecSFml", "lSecSFlsN", "lSecSFlsT",
    "lEnML",      "lEnLSN",     "lEnLST",   "lChiML",   "lChiLSN",   "lChiLST"};
struct FilterLabelView {
    std::string text = "--";  // "Pass", "Fail" or "--"
    uint32_t color = 0;       // green, red or black
    std::string hint;
};
std::array<FilterLabelView, kSingleEventLabels> singleEventLabels(const RunState& s);

// The colours of the methods in the log and on the detector view.
inline constexpr uint32_t kCogColour = 0x008000, kMlColour = 0x0000FF, kLsMlColour = 0xFF0000,
                          kLsFitColour = 0xFF00FF;

// The log text of an analysis (what RefreshSingleEvent puts at the top of the log).
RichLog::Block singleEventLogBlock(const RunState& s);

}  // namespace zarp
