// The option parser: reads one option string from left to right and applies every option the
// moment it is read. Plain rows of OptionTable write the run's settings, handler rows run their
// handler ("-i" opens its input at once), and every name the table does not know goes to the
// generic option, which sets it by name on the run's codec, container or scaler defaults.
//
// Enters: the run, and the option text and output path of one RunEngine call. Leaves: the
// run's settings and tables; an option error or -h/-version leaves the run's exit request set
// and stops the parse. Runs on the thread that called RunEngine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ffmpeg/engine_state.h"
#include "ffmpeg/generic_options.h"

namespace engine {

// Flag bits of an OptionTable row.
enum OptionFlags : int {
    kHasArgument = 0x0001,
    kBoolean = 0x0002,
    kExpert = 0x0004,  // documentation only
    kText = 0x0008,
    kVideoOption = 0x0010,    // documentation only
    kAudioOption = 0x0020,    // documentation only
    kCaptureOption = 0x0040,  // documentation only
    kInteger = 0x0080,
    kFloat = 0x0100,
    kSubtitleOption = 0x0200,  // documentation only
    kTwoArgumentHandler = 0x0400,
    kInteger64 = 0x0800,
    kExit = 0x1000,
};

using OneArgumentHandler = int (*)(EngineRun& run, const char* argument);
using TwoArgumentHandler = int (*)(EngineRun& run, const char* name, const char* argument);

// One row. Exactly one target is set, the one its flags call for; a row with none of the
// kind bits is a one-argument handler.
struct OptionDef {
    const char* name;  // null in the terminating row
    int flags;
    int EngineSettings::*int_target;  // boolean and integer rows
    int64_t EngineSettings::*int64_target;
    float EngineSettings::*float_target;
    std::string EngineSettings::*text_target;
    OneArgumentHandler handler;
    TwoArgumentHandler two_argument_handler;
    const char* help;
    const char* argument_name;  // null when none
};

constexpr int kOptionCount = 107;
// kOptionCount rows in their fixed order, then a row whose name is null.
extern const OptionDef OptionTable[kOptionCount + 1];

// The first row whose name equals `name` exactly, or the terminating row.
const OptionDef* FindOption(const char* name);

// One option of an option string, as the parser reads it.
struct ParsedOption {
    std::string token;                    // as written, with its "-"
    const OptionDef* row;                 // its row, or the "default" row for generic options
    std::optional<std::string> argument;  // for rows that take one ("" when the text ends)
};

// Splits an option string into its options, in order: tokens are separated by single spaces,
// empty tokens and tokens that are not options are skipped, and "--" ends the options. The
// argument of an option whose name begins with "i" may hold spaces (a path): it ends at a
// space followed by a token the parser reads as an option ("-" and one more character,
// whether or not that option is known), or at the end.
std::vector<ParsedOption> SplitOptions(std::string_view line);

// Walks the option string `line` (SplitOptions), applying each option; then, with an output
// path, creates the output and returns that result (kOk or kFatal). Returns kFatal at once
// when an option asked the run to end (EngineRun::exit).
int ParseOptionText(EngineRun& run, std::string_view line, const char* outputPath);

// The options of a list of words already split: each word is one token, and the word after
// an option that takes an argument is that argument whole, whatever it holds (a path with
// spaces or " -f "). Otherwise the rules of SplitOptions: words that are not options are
// skipped, and "--" ends the options.
std::vector<ParsedOption> OptionsFromWords(const std::vector<std::string>& words);

// ParseOptions for words already split (OptionsFromWords).
int ParseOptionWords(EngineRun& run, const std::vector<std::string>& words, const char* outputPath);

enum class NumberKind { kInteger, kInteger64, kFloat };

// The number in `text`, or nullopt after printing why it is refused and requesting exit
// status 1: characters after the number, outside [minimum, maximum], or a fraction for an
// integer kind. `context` names the option in the messages.
std::optional<double> ParseNumberOrExit(EngineRun& run, const char* context, const char* text,
                                        NumberKind kind, double minimum, double maximum);

// The preset handler of -vpre, -apre and -spre: reads "<name>.ffpreset" (or
// "<codec>-<name>.ffpreset") from $HOME/.ffmpeg, then from "../". Returns 0, or -1 when no
// file was found or a line is bad.
int LoadPreset(EngineRun& run, const char* option, const char* presetName);

}  // namespace engine
