#pragma once
// An edit-box setting: the text as the user typed it together with its parsed value.

#include <string>
#include <utility>

namespace zarp {

// The parameter file writes some settings back exactly as their text, so both are kept.
struct TextValue {
    std::string text;
    double value = 0.0;
    TextValue() = default;
    TextValue(std::string t, double v) : text(std::move(t)), value(v) {}
};

}  // namespace zarp
