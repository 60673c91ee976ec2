#pragma once
// The LRF commands of the algorithms window on the whole program state: the files and the plot of
// the LRF, the value at an offset, the expected hits at the source, and the LRF's validity flag.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reconstruction/lrf_generation.h"
#include "reconstruction/lrf_store.h"
#include "session/run_state.h"

namespace zarp {

// The LRF is not valid any more for the settings.
void InvalidateResponse(RunState& s);

// LRF files (CR LF lines). The commands ask for the path and write it; the 2D command streams the
// table to the file line by line instead of building its text, which is as large as 368 MB.
std::string lrf1DFileText(RunState& s);
std::string lrf2DFileText(RunState& s);
// "Save LRF" / "Save 2D array": nothing while the LRF is not ready (2D: also nothing in 1D mode).
// Returns the path written.
std::optional<std::string> SaveLrf1D(RunState& s);
std::optional<std::string> SaveLrf2D(RunState& s);

// "Plot LRF": the LRF against distance in the graph window.
void PlotLrf(RunState& s);

// "Show LRF at the offset of:": lines inserted at the top of the panel's memo.
void ShowLrfAtOffset(RunState& s, const std::string& eX, const std::string& eY, const std::string& eR,
                     const std::string& ePhi);

// The expected-hits display: per active PM, the rounded expected signal at the point source. An
// empty result after the message "Too short response file limits" when a PM lies beyond the span.
struct ExpectedHit {
    int pm = 0;
    int64_t value = 0;
};
std::optional<std::vector<ExpectedHit>> ExpectedHitsUsingLrf(RunState& s);

// The "Generate LRF" command (and a new span typed into the LRF span field): the run bracket around
// GenerateResponse (extend = false). Does nothing while a run is in progress or a field is half-typed.
GenerationOutcome GenerateLrfCommand(RunState& s, int threads = 0,
                                     std::optional<double> userSpanUm = std::nullopt);

// SiPM form of the expected photoelectrons: the rounded LRF value at each active PM for the source
// (iSH, iSV) times the known area and gain factors; generates the LRF first when it is not ready.
// "Too short response file limits" skips the remaining PMs.
void ExpectedPhotoelectronsSipm(RunState& s);

}  // namespace zarp
