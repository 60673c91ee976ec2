#include "ui/zarp_application.h"

namespace zarp {

bool ZarpApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The commands catch what their engine calls throw; this is for every other handler (a
        // commit, a redraw, a menu command) so that nothing reaches Qt's event loop.
        if (onFailure) onFailure(std::current_exception());
        return true;
    }
}

}  // namespace zarp
