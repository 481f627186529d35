// reelsmith probe FILE...: probes each file the way the dialog does when it is added and
// prints one JSON object per line from the task record the probe filled. Open failures are
// reported by the engine on standard error.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// A JSON string literal. UTF-8 passes through; bytes that are not UTF-8 (a file name in
// another encoding) become U+FFFD so the line stays valid JSON.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const size_t length = Utf8SequenceLength(text, i)) {
            out.append(text, i, length);
            i += length;
            continue;
        } else {
            out += "\\ufffd";
        }
        ++i;
    }
    out += '"';
    return out;
}

// The shortest text that reads back as the same float; JSON has no NaN or infinity.
std::string JsonNumber(float value) {
    if (value != value || value - value != 0) return "null";
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The playing time, or null when the probe found none (it leaves a negative marker then).
std::string JsonDuration(float seconds) { return seconds >= 0 ? JsonNumber(seconds) : "null"; }

}  // namespace

int RunProbeCommand(int argc, char** argv) {
    if (argc < 1) {
        std::fprintf(stderr, "usage: reelsmith probe FILE...\n");
        return 2;
    }
    bool allOpened = true;
    for (int i = 0; i < argc; ++i) {
        const std::string path = argv[i];
        const size_t slash = path.find_last_of('/');
        CPartFile task(slash == std::string::npos ? path : path.substr(slash + 1), path);
        if (!ProbeTask(task, 0)) allOpened = false;
        const std::string line = "{\"file\":" + JsonString(path) +
                                 ",\"duration\":" + JsonDuration(task.DurationSeconds) +
                                 ",\"width\":" + std::to_string(task.FrameWidth) +
                                 ",\"height\":" + std::to_string(task.FrameHeight) +
                                 ",\"fps\":" + JsonNumber(task.FrameRate) +
                                 ",\"frames\":" + std::to_string(task.TotalFrames) +
                                 ",\"channels\":" + std::to_string(task.AudioChannels) + "}\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    return allOpened ? 0 : 1;
}
