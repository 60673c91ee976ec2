// ZARP: simulation and reconstruction workbench for a scintillation neutron camera.

#include <QApplication>
#include <clocale>

#include "ui/program.h"
#include "ui/qt_host.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("ZARP");
    std::setlocale(LC_NUMERIC, "C");  // "." is the decimal separator whatever the locale
    QLocale::setDefault(QLocale::c());
    zarp::QtHost host;
    zarp::Program program(host, QCoreApplication::applicationDirPath().toStdString());
    if (!program.start()) return 1;
    return app.exec();
}
