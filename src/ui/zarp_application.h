#pragma once
// The program's QApplication: a failure that escapes a window's event handler ends what that handler
// started, never the program.

#include <QApplication>
#include <exception>
#include <functional>

namespace zarp {

class ZarpApplication : public QApplication {
public:
    ZarpApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;

    // Called with a failure that escaped an event handler; the program sets it while it lives.
    std::function<void(std::exception_ptr)> onFailure;
};

}  // namespace zarp
