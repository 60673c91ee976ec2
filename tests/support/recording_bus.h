#pragma once
// The program's side of a window, for tests of one window alone: records what the window reported
// and asked for.

#include <utility>
#include <vector>

#include "ui/window_bus.h"

namespace zarp {

struct RecordingBus : WindowBus {
    std::vector<Changes> notified;
    std::vector<std::pair<WindowKey, WindowPanel>> shown;
    std::vector<WindowKey> hidden;
    std::vector<std::pair<double, double>> marks;
    bool mayClose = true;
    int exitsWithoutSaving = 0, savesAndExits = 0;

    // Notifications that carried `c`.
    int count(Change c) const {
        int n = 0;
        for (Changes ch : notified) n += ch.has(c) ? 1 : 0;
        return n;
    }

    void notify(Changes changes) override { notified.push_back(changes); }
    void hideWindow(WindowKey window) override { hidden.push_back(window); }
    void markDetectorPoint(double x, double y) override { marks.emplace_back(x, y); }
    bool mainWindowCloses() override { return mayClose; }
    void exitWithoutSaving() override { ++exitsWithoutSaving; }
    void saveParametersAndExit() override { ++savesAndExits; }

protected:
    void bringUp(WindowKey window, WindowPanel panel) override { shown.emplace_back(window, panel); }
};

}  // namespace zarp
