/*
 * Checks a small script format against a fixed grammar, line by line, without evaluating it.
 * ReadFrameServerScript splits the file into lines and matches each one against three statement
 * shapes through ReadCall and ReadString. It tracks whether the source has been seen in order to
 * enforce the statements' order. FrameServerStringLiteral produces strings that ReadString reads
 * back unchanged.
 */
#include "platform/frame_server_script.h"

#include <vector>

#include "platform/files.h"

namespace platform {

namespace {

// The plugins this program loads; a LoadPlugin of anything else is refused.
const char* const kPluginFiles[] = {"/plugins/DirectShowSource.dll", "/plugins/VSFilter.dll",
                                    "/plugins/AutoCrop.dll", "/plugins/SimpleResize.dll"};

bool StartsWith(const std::string& text, size_t pos, const std::string& prefix) {
    return text.compare(pos, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Reads a string at `*pos`, leaving `*pos` after its closing quotes.
bool ReadString(const std::string& line, size_t* pos, std::string* text) {
    // Triple quotes are tried first, so `"""a"b"""` reads as `a"b` while `"a"` reads as `a`.
    const std::string quote = StartsWith(line, *pos, "\"\"\"") ? "\"\"\"" : "\"";
    if (!StartsWith(line, *pos, quote)) return false;
    size_t start = *pos + quote.size();
    size_t end = line.find(quote, start);
    if (end == std::string::npos) return false;
    *text = line.substr(start, end - start);
    *pos = end + quote.size();
    return true;
}

// Matches `name(` + string + `tail` as the whole line; the string goes to `*argument`.
bool ReadCall(const std::string& line, const std::string& name, const std::string& tail,
              std::string* argument) {
    // The string must start right after "name(", and `tail` must match the rest of the line
    // exactly.
    size_t pos = name.size() + 1;
    return StartsWith(line, 0, name + "(") && ReadString(line, &pos, argument) &&
           line.compare(pos, std::string::npos, tail) == 0;
}

bool IsKnownPlugin(const std::string& path) {
    // The path must be longer than the plugin suffix, so some folder comes before "/plugins/". A
    // path of exactly "/plugins/VSFilter.dll" is refused.
    for (const char* file : kPluginFiles)
        if (path.size() > std::char_traits<char>::length(file) && EndsWith(path, file)) return true;
    return false;
}

}  // namespace

bool IsFrameServerScriptPath(const std::string& path) { return EndsWith(path, ".avs"); }

bool FrameServerStringLiteral(const std::string& text, std::string* literal) {
    // A final double quote is refused because ReadString would close too early. The text `a"`
    // would become `"""a""""`, the first `"""` found starts at the text's own quote, and the
    // string reads back as `a`.
    if (text.find_first_of("\r\n") != std::string::npos ||
        text.find("\"\"\"") != std::string::npos || (!text.empty() && text.back() == '"'))
        return false;
    const std::string quote = text.find('"') == std::string::npos ? "\"" : "\"\"\"";
    *literal = quote + text + quote;
    return true;
}

bool ReadFrameServerScript(const std::string& path, FrameServerScript* script) {
    std::string text;
    if (ReadWholeFile(path, &text) != 0) return false;

    std::vector<std::string> lines;
    // A final line feed adds no empty line, but a blank line inside the text does, and it is
    // refused below. A file with "\r\n" endings leaves "\r" on each line, which no statement
    // matches.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    // LoadPlugin lines, then the source, then at most the left-channel request.
    FrameServerScript read;
    bool haveSource = false;
    std::string argument;
    for (const std::string& line : lines) {
        if (!haveSource && ReadCall(line, "LoadPlugin", ")", &argument)) {
            // A plugin path is only checked, never kept.
            if (!IsKnownPlugin(argument)) return false;
        } else if (!haveSource &&
                   ReadCall(line, "DirectShowSource", ",convertfps=true)", &argument)) {
            if (argument.empty()) return false;
            read.source = argument;
            haveSource = true;
        } else if (haveSource && !read.leftChannelOnly && line == "GetLeftChannel()") {
            read.leftChannelOnly = true;
        } else {
            // This branch is also reached by a second source, a LoadPlugin after the source, or a
            // second GetLeftChannel.
            return false;
        }
    }
    if (!haveSource) return false;
    // A null `script` makes the call a validity check only.
    if (script) *script = read;
    return true;
}

}  // namespace platform
