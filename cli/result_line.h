// The line `convert` prints on standard output for one file of its batch, once the file is
// done (or the batch ended before it): a text line for people and simple scripts, or, with
// --json, one JSON object. Pure text from the facts of the file's outcome; any thread.
//   converted: /v/a.mp4 -> /out/a.avi
//   failed: /v/b.mp4: no video stream
//   {"source":"/v/a.mp4","output":"/out/a.avi","status":"converted","reason":null,
//    "source_seconds":12.5,"frames":188,"wall_seconds":3.2}
#pragma once

#include <string>

#include "jobs/conversion_runner.h"

struct FileResult {
    std::string source;            // the path the file was converted from, bytes as they are
    std::string output;            // the output path planned for it
    bool started = false;          // false when the batch ended before this file began
    ConversionOutcome outcome;     // meaningful when started
    float sourceSeconds = -1;      // the probe's playing time; negative when unknown
    double wallSeconds = 0;        // how long its conversion took
    bool outputShortened = false;  // the output's name was cut short to fit its file system
};

// "converted: SOURCE -> OUTPUT" or "failed: SOURCE: WHY", with its end of line; a converted
// line says in parentheses when the output's name was cut short, and when the source ended
// early: "converted: /v/a.flv -> /out/a.avi (19.5 s of 60.0 s: the source ends early)". The control
// characters of the names and the reason written out (platform/printable_text.h).
std::string ResultText(const FileResult& result);

// One JSON object on one line, with its end of line. "status" is "converted", "failed" (an
// error, told in "reason") or "not converted" (the batch was stopped during or before it);
// "output" is null when no output file was left. A name that is not UTF-8 shows with U+FFFD in
// its string and whole, as hex digits of its bytes, in "source_hex" or "output_hex".
std::string ResultJson(const FileResult& result);
