// Stands in for the frame server that served ".avs" scripts. It reads a script and accepts
// exactly the statements this program writes, one a line:
//   LoadPlugin("<folder>/plugins/<plugin>.dll")   any number, first; acknowledged, nothing loaded
//   DirectShowSource("<source>",convertfps=true)  once; the path the engine opens
//   GetLeftChannel()                              optional, last; keep the left channel alone
// Strings are "..." or, for text holding a double quote, """...""" (no escapes inside either).
// Anything else, and a missing or empty script, is refused. Any thread; no state.
#pragma once

#include <string>

namespace platform {

struct FrameServerScript {
    std::string source;            // the path DirectShowSource opens
    bool leftChannelOnly = false;  // GetLeftChannel(): the sound becomes its left channel alone
};

// True for a path the frame server would take (it ends in ".avs").
bool IsFrameServerScriptPath(const std::string& path);

// Writes `text` as a string of the script language into `*literal`: "text", or """text"""
// when it holds a double quote. False, with `*literal` untouched, for text that no string can
// hold: a line break, three double quotes in a row, or a double quote at its end.
bool FrameServerStringLiteral(const std::string& text, std::string* literal);

// Reads the script at `path`. False for a missing or empty script or any other content.
bool ReadFrameServerScript(const std::string& path, FrameServerScript* script);

}  // namespace platform
