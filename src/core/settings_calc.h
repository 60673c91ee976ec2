#pragma once
// Settings of the "Photons per neutron" window.

namespace zarp {

struct CalcSettings {};

}  // namespace zarp
