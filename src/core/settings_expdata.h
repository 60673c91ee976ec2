#pragma once
// Settings of the main window's experimental-data page.

namespace zarp {

struct ExpDataSettings {};

}  // namespace zarp
