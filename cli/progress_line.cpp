/*
 * Builds the one-line progress report of a conversion from a ProgressFacts record, plus the clock
 * text it uses for elapsed and remaining time. ProgressLine works out the share done, the speed
 * and the time left, then joins the head, name, frame count, bar and tail. Given a width, it first
 * shortens the name, then drops the bar, and then cuts the line's end at a UTF-8 boundary.
 * Translated texts are filled by Replaced, never used as printf formats.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "jobs/messages.h"

namespace {

constexpr size_t kBarWidth = 20;

std::string Printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string SafeName(const std::string& name) {
    std::string safe = name;
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and DEL become '?'. Bytes 0x80 and up stay, so a UTF-8 name keeps its
        // characters.
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return safe;
}

// The longest start of `text` of at most `bytes` bytes that does not end inside a UTF-8
// sequence.
std::string CutAtCharacter(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// `text` with its "%s" replaced by `value` (a translated text is data, never a format).
std::string Replaced(std::string text, const std::string& value) {
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

std::string ClockTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "--:--";
    // Rounds to whole seconds first, so 59.6 s shows as 1:00, not 0:59.
    const long long whole = std::llround(seconds);
    const long long hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    char text[48];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
    return text;
}

std::string ProgressLine(const ProgressFacts& facts, size_t width) {
    const bool known = facts.durationSeconds > 0;
    // The share is 1 when finished, converted over duration when the duration is known, and else
    // 0. Anything non-finite becomes 0, and the result is held to 0..1.
    double share = facts.finished ? 1.0
                   : known        ? facts.convertedSeconds / facts.durationSeconds
                                  : 0.0;
    if (!std::isfinite(share)) share = 0.0;
    share = std::clamp(share, 0.0, 1.0);
    const double speed = facts.wallSeconds > 0 ? facts.convertedSeconds / facts.wallSeconds : 0.0;

    std::string bar(kBarWidth, '-');
    if (known || facts.finished)
        std::fill_n(bar.begin(), static_cast<size_t>(std::floor(share * kBarWidth)), '#');
    const std::string barPart = " [" + bar + "]";
    std::string tail =
        " " + (known || facts.finished ? Printed("%5.1f%%", share * 100) : std::string("    ?%")) +
        "  " + Printed("%.2fx", speed) + "  ";
    if (facts.finished) {
        tail += Replaced(Translated("done in %s"), ClockTime(facts.wallSeconds));
    } else {
        // Time left is the remaining source seconds divided by the speed. Without a known duration
        // or a speed it is -1, which ClockTime prints as --:--.
        const double left =
            known && speed > 0 ? (facts.durationSeconds - facts.convertedSeconds) / speed : -1.0;
        tail +=
            Replaced(Translated("%s left"), ClockTime(left < 0 && known && speed > 0 ? 0.0 : left));
    }
    const std::string head =
        "[" + std::to_string(facts.place) + "/" + std::to_string(facts.count) + "] ";
    const std::string frames =
        ": " + Replaced(Translated("frame %s"), std::to_string(facts.frames));
    std::string name = SafeName(facts.name);
    if (width == 0) return head + name + frames + barPart + tail;

    // Narrower than the line: first the name gives way, then the bar, then the end of the line.
    const size_t limit = width > 1 ? width - 1 : 0;
    // The bar stays while at least a little of the name (four bytes: "x...") fits beside it.
    size_t fixed = head.size() + frames.size() + barPart.size() + tail.size();
    const bool withBar = fixed + std::min<size_t>(name.size(), 4) <= limit;
    if (!withBar) fixed -= barPart.size();
    // The room the name may take beside the fixed parts, or 0 when those alone reach the limit.
    const size_t room = limit > fixed ? limit - fixed : 0;
    // Example: with room 10 and a 30-byte name, the first 7 bytes (fewer at a character boundary)
    // plus "..." remain. With room 3 or less the name is left out.
    if (name.size() > room) name = room > 3 ? CutAtCharacter(name, room - 3) + "..." : "";
    std::string line = head + name + frames + (withBar ? barPart : "") + tail;
    // Even without the bar and the name, the fixed parts can exceed the limit. The line is then
    // cut at a character boundary and loses its end.
    if (line.size() > limit) line = CutAtCharacter(line, limit);
    return line;
}
