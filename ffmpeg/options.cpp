// The option parser: the tokenizer, the numbers of plain rows and the walk over the option
// string. The table is in option_table.cpp, its handlers in option_handlers.cpp, the -target
// presets in target_presets.cpp, the generic option in generic_options.cpp and the preset
// files in preset_files.cpp.
#include "ffmpeg/options.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ffmpeg/generic_options.h"
#include "ffmpeg/output.h"
#include "ffmpeg/run_report.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Numbers.

namespace {
// 9223372036854775807 as a double: the top of the 64-bit range, one above INT64_MAX.
constexpr double kTwoToThe63 = 9223372036854775808.0;
}  // namespace

std::optional<double> ParseNumberOrExit(EngineRun& run, const char* context, const char* text,
                                        NumberKind kind, double minimum, double maximum) {
    char* tail = nullptr;
    const double value = std::strtod(text, &tail);
    if (*tail != '\0') {
        ReportRunError(&run.report, "Expected number for %s but found: %s\n", context, text);
    } else if (std::isnan(value) || value < minimum || value > maximum) {
        ReportRunError(&run.report, "The value for %s was %s which is not within %f - %f\n",
                       context, text, minimum, maximum);
    } else if (kind != NumberKind::kFloat && value < kTwoToThe63 &&
               static_cast<double>(static_cast<int64_t>(value)) != value) {
        ReportRunError(&run.report, "Expected int64 for %s but found %s\n", context, text);
    } else {
        return value;
    }
    RequestExit(run, 1);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The parser.

namespace {

// The text up to the next space (consumed) or the end.
std::string NextToken(std::string_view line, size_t& position) {
    const size_t space = line.find(' ', position);
    const size_t end = space == std::string_view::npos ? line.size() : space;
    std::string token(line.substr(position, end - position));
    position = space == std::string_view::npos ? line.size() : space + 1;
    return token;
}

// True when the token at `dash` is one the parser reads as an option: "-" and at least one
// more character. A lone "-" is skipped by the parser, so it belongs to a path.
bool StartsOption(std::string_view line, size_t dash) {
    return dash + 1 < line.size() && line[dash] == '-' && line[dash + 1] != ' ';
}

// The argument of an option whose name begins with "i": it may hold spaces (a path), and ends
// at a space followed by a token that the parser reads as an option, or at the end of the
// text. Whether that option is then accepted is the parser's affair: a path never takes in a
// misspelt option after it.
std::string ReadPathArgument(std::string_view line, size_t& position) {
    size_t search = position;
    while (true) {
        const size_t space = line.find(" -", search);
        if (space == std::string_view::npos) break;
        if (StartsOption(line, space + 1)) {
            std::string argument(line.substr(position, space - position));
            position = space + 1;
            return argument;
        }
        search = space + 1;
    }
    std::string argument(line.substr(position));
    position = line.size();
    return argument;
}

void ReportUnrecognised(EngineRun& run, std::string_view line, const std::string& token) {
    ReportRunError(&run.report, "%.*s: unrecognized option '%s'\n", static_cast<int>(line.size()),
                   line.data(), token.c_str());
    RequestExit(run, 1);
}

// The number rows whose values become products or casts in the engine, with the range that
// leaves room for; the other number rows take their type's whole range.
struct RowRange {
    const char* name;
    double minimum, maximum;
};
constexpr RowRange kNarrowerRanges[] = {
    {"aq", -INT_MAX / FF_QP2LAMBDA, INT_MAX / FF_QP2LAMBDA},  // times FF_QP2LAMBDA, an int
    {"muxdelay", -INT_MAX / 1e6, INT_MAX / 1e6},              // seconds, held in µs as an int
    {"muxpreload", -INT_MAX / 1e6, INT_MAX / 1e6},
    {"vdt", AVDISCARD_NONE, AVDISCARD_ALL},  // a discard level
};

// Narrows [minimum, maximum] to the row's own range, if it has one.
void NarrowRange(const std::string& name, double& minimum, double& maximum) {
    for (const RowRange& range : kNarrowerRanges) {
        if (name != range.name) continue;
        minimum = range.minimum;
        maximum = range.maximum;
    }
}

// Applies one row; false when the run must end.
bool ApplyRow(EngineRun& run, const OptionDef& row, const std::string& name, const char* argument,
              std::string_view line, const std::string& token) {
    const int flags = row.flags;
    const char* text = argument != nullptr ? argument : "";
    if (flags & kText) {
        run.settings.*(row.text_target) = text;
    } else if (flags & kBoolean) {
        run.settings.*(row.int_target) = 1;
    } else if (flags & kInteger) {
        double minimum = INT_MIN, maximum = INT_MAX;
        NarrowRange(name, minimum, maximum);
        const auto value =
            ParseNumberOrExit(run, name.c_str(), text, NumberKind::kInteger, minimum, maximum);
        if (!value) return false;
        run.settings.*(row.int_target) = static_cast<int>(*value);
    } else if (flags & kInteger64) {
        const auto value = ParseNumberOrExit(run, name.c_str(), text, NumberKind::kInteger64,
                                             -9223372036854775808.0, 9223372036854775807.0);
        if (!value) return false;
        // The top of the range reads as 2^63, which only INT64_MAX stands for.
        run.settings.*(row.int64_target) =
            *value >= kTwoToThe63 ? INT64_MAX : static_cast<int64_t>(*value);
    } else if (flags & kFloat) {
        // Float settings take any value a float holds: their defaults (10.0, -99999.0) lie
        // outside -1..1, and so do the mux delays in seconds.
        double minimum = -FLT_MAX, maximum = FLT_MAX;
        NarrowRange(name, minimum, maximum);
        const auto value =
            ParseNumberOrExit(run, name.c_str(), text, NumberKind::kFloat, minimum, maximum);
        if (!value) return false;
        run.settings.*(row.float_target) = static_cast<float>(*value);
    } else if (!(flags & kTwoArgumentHandler)) {
        row.handler(run, argument);
    } else if (row.two_argument_handler(run, name.c_str(), text) < 0) {
        if (!run.exit.requested) ReportUnrecognised(run, line, token);
        return false;
    }
    return !run.exit.requested;
}

}  // namespace

std::vector<ParsedOption> SplitOptions(std::string_view line) {
    const OptionDef* const genericRow = FindOption("default");
    std::vector<ParsedOption> options;
    size_t position = 0;
    while (position < line.size()) {
        std::string token = NextToken(line, position);
        if (token.size() < 2 || token[0] != '-') continue;
        if (token == "--") break;
        const OptionDef* row = FindOption(token.c_str() + 1);
        if (row->name == nullptr) row = genericRow;
        ParsedOption option{std::move(token), row, std::nullopt};
        if (row->flags & kHasArgument) {
            option.argument = option.token[1] == 'i' ? ReadPathArgument(line, position)
                                                     : NextToken(line, position);
        }
        options.push_back(std::move(option));
    }
    return options;
}

namespace {

// Applies `options` in order (`line` is their text, for messages), then creates the output.
int ApplyOptions(EngineRun& run, const std::vector<ParsedOption>& options, std::string_view line,
                 const char* outputPath) {
    for (const ParsedOption& option : options) {
        const char* argument = option.argument ? option.argument->c_str() : nullptr;
        if (!ApplyRow(run, *option.row, option.token.substr(1), argument, line, option.token)) {
            return kFatal;
        }
        if (option.row->flags & kExit) {
            RequestExit(run, 0);
            return kFatal;
        }
    }
    if (outputPath != nullptr) return OpenOutputFile(run, outputPath);
    return kOk;
}

}  // namespace

int ParseOptionText(EngineRun& run, std::string_view line, const char* outputPath) {
    return ApplyOptions(run, SplitOptions(line), line, outputPath);
}

std::vector<ParsedOption> OptionsFromWords(const std::vector<std::string>& words) {
    const OptionDef* const genericRow = FindOption("default");
    std::vector<ParsedOption> options;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& token = words[i];
        if (token.size() < 2 || token[0] != '-') continue;
        if (token == "--") break;
        const OptionDef* row = FindOption(token.c_str() + 1);
        if (row->name == nullptr) row = genericRow;
        ParsedOption option{token, row, std::nullopt};
        if (row->flags & kHasArgument) option.argument = i + 1 < words.size() ? words[++i] : "";
        options.push_back(std::move(option));
    }
    return options;
}

int ParseOptionWords(EngineRun& run, const std::vector<std::string>& words,
                     const char* outputPath) {
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    return ApplyOptions(run, OptionsFromWords(words), line, outputPath);
}

}  // namespace engine
