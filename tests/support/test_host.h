#pragma once
// A host for tests: records every message, answers questions and dialogs from a script, has a fixed
// clock; fatal() records its message like any other and abandons the command.

#include <deque>
#include <string>
#include <vector>

#include "core/host.h"

namespace zarp {

class TestHost : public Host {
public:
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::deque<bool> answers;  // Yes/No and Abort/Ignore answers, in order; empty: No / Ignore
    std::deque<std::optional<std::string>> dialogAnswers;  // file dialogs and input boxes
    std::vector<FileDialogRequest> dialogs;
    std::vector<std::string> opened;  // files handed to the viewer
    std::vector<bool> bracket;        // every runBracketChanged call
    int processEventsCalls = 0;
    LocalDateTime clock{2026, 12, 22, 10, 30, 15, 0};
    LocalDateTime utcClock = clock;  // UTC; the same as the local clock unless a test says otherwise
    uint64_t tick = 0;
    int screen = 1080;
    int processors = 4;
    WindowPlacement windows{};  // the "screen" places of the windows
    int placementApplied = 0;

    void message(const std::string& text) override { messages.push_back(text); }
    bool askYesNo(const std::string& text) override { return answer(text); }
    bool askAbortIgnore(const std::string& text) override { return answer(text); }
    std::optional<std::string> inputNumber(const std::string&, const std::string& prompt,
                                           const std::string&) override {
        questions.push_back(prompt);
        return nextDialog();
    }
    std::optional<std::string> openFileDialog(const FileDialogRequest& r) override {
        dialogs.push_back(r);
        return nextDialog();
    }
    std::optional<std::string> saveFileDialog(const FileDialogRequest& r) override {
        dialogs.push_back(r);
        return nextDialog();
    }
    void processEvents() override { ++processEventsCalls; }
    LocalDateTime now() override { return clock; }
    LocalDateTime utcNow() override { return utcClock; }
    uint64_t tickMs() override { return tick; }
    void openInViewer(const std::string& path) override { opened.push_back(path); }
    int processorCount() override { return processors; }
    int screenHeight() override { return screen; }
    std::optional<HostImage> decodeImage(const std::string&) override { return std::nullopt; }
    void runBracketChanged(bool running) override { bracket.push_back(running); }
    WindowPlacement captureWindowPlacement() override { return windows; }
    void applyWindowPlacement(const WindowPlacement& p) override {
        for (int i = 0; i < kWindowCount; ++i) {
            if (p[i].hasPosition) windows[i].left = p[i].left, windows[i].top = p[i].top;
            if (p[i].hasSize) windows[i].width = p[i].width, windows[i].height = p[i].height;
        }
        ++placementApplied;
    }

    std::string lastMessage() const { return messages.empty() ? std::string() : messages.back(); }

private:
    bool answer(const std::string& text) {
        questions.push_back(text);
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::string> nextDialog() {
        if (dialogAnswers.empty()) return std::nullopt;
        auto a = dialogAnswers.front();
        dialogAnswers.pop_front();
        return a;
    }
};

}  // namespace zarp
