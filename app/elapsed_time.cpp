#include "app/elapsed_time.h"

#include <cstdio>

int SecondsOfDay(int hours, int minutes, int seconds) {
    return hours * 3600 + minutes * 60 + seconds;
}

int ElapsedSeconds(int start, int now) {
    return now < start ? now + kSecondsPerDay - start : now - start;
}

std::string ElapsedLabel(int elapsed) {
    int hours = elapsed / 3600;
    int minutes = (elapsed - hours * 3600) / 60;
    int seconds = elapsed - hours * 3600 - minutes * 60;
    char text[64];
    std::snprintf(text, sizeof text, "已用时间: %02d:%02d:%02d", hours, minutes, seconds);
    return text;
}
