// Preset files: the options of -vpre, -apre and -spre, read from "<name>.ffpreset" files.
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ffmpeg/engine_state.h"
#include "ffmpeg/generic_options.h"
#include "ffmpeg/option_handlers.h"
#include "ffmpeg/options.h"

namespace engine {

namespace {

// A failed open leaves `file` closed, so the search goes on to the next name.
bool OpenPreset(const std::string& path, std::ifstream& file) {
    file.open(path);
    return file.is_open();
}

}  // namespace

// The option's first letter picks the codec name: 'v' video, 'a' audio, anything else subtitle.
// Folders are searched in order, $HOME/.ffmpeg first (when HOME is set), then "../". In each
// folder "<name>.ffpreset" is tried before "<codec>-<name>.ffpreset", and the first file that
// opens is used.
int LoadPreset(EngineRun& run, const char* option, const char* presetName) {
    const std::string& codecName = option[0] == 'v'   ? run.settings.video_codec_name
                                   : option[0] == 'a' ? run.settings.audio_codec_name
                                                      : run.settings.subtitle_codec_name;
    std::vector<std::pair<std::string, std::string>> folders;
    if (const char* home = std::getenv("HOME")) folders.emplace_back(home, "/.ffmpeg");
    folders.emplace_back("../", "");

    std::ifstream file;
    for (const auto& [base, sub] : folders) {
        if (OpenPreset(base + sub + "/" + presetName + ".ffpreset", file)) break;
        if (!codecName.empty() &&
            OpenPreset(base + sub + "/" + codecName + "-" + presetName + ".ffpreset", file)) {
            break;
        }
    }
    if (!file.is_open()) return -1;

    std::string line;
    while (std::getline(file, line)) {
        // Leading white space and blank lines vanish; a Windows line end is dropped.
        const size_t start = line.find_first_not_of(" \t\r\n\v\f");
        if (start == std::string::npos) continue;
        line.erase(0, start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line is a comment when its first character after leading white space is '#'.
        if (line[0] == '#') continue;
        const size_t equals = line.find('=');
        // Each other line must be key=value with a non-empty key and value. Anything else stops
        // reading with -1, and options from earlier lines stay applied.
        if (equals == 0 || equals == std::string::npos || equals + 1 == line.size()) return -1;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        // The three codec keys go to the codec handlers, whose results are not checked. Any other
        // key goes to SetGenericOption, and a failure there returns -1.
        if (key == "acodec") {
            handlers::OptAudioCodec(run, value.c_str());
        } else if (key == "vcodec") {
            handlers::OptVideoCodec(run, value.c_str());
        } else if (key == "scodec") {
            handlers::OptSubtitleCodec(run, value.c_str());
        } else if (SetGenericOption(run, key.c_str(), value.c_str()) < 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace engine
