// The elapsed-time label of a conversion run: seconds since Start from two times of day, and
// the label text. Pure functions; any thread.
#pragma once

#include <string>

constexpr int kSecondsPerDay = 86400;

// Seconds since midnight.
int SecondsOfDay(int hours, int minutes, int seconds);

// Seconds from `start` to `now`, both times of day in seconds; a `now` earlier than `start`
// means midnight has passed in between. A run of a day or longer therefore starts again at 0.
int ElapsedSeconds(int start, int now);

// "已用时间: HH:MM:SS" for `elapsed` seconds (0 to 86399).
std::string ElapsedLabel(int elapsed);
