// The option table: one row per option, in the fixed order of the old command line.
#include <cstring>
#include <string>

#include "ffmpeg/option_handlers.h"
#include "ffmpeg/options.h"

namespace engine {
namespace {

using namespace handlers;

// Builds a row with every setting target and both handlers null. It is used directly only for the
// terminating row, whose null name stops FindOption. Every other row gets its one target or
// handler from the helpers below, because ApplyRow chooses which member to use from the flags
// alone.
constexpr OptionDef Row(const char* name, int flags, const char* help,
                        const char* argumentName = nullptr) {
    // The positional initializers must follow OptionDef's declaration order: name, flags, the four
    // setting targets, the one-argument handler, the two-argument handler, then help and argument
    // name. If the struct's fields move, this list has to move with them, since nullptr fits any
    // of the pointer members.
    return OptionDef{name,    flags,   nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, help,    argumentName};
}
// Used for boolean and integer rows. With kBoolean (0x0002) ApplyRow stores 1 and reads no
// argument. With kInteger (0x0080) it parses the argument within INT_MIN..INT_MAX, unless
// options.cpp narrows the range by name. For example, "-vdt" is limited to the discard levels, and
// "-vsync 1" (flags 0x0085) stores 1 in video_sync_method.
constexpr OptionDef IntRow(const char* name, int flags, int EngineSettings::*target,
                           const char* help, const char* argumentName = nullptr) {
    OptionDef row = Row(name, flags, help, argumentName);
    // Only this member is changed from the base row, so the row keeps exactly one target, as
    // OptionDef requires.
    row.int_target = target;
    return row;
}
// Used for kInteger64 (0x0800) rows; here only "-fs" is one. The argument may span the whole
// 64-bit range, and a text that reads as 2^63 is stored as INT64_MAX. For example, "-fs 1000000"
// sets limit_filesize to 1000000.
constexpr OptionDef Int64Row(const char* name, int flags, int64_t EngineSettings::*target,
                             const char* help, const char* argumentName = nullptr) {
    OptionDef row = Row(name, flags, help, argumentName);
    // Same one-target rule as IntRow.
    row.int64_target = target;
    return row;
}
// Used for kFloat (0x0100) rows. ApplyRow accepts -FLT_MAX..FLT_MAX except for "aq", "muxdelay"
// and "muxpreload", whose narrower ranges leave room for the later conversion to an int.
// "-muxdelay 0.7" is stored as a float here and turned into microseconds only when the output is
// opened.
constexpr OptionDef FloatRow(const char* name, int flags, float EngineSettings::*target,
                             const char* help, const char* argumentName = nullptr) {
    OptionDef row = Row(name, flags, help, argumentName);
    // Same one-target rule as IntRow.
    row.float_target = target;
    return row;
}
// Used for text rows. kText (0x0008) is the first flag ApplyRow tests, so the argument is stored
// as written. An option at the very end of the text, with no argument after it, stores "".
constexpr OptionDef TextRow(const char* name, int flags, std::string EngineSettings::*target,
                            const char* help, const char* argumentName = nullptr) {
    OptionDef row = Row(name, flags, help, argumentName);
    // Same one-target rule as IntRow.
    row.text_target = target;
    return row;
}
// The handler receives the argument, or null when the row lacks kHasArgument, as with "L",
// "newvideo" and "vstats". ApplyRow ignores the returned int, so a one-argument handler can stop
// the parse only by setting the run's exit request.
constexpr OptionDef HandlerRow(const char* name, int flags, OneArgumentHandler handler,
                               const char* help, const char* argumentName = nullptr) {
    OptionDef row = Row(name, flags, help, argumentName);
    // Leaves two_argument_handler null, so the row must not carry kTwoArgumentHandler.
    row.handler = handler;
    return row;
}
// The row must carry kTwoArgumentHandler (0x0400), or ApplyRow would call the one-argument member.
// The handler also receives the option name without its dash. That is how one handler serves
// several rows: OptTime for t/ss/itsoffset, OptBitrate for b/vb/ab, OptBitstreamFilter and
// OptPreset for their a/v/s forms. A negative return is reported as an unrecognized option, unless
// the handler already requested exit.
constexpr OptionDef Handler2Row(const char* name, int flags, TwoArgumentHandler handler,
                                const char* help, const char* argumentName = nullptr) {
    OptionDef row = Row(name, flags, help, argumentName);
    // Leaves handler null, so ApplyRow must reach this row only through the two-argument branch.
    row.two_argument_handler = handler;
    return row;
}

using S = EngineSettings;

}  // namespace

// The flags are OptionFlags bits. For example, 0x0401 is kHasArgument|kTwoArgumentHandler and
// 0x0085 is kHasArgument|kExpert|kInteger. kExpert, kVideoOption, kAudioOption, kCaptureOption and
// kSubtitleOption only document the row. After a kExit (0x1000) row's handler runs, ApplyOptions
// requests exit status 0 and stops. Any row with an argument whose name starts with "i" (i,
// itsoffset, itsscale, intra_matrix, inter_matrix) has that argument read as a path that may
// contain spaces.
const OptionDef OptionTable[kOptionCount + 1] = {
    HandlerRow("L", 0x1000, ShowNothing, "show license"),
    HandlerRow("h", 0x1000, ShowNothing, "show help"),
    HandlerRow("version", 0x1000, ShowVersion, "show version"),
    HandlerRow("formats", 0x1000, ShowNothing, "show available formats, codecs, protocols..."),
    HandlerRow("f", 0x0001, OptFormat, "force format", "fmt"),
    HandlerRow("i", 0x0001, OptInput, "input file name", "filename"),
    IntRow("y", 0x0002, &S::y, "overwrite output files"),
    HandlerRow("map", 0x0005, OptMap, "set input stream mapping",
               "file:stream[:syncfile:syncstream]"),
    HandlerRow("map_meta_data", 0x0005, OptMapMetaData,
               "set meta data information of outfile "
               "from infile",
               "outfile:infile"),
    Handler2Row("t", 0x0401, OptTime, "record or transcode \"duration\" seconds of audio/video",
                "duration"),
    Int64Row("fs", 0x0801, &S::limit_filesize, "set the limit file size in bytes", "limit_size"),
    Handler2Row("ss", 0x0401, OptTime, "set the start time offset", "time_off"),
    Handler2Row("itsoffset", 0x0401, OptTime, "set the input ts offset", "time_off"),
    HandlerRow("itsscale", 0x0001, OptInputTimestampScale, "set the input ts scale",
               "stream:scale"),
    TextRow("title", 0x0009, &S::title, "set the title", "string"),
    Handler2Row("timestamp", 0x0401, OptRecordingTimestamp, "set the timestamp", "time"),
    TextRow("author", 0x0009, &S::author, "set the author", "string"),
    TextRow("copyright", 0x0009, &S::copyright, "set the copyright", "string"),
    TextRow("comment", 0x0009, &S::comment, "set the comment", "string"),
    TextRow("genre", 0x0009, &S::genre, "set the genre", "string"),
    TextRow("album", 0x0009, &S::album, "set the album", "string"),
    IntRow("dframes", 0x0081, &S::max_data_frames, "set the number of data frames to record",
           "number"),
    IntRow("benchmark", 0x0006, &S::benchmark, "add timings for benchmarking"),
    IntRow("dump", 0x0006, &S::do_pkt_dump, "dump each input packet"),
    IntRow("hex", 0x0006, &S::do_hex_dump, "when dumping packets, also dump the payload"),
    IntRow("re", 0x0006, &S::rate_emu, "read input at native frame rate"),
    IntRow("loop_input", 0x0006, &S::loop_input, "loop (current only works with images)"),
    IntRow("loop_output", 0x0085, &S::loop_output,
           "number of times to loop output in formats that support looping (0 loops forever)"),
    Handler2Row("v", 0x0401, OptVerbose, "control amount of logging", "number"),
    HandlerRow("target", 0x0001, OptTarget,
               "specify target file type (\"vcd\", \"svcd\", \"dvd\", \"dv\", \"dv50\", "
               "\"pal-vcd\", \"ntsc-svcd\", ...)",
               "type"),
    Handler2Row("threads", 0x0405, OptThreads, "thread count", "count"),
    IntRow("vsync", 0x0085, &S::video_sync_method, "video sync method"),
    IntRow("async", 0x0085, &S::audio_sync_method, "audio sync method"),
    FloatRow("adrift_threshold", 0x0105, &S::audio_drift_threshold, "audio drift threshold",
             "threshold"),
    IntRow("vglobal", 0x0085, &S::video_global_header, "video global header storage type"),
    IntRow("copyts", 0x0006, &S::copy_ts, "copy timestamps"),
    IntRow("shortest", 0x0006, &S::opt_shortest, "finish encoding within shortest input"),
    FloatRow("dts_delta_threshold", 0x0105, &S::dts_delta_threshold,
             "timestamp discontinuity delta threshold", "threshold"),
    IntRow("programid", 0x0085, &S::opt_programid, "desired program number"),
    IntRow("xerror", 0x0002, &S::exit_on_error, "exit on error", "error"),
    IntRow("copyinkf", 0x0006, &S::copy_initial_nonkeyframes, "copy initial non-keyframes"),
    Handler2Row("b", 0x0411, OptBitrate, "set bitrate (in bits/s)", "bitrate"),
    Handler2Row("vb", 0x0411, OptBitrate, "set bitrate (in bits/s)", "bitrate"),
    IntRow("vframes", 0x0091, &S::max_video_frames, "set the number of video frames to record",
           "number"),
    Handler2Row("r", 0x0411, OptFrameRate, "set frame rate (Hz value, fraction or abbreviation)",
                "rate"),
    HandlerRow("s", 0x0011, OptFrameSize, "set frame size (WxH or abbreviation)", "size"),
    HandlerRow("aspect", 0x0011, OptAspect, "set aspect ratio (4:3, 16:9 or 1.3333, 1.7777)",
               "aspect"),
    HandlerRow("pix_fmt", 0x0015, OptPixelFormat,
               "set pixel format, 'list' as argument shows all the pixel formats supported",
               "format"),
    HandlerRow("croptop", 0x0011, OptCropTop, "set top crop band size (in pixels)", "size"),
    HandlerRow("cropbottom", 0x0011, OptCropBottom, "set bottom crop band size (in pixels)",
               "size"),
    HandlerRow("cropleft", 0x0011, OptCropLeft, "set left crop band size (in pixels)", "size"),
    HandlerRow("cropright", 0x0011, OptCropRight, "set right crop band size (in pixels)", "size"),
    HandlerRow("padtop", 0x0011, OptPadTop, "set top pad band size (in pixels)", "size"),
    HandlerRow("padbottom", 0x0011, OptPadBottom, "set bottom pad band size (in pixels)", "size"),
    HandlerRow("padleft", 0x0011, OptPadLeft, "set left pad band size (in pixels)", "size"),
    HandlerRow("padright", 0x0011, OptPadRight, "set right pad band size (in pixels)", "size"),
    HandlerRow("padcolor", 0x0011, OptPadColor, "set color of pad bands (Hex 000000 thru FFFFFF)",
               "color"),
    IntRow("intra", 0x0016, &S::intra_only, "use only intra frames"),
    IntRow("vn", 0x0012, &S::video_disable, "disable video"),
    IntRow("vdt", 0x0095, &S::video_discard, "discard threshold", "n"),
    HandlerRow("qscale", 0x0015, OptQuantiserScale, "use fixed video quantizer scale (VBR)", "q"),
    HandlerRow("rc_override", 0x0015, OptRateControlOverride,
               "rate control override for specific intervals", "override"),
    HandlerRow("vcodec", 0x0011, OptVideoCodec, "force video codec ('copy' to copy stream)",
               "codec"),
    Handler2Row("me_threshold", 0x0415, OptMeThreshold, "motion estimaton threshold", "threshold"),
    IntRow("sameq", 0x0012, &S::same_quality, "use same video quality as source (implies VBR)"),
    HandlerRow("pass", 0x0011, OptPass, "select the pass number (1 or 2)", "n"),
    TextRow("passlogfile", 0x0019, &S::pass_logfilename_prefix,
            "select two pass log file name prefix", "prefix"),
    IntRow("deinterlace", 0x0016, &S::do_deinterlace, "deinterlace pictures"),
    IntRow("psnr", 0x0016, &S::do_psnr, "calculate PSNR of compressed frames"),
    HandlerRow("vstats", 0x0014, OptVideoStats, "dump video coding statistics to file"),
    HandlerRow("vstats_file", 0x0015, OptVideoStatsFile, "dump video coding statistics to file",
               "file"),
    HandlerRow("intra_matrix", 0x0015, OptIntraMatrix, "specify intra matrix coeffs", "matrix"),
    HandlerRow("inter_matrix", 0x0015, OptInterMatrix, "specify inter matrix coeffs", "matrix"),
    HandlerRow("top", 0x0015, OptTopFieldFirst, "top=1/bottom=0/auto=-1 field first"),
    IntRow("dc", 0x0095, &S::intra_dc_precision, "intra_dc_precision", "precision"),
    HandlerRow("vtag", 0x0015, OptVideoTag, "force video tag/fourcc", "fourcc/tag"),
    HandlerRow("newvideo", 0x0010, OptNewStream,
               "add a new video stream to the current output "
               "stream"),
    IntRow("qphist", 0x0016, &S::qp_hist, "show QP histogram"),
    IntRow("force_fps", 0x0016, &S::force_fps,
           "force the selected framerate, disable the best supported framerate selection"),
    Handler2Row("ab", 0x0421, OptBitrate, "set bitrate (in bits/s)", "bitrate"),
    IntRow("aframes", 0x00A1, &S::max_audio_frames, "set the number of audio frames to record",
           "number"),
    FloatRow("aq", 0x0121, &S::audio_qscale, "set audio quality (codec-specific)", "quality"),
    Handler2Row("ar", 0x0421, OptAudioRate, "set audio sampling rate (in Hz)", "rate"),
    Handler2Row("ac", 0x0421, OptAudioChannels, "set number of audio channels", "channels"),
    IntRow("an", 0x0022, &S::audio_disable, "disable audio"),
    HandlerRow("acodec", 0x0021, OptAudioCodec, "force audio codec ('copy' to copy stream)",
               "codec"),
    HandlerRow("atag", 0x0025, OptAudioTag, "force audio tag/fourcc", "fourcc/tag"),
    IntRow("vol", 0x00A1, &S::audio_volume, "change audio volume (256=normal)", "volume"),
    HandlerRow("newaudio", 0x0020, OptNewStream,
               "add a new audio stream to the current output stream"),
    TextRow("alang", 0x0029, &S::audio_language,
            "set the ISO 639 language code (3 letters) of the current audio stream", "code"),
    HandlerRow("sample_fmt", 0x0025, OptSampleFormat,
               "set sample format, 'list' as argument shows all the sample formats supported",
               "format"),
    IntRow("sn", 0x0202, &S::subtitle_disable, "disable subtitle"),
    HandlerRow("scodec", 0x0201, OptSubtitleCodec, "force subtitle codec ('copy' to copy stream)",
               "codec"),
    HandlerRow("newsubtitle", 0x0200, OptNewStream,
               "add a new subtitle stream to the current output stream"),
    TextRow("slang", 0x0209, &S::subtitle_language,
            "set the ISO 639 language code (3 letters) of the current subtitle stream", "code"),
    HandlerRow("vc", 0x0055, OptVideoChannel, "set video grab channel (DV1394 only)", "channel"),
    HandlerRow("tvstd", 0x0055, OptTelevisionStandard,
               "set television standard (NTSC, PAL (SECAM))", "standard"),
    IntRow("isync", 0x0046, &S::input_sync, "sync read on input"),
    FloatRow("muxdelay", 0x0105, &S::mux_max_delay, "set the maximum demux-decode delay",
             "seconds"),
    FloatRow("muxpreload", 0x0105, &S::mux_preload, "set the initial demux-decode delay",
             "seconds"),
    Handler2Row("absf", 0x0425, OptBitstreamFilter, "", "bitstream_filter"),
    Handler2Row("vbsf", 0x0415, OptBitstreamFilter, "", "bitstream_filter"),
    Handler2Row("sbsf", 0x0605, OptBitstreamFilter, "", "bitstream_filter"),
    Handler2Row("apre", 0x0425, OptPreset, "set the audio options to the indicated preset",
                "preset"),
    Handler2Row("vpre", 0x0415, OptPreset, "set the video options to the indicated preset",
                "preset"),
    Handler2Row("spre", 0x0605, OptPreset, "set the subtitle options to the indicated preset",
                "preset"),
    Handler2Row("default", 0x0435, OptDefault, "generic catch all option", ""),
    Row(nullptr, 0, nullptr),
};

// Scans the rows in order with an exact strcmp and stops at the null-named terminator. The first
// matching row wins, so a later duplicate name would never be found. A miss returns the
// terminator, which SplitOptions and OptionsFromWords detect by its null name and replace with the
// "default" row. For example, "vb" finds its row, while "vbr" falls through to the generic option.
// `name` must not be null.
const OptionDef* FindOption(const char* name) {
    // Starts at the first row; the terminator guarantees that the loop ends.
    const OptionDef* row = OptionTable;
    while (row->name != nullptr && std::strcmp(row->name, name) != 0) ++row;
    // Points into the static table and is never null; on a miss it is the terminator, whose
    // targets and handlers are all null.
    return row;
}

}  // namespace engine
