#pragma once
// The host of the headless batch program: messages go to the error stream, no dialog is ever shown.
// A question gets its safe answer (No, Abort) and says so; a file dialog is answered from the paths
// the batch command has planned, or cancelled.

#include <chrono>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "core/host.h"

namespace zarp {

class BatchHost : public Host {
public:
    explicit BatchHost(std::ostream& err);

    void message(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    bool askAbortIgnore(const std::string& text) override;
    std::optional<std::string> inputNumber(const std::string& caption, const std::string& prompt,
                                           const std::string& initial) override;
    std::optional<std::string> openFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> saveFileDialog(const FileDialogRequest& request) override;
    void processEvents() override;
    LocalDateTime now() override;
    uint64_t tickMs() override;
    LocalDateTime utcNow() override;
    void openInViewer(const std::string& path) override;
    int processorCount() override;
    int screenHeight() override;
    std::optional<HostImage> decodeImage(const std::string& path) override;
    void runBracketChanged(bool running) override;
    WindowPlacement captureWindowPlacement() override;
    void applyWindowPlacement(const WindowPlacement& placement) override;

    // The paths the next file dialogs answer with, in order.
    std::deque<std::string> plannedPaths;
    // Called on every processEvents: the batch command's progress line looks at the run there.
    std::function<void()> onProcessEvents;
    // A clock of the caller's (tests); the local clock of the machine when empty.
    std::optional<LocalDateTime> fixedClock;
    // Messages shown since the counter was last cleared: a batch command that met one did not run
    // as the set-up says.
    int messageCount = 0;

    std::ostream& err() { return err_; }

private:
    std::ostream& err_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace zarp
