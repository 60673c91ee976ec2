#pragma once
// Options whose code is not in the program yet. A parameter file may switch them on: the setting
// keeps the file's word (a later save writes it back), but the windows show the option off and
// disabled, and nothing acts on it. The code that brings an option takes its name off this list.

#include <array>
#include <string_view>

namespace zarp {

// Every option of the windows has its code now; a new one whose code comes later is listed here.
inline constexpr std::array<std::string_view, 0> kOptionsNotBuilt{};

inline bool optionBuilt(std::string_view control) {
    for (std::string_view n : kOptionsNotBuilt)
        if (n == control) return false;
    return true;
}

}  // namespace zarp
