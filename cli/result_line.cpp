#include "cli/result_line.h"

#include <cmath>

#include "cli/json_text.h"
#include "platform/printable_text.h"

namespace {

// Why the file was not converted, in a few words; the engine's messages often begin with the
// path themselves, and it is said once.
std::string Reason(const FileResult& result) {
    if (!result.started) return "not converted";
    if (result.outcome.result == ConversionResult::Stopped) return "stopped";
    std::string reason = result.outcome.message.empty() ? "not converted" : result.outcome.message;
    for (const std::string& name : {result.source, platform::PrintableText(result.source)}) {
        const std::string prefix = name + ": ";
        if (reason.size() > prefix.size() && reason.compare(0, prefix.size(), prefix) == 0) {
            reason.erase(0, prefix.size());
            break;
        }
    }
    return reason;
}

bool Converted(const FileResult& result) {
    return result.started && result.outcome.result == ConversionResult::Converted;
}

// A stopped run keeps the complete file converted so far; a failed one leaves none.
bool LeftAnOutput(const FileResult& result) {
    return result.started && result.outcome.result != ConversionResult::Failed;
}

// `"key":"text"`, and `,"key_hex":"..."` after it when the text is not UTF-8.
std::string NameMembers(const char* key, const std::string& name) {
    std::string members = std::string("\"") + key + "\":" + JsonString(name);
    if (!IsUtf8(name)) members += std::string(",\"") + key + "_hex\":" + JsonHex(name);
    return members;
}

}  // namespace

// A name may hold line breaks and escape sequences: the line shows them written out, so it
// stays one line and the terminal shows what the name holds.
std::string ResultText(const FileResult& result) {
    using platform::PrintableText;
    if (Converted(result)) {
        std::string line =
            "converted: " + PrintableText(result.source) + " -> " + PrintableText(result.output);
        if (result.outputShortened) line += " (the name was cut short to fit the file system)";
        const std::string early = SourceEndsEarlyNote(result.sourceSeconds, result.outcome);
        if (!early.empty()) line += " (" + early + ")";
        return line + "\n";
    }
    return "failed: " + PrintableText(result.source) + ": " + PrintableText(Reason(result)) + "\n";
}

std::string ResultJson(const FileResult& result) {
    const bool converted = Converted(result);
    const bool stopped = !result.started || result.outcome.result == ConversionResult::Stopped;
    std::string line = "{" + NameMembers("source", result.source) + ",";
    line += LeftAnOutput(result) ? NameMembers("output", result.output) : "\"output\":null";
    line += ",\"status\":";
    line += converted ? "\"converted\"" : stopped ? "\"not converted\"" : "\"failed\"";
    const std::string reason = result.started ? Reason(result) : "not started";
    line += ",\"reason\":" + (converted ? std::string("null") : JsonString(reason));
    line += ",\"source_seconds\":" +
            (result.sourceSeconds >= 0 ? JsonNumber(result.sourceSeconds) : "null");
    line += ",\"frames\":" + std::to_string(result.started ? result.outcome.framesWritten : 0);
    // To the millisecond: a finer figure only measures the clock.
    line += ",\"wall_seconds\":" + JsonNumber(std::round(result.wallSeconds * 1000) / 1000) + "}\n";
    return line;
}
