/*
 * Supplies the default UTC clock: one reading of the system clock is split into a calendar date
 * and a time of day down to the millisecond.
 */
#include "core/host.h"

#include <chrono>

namespace zarp {

LocalDateTime Host::utcNow() {
    using namespace std::chrono;
    // A single reading keeps date and time from straddling midnight.
    const auto t = floor<milliseconds>(system_clock::now());
    const auto day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{t - day};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count()),
            static_cast<int>(time.subseconds().count())};
}

}  // namespace zarp
