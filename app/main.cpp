// ZARP: simulation and reconstruction workbench for a scintillation neutron camera.

#include <clocale>
#include <cstdlib>
#include <exception>
#include <utility>

#include "session/session.h"
#include "ui/program.h"
#include "ui/qt_host.h"
#include "ui/zarp_application.h"

namespace {

zarp::Program* runningProgram = nullptr;

// The one way left to end the program unasked (a failure outside every command's boundary, such as
// one on a thread of its own): the user's defaults are written as an orderly exit writes them, so the
// next start goes on with today's simulation numbers.
[[noreturn]] void terminateInOrder() {
    if (zarp::Program* p = std::exchange(runningProgram, nullptr)) zarp::exitWithoutSaving(p->state());
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    zarp::ZarpApplication app(argc, argv);
    QApplication::setApplicationName("ZARP");
    std::setlocale(LC_NUMERIC, "C");  // "." is the decimal separator whatever the locale
    QLocale::setDefault(QLocale::c());
    zarp::QtHost host;
    zarp::Program program(host, QCoreApplication::applicationDirPath().toStdString());
    runningProgram = &program;
    std::set_terminate(terminateInOrder);
    // A start-up that could not create its data folder has said so; the program runs on without its
    // automatic log.
    program.start();
    const int code = app.exec();
    runningProgram = nullptr;
    return code;
}
