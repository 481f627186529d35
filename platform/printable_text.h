// Names from outside (file names above all) quoted in a line of text for a terminal or a log:
// a name may hold any byte but "/" and NUL, and a line break or an escape sequence in it would
// forge lines ("converted: ...") or drive the terminal. Pure function; any thread.
#pragma once

#include <string>

namespace platform {

// `text` with every control character written out: a line feed as "\n", the other C0 controls
// (a carriage return, an escape, a tab...) and DEL as "\xNN", and the C1 controls (U+0080 to
// U+009F, which some terminals obey) as the "\xNN" of their two UTF-8 bytes. Every other byte,
// UTF-8 or not, stays as it is.
std::string PrintableText(const std::string& text);

}  // namespace platform
