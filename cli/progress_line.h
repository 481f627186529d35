// One report line of `convert`: the file's place in the batch, its name, frames written, a bar,
// the share done, the speed (seconds of the source converted per second) and the time left.
//   [2/30] clip.avi: frame 312 [#########-----------]  45.0%  1.85x  0:42 left
// Pure text; the caller decides where it goes and whether it redraws in place. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ProgressFacts {
    size_t place = 1;  // the file's place in the batch, from 1
    size_t count = 1;  // files in the batch
    std::string name;  // the file's name, bytes as they are
    int64_t frames = 0;
    double durationSeconds = 0;  // the source's playing time; 0 or less when unknown
    double convertedSeconds = 0;
    double wallSeconds = 0;  // since this file's conversion began
    bool finished = false;   // converted to the end: 100%, and the time it took
};

// The line without an end of line. Bytes of the name that would steer a terminal (control
// characters) show as '?'. With `width` > 0 (a terminal's columns) the name is shortened, at a
// character boundary and marked "...", so that the line fits in width - 1 columns and a redraw
// in place never wraps; 0 leaves the name whole.
std::string ProgressLine(const ProgressFacts& facts, size_t width);

// "M:SS", or "H:MM:SS" from an hour on; "--:--" for a negative or unknown (non-finite) time.
std::string ClockTime(double seconds);
