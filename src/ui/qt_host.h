#pragma once
// The program's host: Qt dialogs, the event loop, the clock and the operating system.

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "core/host.h"

namespace zarp {

class QtHost : public Host {
public:
    QtHost();

    // The windows whose placement is kept, by their place in the placement file.
    void registerWindow(WindowId id, QWidget* w) { windows_[static_cast<int>(id)] = w; }
    QWidget* window(WindowId id) const { return windows_[static_cast<int>(id)]; }
    // Called when the run bracket opens or closes.
    std::function<void(bool)> onRunBracket;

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
    void openInViewer(const std::string& path) override;
    int processorCount() override;
    int screenHeight() override;
    std::optional<HostImage> decodeImage(const std::string& path) override;
    void runBracketChanged(bool running) override;
    WindowPlacement captureWindowPlacement() override;
    void applyWindowPlacement(const WindowPlacement& placement) override;

    // "Rich text|*.rtf|All files|*.*" -> "Rich text (*.rtf);;All files (*.*)"
    static QString qtFilter(const std::string& filter);

private:
    QWidget* activeParent() const;
    std::array<QPointer<QWidget>, kWindowCount> windows_{};
    QElapsedTimer ticks_;
};

}  // namespace zarp
