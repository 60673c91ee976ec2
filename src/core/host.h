#pragma once
// The platform layer: every service the engine needs from the window system or the operating system.
// The engine talks only to this interface; the Qt program and the tests each provide one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "core/window_placement.h"

namespace zarp {

struct FileDialogRequest {
    std::string title;
    std::string filter;      // "Rich text|*.rtf|All files|*.*"
    std::string initialDir;  // empty: the dialog's last folder
    std::string defaultExt;  // without the dot
    std::string fileName;    // proposed file name
};

// An RGB picture decoded by the host (mask pictures); pixels row by row, 0xRRGGBB.
struct HostImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Thrown by Host::fatal: the command that met a condition it cannot go on from ends there, not the
// program. The boundary of the command catches it (runCommand of the session), closes the run
// bracket and keeps the user's set-up; the message has been shown already.
struct CommandAbandoned {
    std::string text;
};

class Host {
public:
    virtual ~Host() = default;

    // Modal dialogs.
    virtual void message(const std::string& text) = 0;
    virtual bool askYesNo(const std::string& text) = 0;        // true: Yes
    virtual bool askAbortIgnore(const std::string& text) = 0;  // true: Abort
    virtual std::optional<std::string> inputNumber(const std::string& caption, const std::string& prompt,
                                                   const std::string& initial) = 0;
    virtual std::optional<std::string> openFileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> saveFileDialog(const FileDialogRequest& request) = 0;

    // Lets pending window events run; this is how "Stop" is seen inside a long loop.
    virtual void processEvents() = 0;

    // Clock.
    virtual LocalDateTime now() = 0;
    virtual uint64_t tickMs() = 0;
    // The current time in UTC, which seeds the default generator at start-up. The standard library
    // knows it on every platform; a host with a clock of its own (tests) overrides it.
    virtual LocalDateTime utcNow();

    // Operating system.
    virtual void openInViewer(const std::string& path) = 0;
    virtual int processorCount() = 0;
    virtual int screenHeight() = 0;
    virtual std::optional<HostImage> decodeImage(const std::string& path) = 0;

    // Run bracket: the views disable every control but "Stop" while running, and re-enable exactly
    // what they disabled afterwards.
    virtual void runBracketChanged(bool running) = 0;

    // Window placement: read the windows' current places, or move them (entries flagged in WindowPlace).
    virtual WindowPlacement captureWindowPlacement() = 0;
    virtual void applyWindowPlacement(const WindowPlacement& placement) = 0;

    // Shows the text and abandons the command under way (throws CommandAbandoned). An internal
    // inconsistency or a table too short for the set-up ends one run, never the program: ending it
    // would lose the session's defaults and everything the user has set up.
    [[noreturn]] void fatal(const std::string& text) {
        message(text);
        throw CommandAbandoned{text};
    }
};

}  // namespace zarp
