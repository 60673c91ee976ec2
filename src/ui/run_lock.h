#pragma once
// While a run owns the program every control of every window is disabled but the "Stop" buttons and
// the scroll bars; afterwards exactly the controls that were disabled here are enabled again.

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace zarp {

class RunLock {
public:
    // Controls that stay usable during a run (by object name).
    QStringList keepEnabled{"bStopSingle", "sbStop", "bStop", "eRegisteredEvents"};

    void lock(const QList<QWidget*>& windows);
    void unlock();
    bool locked() const { return locked_; }

private:
    QList<QPointer<QWidget>> disabled_;
    bool locked_ = false;
};

}  // namespace zarp
