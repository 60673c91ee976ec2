#pragma once
// What the graph window keeps that the engine reads or writes.

namespace zarp {

struct GraphState {};

}  // namespace zarp
