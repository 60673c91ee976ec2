#pragma once
// A graph window for tests: records what was drawn into it.

#include <span>
#include <string>
#include <vector>

#include "view/graph_state.h"

namespace zarp {

struct RecordingPlotter : GraphPlotter {
    int draws = 0, shows = 0;
    int n = -1;  // points of the last main series
    std::vector<double> x, y;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::string xCaption, yCaption;
    std::string kind;   // GraphKind when drawn (needs `graph`)
    bool bars = false;  // BarMode when drawn (needs `graph`)
    bool visible = false;
    const GraphState* graph = nullptr;

    void DrawArrays(std::span<const double> X, std::span<const double> Y, int N, double Xmin, double Xmax,
                    double Ymin, double Ymax, const std::string& XCaption,
                    const std::string& YCaption) override {
        ++draws;
        n = N;
        x.assign(X.begin(), X.end());
        y.assign(Y.begin(), Y.end());
        xmin = Xmin, xmax = Xmax, ymin = Ymin, ymax = Ymax;
        xCaption = XCaption, yCaption = YCaption;
        if (graph) kind = graph->GraphKind, bars = graph->BarMode;
    }
    void DrawArraysAdd(std::span<const double>, std::span<const double>, int, uint32_t, uint8_t) override {}
    void RedrawGraph() override {}
    bool graphVisible() const override { return visible; }
    void showGraph() override {
        ++shows;
        visible = true;
    }
};

}  // namespace zarp
