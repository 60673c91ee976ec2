#include "session/command_guard.h"

#include <new>
#include <stdexcept>
#include <string>

namespace zarp {

void abandonCommand(RunState& s, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CommandAbandoned&) {
        // fatal() has shown its message.
    } catch (const std::bad_alloc&) {
        s.host->message("Not enough memory for this command. It was stopped; the set-up is kept.");
    } catch (const std::exception& e) {
        s.host->message(std::string("The command failed (") + e.what() +
                        "). It was stopped; the set-up is kept.");
    } catch (...) {
        s.host->message("The command failed. It was stopped; the set-up is kept.");
    }
    // A load or a generation broken off half way must not leave its state behind.
    s.lrf.GenerationRunning = false;
    s.flags.LoadingParameters = false;
    if (s.flags.RunInProgress) {
        // What the broken run registered or showed is not a result.
        s.flags.StopRequested = true;
        EndRun(s);
    }
}

bool runCommand(RunState& s, const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (...) {
        abandonCommand(s, std::current_exception());
        return false;
    }
}

}  // namespace zarp
