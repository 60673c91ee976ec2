/*
 * Carries out the engine's Host calls with Qt: modal boxes, file dialogs, the event loop, clocks,
 * image decoding and window positions. Strings arrive as std::string, are converted for Qt, and
 * answers are converted back, with nullopt for a cancelled dialog. The table filled through
 * registerWindow serves both the dialogs, as a fallback parent, and the capture and restoring of
 * placements. Its QPointer entries become null when a window is deleted.
 */
#include "ui/qt_host.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <cstdlib>

namespace zarp {

QtHost::QtHost() {
    // tickMs() counts from here, and elapsed() has no meaning on a timer that was not started.
    ticks_.start();
}

QWidget* QtHost::activeParent() const {
    QWidget* w = QApplication::activeWindow();
    // With no active window the main window is the parent; if that is not registered or already
    // deleted, this is null and the dialog opens without a parent.
    return w ? w : windows_[static_cast<int>(WindowId::Tf1)].data();
}

void QtHost::message(const std::string& text) {
    QMessageBox::information(activeParent(), QApplication::applicationName(), QString::fromStdString(text));
}

bool QtHost::askYesNo(const std::string& text) {
    return QMessageBox::question(activeParent(), QApplication::applicationName(),
                                 QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool QtHost::askAbortIgnore(const std::string& text) {
    // True means Abort, which Escape also gives, as it is the box's only reject button.
    return QMessageBox::warning(activeParent(), QApplication::applicationName(), QString::fromStdString(text),
                                QMessageBox::Abort | QMessageBox::Ignore) == QMessageBox::Abort;
}

std::optional<std::string> QtHost::inputNumber(const std::string& caption, const std::string& prompt,
                                               const std::string& initial) {
    bool ok = false;
    QString t =
        QInputDialog::getText(activeParent(), QString::fromStdString(caption), QString::fromStdString(prompt),
                              QLineEdit::Normal, QString::fromStdString(initial), &ok);
    // Cancel gives nullopt, while an accepted empty text comes back as "". The text is not checked
    // to be a number here.
    if (!ok) return std::nullopt;
    return t.toStdString();
}

QString QtHost::qtFilter(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    // Parts are taken as caption and pattern pairs: "Images|*.bmp;*.jpg" gives "Images (*.bmp
    // *.jpg)". A last caption without a pattern is dropped, and an empty filter gives an empty
    // result.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.join(";;");
}

static QString dialogStart(const FileDialogRequest& r) {
    QString dir = QString::fromStdString(r.initialDir);
    // Without a folder the bare name is used, since a leading "/" would point to the root.
    if (!r.fileName.empty())
        return dir.isEmpty() ? QString::fromStdString(r.fileName)
                             : dir + "/" + QString::fromStdString(r.fileName);
    return dir;
}

std::optional<std::string> QtHost::openFileDialog(const FileDialogRequest& r) {
    QString f = QFileDialog::getOpenFileName(activeParent(), QString::fromStdString(r.title), dialogStart(r),
                                             qtFilter(r.filter));
    if (f.isEmpty()) return std::nullopt;
    return f.toStdString();
}

std::optional<std::string> QtHost::saveFileDialog(const FileDialogRequest& r) {
    QFileDialog d(activeParent(), QString::fromStdString(r.title), dialogStart(r), qtFilter(r.filter));
    d.setAcceptMode(QFileDialog::AcceptSave);
    // The static save call has no argument for a default suffix, hence the dialog object. Qt adds
    // the suffix only to a name typed without one.
    d.setDefaultSuffix(QString::fromStdString(r.defaultExt));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    return d.selectedFiles().first().toStdString();
}

void QtHost::processEvents() {
    // Pending clicks and key presses are handled inside this call, so the state may have changed
    // when it returns.
    QCoreApplication::processEvents();
}

LocalDateTime QtHost::now() {
    // One reading supplies all the fields, so they cannot straddle a change of second or day.
    QDateTime t = QDateTime::currentDateTime();
    return {t.date().year(),   t.date().month(),  t.date().day(), t.time().hour(),
            t.time().minute(), t.time().second(), t.time().msec()};
}

uint64_t QtHost::tickMs() {
    return static_cast<uint64_t>(ticks_.elapsed());
}

void QtHost::openInViewer(const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

int QtHost::processorCount() {
    return QThread::idealThreadCount();
}

int QtHost::screenHeight() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

std::optional<HostImage> QtHost::decodeImage(const std::string& path) {
    QImage img(QString::fromStdString(path));
    if (img.isNull()) return std::nullopt;
    // Format_RGB32 stores each pixel as one 32-bit value, which the cast to QRgb below relies on.
    img = img.convertToFormat(QImage::Format_RGB32);
    HostImage h;
    h.width = img.width();
    h.height = img.height();
    h.pixels.resize(static_cast<size_t>(h.width) * h.height);
    for (int y = 0; y < h.height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        // Pixels go row by row: at width 100, x = 5, y = 2 lands at index 205. The mask clears the
        // top byte, so 0xFFFF8000 becomes 0xFF8000.
        for (int x = 0; x < h.width; ++x) h.pixels[static_cast<size_t>(y) * h.width + x] = line[x] & 0xFFFFFF;
    }
    return h;
}

void QtHost::runBracketChanged(bool running) {
    if (onRunBracket) onRunBracket(running);
}

WindowPlacement QtHost::captureWindowPlacement() {
    WindowPlacement p{};
    for (int i = 0; i < kWindowCount; ++i) {
        if (!windows_[i]) continue;
        QRect g = windows_[i]->geometry();
        // pos() includes the window frame and geometry() does not. They match move() and resize()
        // in applyWindowPlacement; taking the position from geometry() would shift a framed window
        // at each save and restore.
        QPoint pos = windows_[i]->pos();
        p[i] = {pos.x(), pos.y(), g.width(), g.height(), true, true};
    }
    return p;
}

void QtHost::applyWindowPlacement(const WindowPlacement& placement) {
    for (int i = 0; i < kWindowCount; ++i) {
        QWidget* w = windows_[i];
        if (!w) continue;
        if (placement[i].hasPosition) w->move(placement[i].left, placement[i].top);
        if (placement[i].hasSize) w->resize(placement[i].width, placement[i].height);
    }
}

}  // namespace zarp
