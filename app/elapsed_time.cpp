/*
 * Turns two times of day into the seconds a conversion run has taken and writes them as the
 * translated elapsed-time label.
 */
#include "app/elapsed_time.h"

#include <cstdio>

#include "jobs/messages.h"

int SecondsOfDay(int hours, int minutes, int seconds) {
    return hours * 3600 + minutes * 60 + seconds;
}

int ElapsedSeconds(int start, int now) {
    // For example, start 86000 and now 400 give 400 + 86400 - 86000 = 800 seconds across midnight.
    return now < start ? now + kSecondsPerDay - start : now - start;
}

std::string ElapsedLabel(int elapsed) {
    int hours = elapsed / 3600;
    int minutes = (elapsed - hours * 3600) / 60;
    int seconds = elapsed - hours * 3600 - minutes * 60;
    char clock[64];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", hours, minutes, seconds);
    std::string label = Translated("Elapsed time: %s");
    const size_t at = label.find("%s");
    // Only the first %s is filled; a translation without one comes back unchanged.
    if (at != std::string::npos) label.replace(at, 2, clock);
    return label;
}
