#pragma once
// The engine's UTF-8 texts as Qt strings.

#include <QString>
#include <string>

namespace zarp {

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace zarp
