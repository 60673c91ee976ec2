#pragma once
// The boundary of every command a window starts: whatever the engine meets on the way ends that
// command, never the program, and the user's set-up stays as it was.

#include <exception>
#include <functional>

#include "session/run_state.h"

namespace zarp {

// Runs `command`. A condition it cannot go on from (Host::fatal: the message is on the screen) or a
// failure of the engine (told to the user here) ends the command: a run bracket it left open is
// closed, so every control comes back, and the results of the broken run count as stale. Returns
// false when the command was abandoned.
bool runCommand(RunState& s, const std::function<void()>& command);

// What runCommand does with a failure that escaped a command: the message (unless fatal showed it)
// and the closed run bracket. For the program's last line of defence around its window events.
void abandonCommand(RunState& s, std::exception_ptr failure);

}  // namespace zarp
