#pragma once
// The Cramer-Rao bound on the whole program state: the map over the photocathodes on the current LRFs
// (drawn by the detector view), the bound at one point as a log line, and the map file.

#include <optional>
#include <string>

#include "reconstruction/crlb.h"
#include "session/run_state.h"

namespace zarp {

// Nodes along the longer side of the map.
inline constexpr int kCrlbMapNodes = 200;

// The PMs and the energy switch of the state: the active flags of the PM table ("All PMs"), or the
// rings around the nearest PM of each point ("Active rings"); the energy is free when it is
// reconstructed.
CrlbPms crlbPmsOf(const RunState& s);
CrlbOptions crlbOptionsOf(const RunState& s);

// "CRLB map": generates the LRF first when it is not ready (nothing when that fails or is stopped),
// computes the map on iNumThreads threads, shows its sigma X layer and logs the range of both layers.
// Does nothing while a run is in progress or a field is half-typed. True when a map was made.
bool CrlbMapCommand(RunState& s);

// Which layer the detector view shows (None hides the map; a layer without a map is not shown).
void ShowCrlbLayer(RunState& s, CrlbLayer layer);

// The bound at (x, y) on the current LRFs, logged as one line (generates the LRF first when it is not
// ready; nullopt when there is none).
std::optional<CrlbPoint> CrlbAtPointCommand(RunState& s, double x, double y);

// "Save CRLB map": the map file (crlbMapText) where the save dialog says; nothing without a map.
// Returns the path written.
std::optional<std::string> SaveCrlbMapCommand(RunState& s);

}  // namespace zarp
