/*
 * Stands in for the window: texts go to the stream given at construction, one flushed line each,
 * and questions get a fixed answer. Open and save dialogs both draw from the plannedPaths queue.
 * Only message and decodeImage raise messageCount, so a caller clears it before a step and tests
 * it afterwards to learn whether that step complained. Both wall clock calls give way to
 * fixedClock, while tickMs keeps running from construction.
 */
#include "batch/batch_host.h"

#include <ctime>
#include <ostream>
#include <thread>

namespace zarp {

namespace {

LocalDateTime fromTm(const std::tm& t, int ms) {
    // tm counts years from 1900 and months from 0: 124 and 2 become 2024 and 3.
    return LocalDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms};
}

int millisecondsOf(std::chrono::system_clock::time_point p) {
    using namespace std::chrono;
    // The part below one second: 1700000000123 ms since the epoch gives 123.
    return static_cast<int>(duration_cast<milliseconds>(p.time_since_epoch()).count() % 1000);
}

}  // namespace

BatchHost::BatchHost(std::ostream& err) : err_(err), start_(std::chrono::steady_clock::now()) {}

void BatchHost::message(const std::string& text) {
    ++messageCount;
    err_ << "zarp-batch: " << text << '\n' << std::flush;
}

bool BatchHost::askYesNo(const std::string& text) {
    err_ << "zarp-batch: " << text << " -- answered No\n" << std::flush;
    return false;
}

bool BatchHost::askAbortIgnore(const std::string& text) {
    err_ << "zarp-batch: " << text << " -- answered Abort\n" << std::flush;
    return true;
}

std::optional<std::string> BatchHost::inputNumber(const std::string& caption, const std::string& prompt,
                                                  const std::string&) {
    err_ << "zarp-batch: " << caption << ": " << prompt << " -- cancelled (no input in batch mode)\n"
         << std::flush;
    return std::nullopt;
}

std::optional<std::string> BatchHost::openFileDialog(const FileDialogRequest& request) {
    // One queue serves both kinds of dialog, so paths must be planned in the order the dialogs
    // come up.
    return saveFileDialog(request);
}

std::optional<std::string> BatchHost::saveFileDialog(const FileDialogRequest& request) {
    if (plannedPaths.empty()) {
        err_ << "zarp-batch: " << request.title << " -- cancelled (no file chosen in batch mode)\n"
             << std::flush;
        return std::nullopt;
    }
    std::string p = plannedPaths.front();
    plannedPaths.pop_front();
    return p;
}

void BatchHost::processEvents() {
    if (onProcessEvents) onProcessEvents();
}

LocalDateTime BatchHost::now() {
    if (fixedClock) return *fixedClock;
    const auto p = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(p);
    // Seconds and milliseconds come from the same p; a second clock reading could fall into the
    // next second.
    std::tm local{};
    localtime_r(&t, &local);
    return fromTm(local, millisecondsOf(p));
}

LocalDateTime BatchHost::utcNow() {
    if (fixedClock) return *fixedClock;
    return Host::utcNow();
}

uint64_t BatchHost::tickMs() {
    using namespace std::chrono;
    // The steady clock does not jump when the machine's time is set, so differences of ticks stay
    // valid.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start_).count());
}

void BatchHost::openInViewer(const std::string& path) {
    err_ << "zarp-batch: written " << path << '\n' << std::flush;
}

int BatchHost::processorCount() {
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown.
    return n == 0 ? 1 : static_cast<int>(n);
}

// Tall enough that the start-up's screen check has nothing to say.
int BatchHost::screenHeight() {
    return 1080;
}

std::optional<HostImage> BatchHost::decodeImage(const std::string& path) {
    err_ << "zarp-batch: pictures cannot be decoded in batch mode: " << path << '\n' << std::flush;
    // Counted like a message, so a load that meets a picture fails where the counter is tested.
    ++messageCount;
    return std::nullopt;
}

void BatchHost::runBracketChanged(bool) {}

WindowPlacement BatchHost::captureWindowPlacement() {
    return WindowPlacement{};
}

void BatchHost::applyWindowPlacement(const WindowPlacement&) {}

}  // namespace zarp
