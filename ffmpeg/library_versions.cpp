/*
 * Builds the --version text: the FFmpeg release string, then one line per library, each giving the
 * run-time version that VersionLine unpacks.
 */
#include "ffmpeg/library_versions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// AV_VERSION_MAJOR, MINOR and MICRO split the packed version integer; each part is written as a
// plain decimal with no padding or fixed width.
std::string VersionLine(const char* name, unsigned version) {
    return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version)) + "\n";
}

}  // namespace

std::string EngineLibraryVersions() {
    return std::string("FFmpeg ") + av_version_info() + "\n" +
           VersionLine("libavformat", avformat_version()) +
           VersionLine("libavcodec", avcodec_version()) +
           VersionLine("libavutil", avutil_version()) +
           VersionLine("libswscale", swscale_version()) +
           VersionLine("libswresample", swresample_version());
}
