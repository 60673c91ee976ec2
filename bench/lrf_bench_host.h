/*
 * Answers each host request at once with a fixed value and keeps no state, so code that needs a
 * host can run unattended. A benchmark that needs a real answer derives from the class and
 * overrides that one method, as SavingHost does with saveFileDialog.
 */
#pragma once
// A silent host for the LRF benchmarks: no dialogs, no window events.

#include "core/host.h"

namespace zarp {

class BenchHost : public Host {
public:
    void message(const std::string&) override {}
    bool askYesNo(const std::string&) override { return false; }
    bool askAbortIgnore(const std::string&) override { return false; }
    // An empty optional holds no number, not even a default one, so a caller has to test the
    // result before reading it.
    std::optional<std::string> inputNumber(const std::string&, const std::string&,
                                           const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> openFileDialog(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> saveFileDialog(const FileDialogRequest&) override { return std::nullopt; }
    void processEvents() override {}
    LocalDateTime now() override { return {}; }
    // The clock stands still: the difference of two readings is 0, so a loop waiting here for time
    // to pass would not end.
    uint64_t tickMs() override { return 0; }
    void openInViewer(const std::string&) override {}
    // Benchmarks that run on several threads pass the number themselves, as in req.threads.
    int processorCount() override { return 1; }
    int screenHeight() override { return 1080; }
    std::optional<HostImage> decodeImage(const std::string&) override { return std::nullopt; }
    void runBracketChanged(bool) override {}
    WindowPlacement captureWindowPlacement() override { return {}; }
    void applyWindowPlacement(const WindowPlacement&) override {}
};

}  // namespace zarp
