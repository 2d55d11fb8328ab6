/*
 * Formats one reading of the clock as local time, then appends that moment's UTC offset.
 */
#include "common/wall_clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ferrule {

std::string local_time_iso8601() {
    const time_t now = time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local) == nullptr) return "unknown-time";
    char text[40];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset_minutes = local.tm_gmtoff / 60;
    char offset[40];
    // The sign is chosen separately because whole hours lose it under an hour: -30 minutes gives
    // "-00:30".
    snprintf(offset, sizeof offset, "%c%02ld:%02ld", offset_minutes < 0 ? '-' : '+',
             labs(offset_minutes) / 60, labs(offset_minutes) % 60);
    return std::string(text) + offset;
}

} // namespace ferrule
