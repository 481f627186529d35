// The run object and what it holds.
//
// EngineRun: everything one run makes, from the settings its option string asked for to the
// stream records of its loop, each library object through an owning pointer (av_ptr.h). A
// fresh one per run (so every setting starts at its default), released when the run ends.
// The option parser and its handlers, the input opening, the output set-up and the loop take
// it as a parameter; the stages below the loop take the settings and the stream records they
// work on.
//
// The settings hold only what the option string asked for. What a source is (its picture
// size, rates, formats) is kept with its input (SourceProperties); the values the next output
// inherits from both are NextOutputValues.
//
// Nothing of a run is process-wide: what the caller hands in (RunControl, engine.h) and what the
// run tells it (RunReport, run_report.h) are reached through the run.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/engine.h"
#include "ffmpeg/run_report.h"
#include "ffmpeg/streams.h"

namespace engine {

constexpr int kMaxFiles = 20;     // inputs, outputs
constexpr int kMaxStreams = 400;  // input streams, output streams (over all files)
constexpr int kMaxStreamMaps = 400;
constexpr int kMaxFileStreams = 20;  // per-file tables indexed [file][stream]

// Result codes of engine operations.
constexpr int kOk = 0;
constexpr int kUndecodable = -1;  // a packet that cannot be decoded
constexpr int kFatal = -2;        // fatal or rejected
constexpr int kNoMemory = -12;    // out of memory or a set-up failure

// Every setting of the option table and the state its handlers keep beside it.
// Text settings: empty means "none".
struct EngineSettings {
    // Formats (-f); cleared after the next input is opened and after the output is created.
    const AVInputFormat* ForcedInputFormat = nullptr;
    const AVOutputFormat* ForcedOutputFormat = nullptr;
    int image_sequence_compat = 0;  // -f pgmyuv

    // Video picture (crop and pad options; -r, -s, -aspect, -pix_fmt are in NextOutputValues).
    int crop_top = 0, crop_bottom = 0, crop_left = 0, crop_right = 0;
    int pad_top = 0, pad_bottom = 0, pad_left = 0, pad_right = 0;
    int padcolor[3] = {16, 128, 128};  // Y, U, V
    float video_qscale = 0;
    std::vector<uint16_t> intra_matrix, inter_matrix;  // 64 coefficients when set
    std::string rc_override;

    // Codecs (-vcodec, -acodec, -scodec, -vtag, -atag).
    std::string video_codec_name, audio_codec_name, subtitle_codec_name;
    int video_stream_copy = 0, audio_stream_copy = 0, subtitle_stream_copy = 0;
    int video_codec_tag = 0, audio_codec_tag = 0;

    // Times, microseconds unless said otherwise.
    int64_t recording_time = INT64_MAX;  // -t
    int64_t start_time = 0;              // -ss; cleared once an input is positioned with it
    int64_t rec_timestamp = 0;           // -timestamp, seconds
    int64_t input_ts_offset = 0;         // -itsoffset

    int verbose = 1;              // -v
    int thread_count = 1;         // -threads
    int top_field_first = -1;     // -top, -1 automatic
    int me_threshold = 0;         // -me_threshold
    int do_pass = 0;              // -pass
    std::string vstats_filename;  // -vstats, -vstats_file
    std::string tvstd;            // -tvstd
    int video_channel = 0;        // -vc
    // -threads was given; "-threads 1" also keeps the stages of the loop on one thread.
    bool thread_count_given = false;

    // Bitstream-filter names waiting for the next output stream of their kind.
    std::vector<std::string> video_bitstream_filters, audio_bitstream_filters,
        subtitle_bitstream_filters;

    // Container texts (-title ... -album).
    std::string title, author, copyright, comment, genre, album;

    // Plain rows of the option table.
    int y = 0;                            // -y, accepted only
    int64_t limit_filesize = 0;           // -fs, 0 none
    int max_data_frames = INT32_MAX;      // -dframes
    int benchmark = 0;                    // -benchmark, accepted only
    int do_pkt_dump = 0;                  // -dump
    int do_hex_dump = 0;                  // -hex
    int rate_emu = 0;                     // -re
    int loop_input = 0;                   // -loop_input
    int loop_output = -1;                 // -loop_output
    int video_sync_method = -1;           // -vsync
    int audio_sync_method = 0;            // -async
    float audio_drift_threshold = 0.1f;   // -adrift_threshold
    int video_global_header = 0;          // -vglobal
    int copy_ts = 0;                      // -copyts
    int opt_shortest = 0;                 // -shortest
    float dts_delta_threshold = 10.0f;    // -dts_delta_threshold
    int opt_programid = 0;                // -programid
    int exit_on_error = 0;                // -xerror
    int copy_initial_nonkeyframes = 0;    // -copyinkf
    int max_video_frames = INT32_MAX;     // -vframes
    int intra_only = 0;                   // -intra
    int video_disable = 0;                // -vn
    int video_discard = 0;                // -vdt
    int same_quality = 0;                 // -sameq
    std::string pass_logfilename_prefix;  // -passlogfile
    int do_deinterlace = 0;               // -deinterlace
    int do_psnr = 0;                      // -psnr
    int intra_dc_precision = 8;           // -dc
    int qp_hist = 0;                      // -qphist, accepted only
    int force_fps = 0;                    // -force_fps
    int max_audio_frames = INT32_MAX;     // -aframes
    float audio_qscale = -99999.0f;       // -aq, -99999 none
    int audio_disable = 0;                // -an
    int audio_volume = 256;               // -vol
    std::string audio_language;           // -alang
    int subtitle_disable = 0;             // -sn
    std::string subtitle_language;        // -slang
    int input_sync = 0;                   // -isync
    float mux_max_delay = 0.7f;           // -muxdelay
    float mux_preload = 0.5f;             // -muxpreload
};

// A source's picture and sound as opening it found them: the last video and the last audio
// stream of the file decide. Written once, when the input is opened; nothing changes them.
struct SourceProperties {
    bool has_video = false;  // the fields of the picture hold a video stream's values
    AVRational frame_rate{0, 0};
    int frame_width = 0, frame_height = 0;  // as players show it (turned when it is sideways)
    float frame_aspect_ratio = 0;
    int frame_pix_fmt = -1;  // AVPixelFormat
    bool has_audio = false;  // the fields of the sound hold an audio stream's values
    int audio_sample_rate = 0;
    int audio_channels = 0;
    int64_t channel_layout = 0;  // native channel mask, 0 when the layout is not one
    int audio_sample_fmt = -1;   // AVSampleFormat
};

// The picture and sound values the next output is set up with, and a raw input is opened
// with. Two writers, in the order they come in the option string: the options -r, -s,
// -aspect, -pix_fmt, the crop bands (which cut the frame size), -ar, -ac, -sample_fmt and
// -target; and every input opened, which hands on its source's properties of each kind it
// has (SourceProperties). The last writer wins, so options given after an input override
// that source and options given before it are overridden by it.
struct NextOutputValues {
    AVRational frame_rate{0, 0};
    int frame_width = 0, frame_height = 0;
    float frame_aspect_ratio = 0;
    int frame_pix_fmt = -1;  // AVPixelFormat, -1 none
    int audio_sample_rate = 44100;
    // The rate was given by the option string (-ar, -target) after the last input opened; an
    // encoder that refuses it then fails to open instead of taking its nearest listed rate.
    bool audio_sample_rate_given = false;
    int audio_channels = 1;
    int audio_sample_fmt = -1;  // AVSampleFormat, -1 none
    int64_t channel_layout = 0;

    // An opened source's values replace those of each kind it has.
    void TakeFrom(const SourceProperties& source);
};

// One -map entry.
struct StreamMap {
    int file_index = 0, stream_index = 0;
    int sync_file_index = 0, sync_stream_index = 0;
};

// One -map_meta_data entry.
struct MetadataMap {
    int out_file = 0, in_file = 0;
};

// An opened input container and the decoder contexts of its streams (made from the stream
// parameters when it is opened; the probe reads them, the loop opens those it decodes).
struct InputFileEntry {
    InputContainerPtr container;
    std::vector<CodecContextPtr> decoders;  // one per stream
    bool left_channel_only = false;  // a frame-server script asked for the left channel alone
    // µs in the file's own time where reading starts (the container's start, or the -ss
    // position); AV_NOPTS_VALUE when unknown.
    int64_t start_position = AV_NOPTS_VALUE;
    SourceProperties properties;
};

// A created output container and the encoder contexts of its streams.
struct OutputFileEntry {
    OutputContainerPtr container;
    std::vector<CodecContextPtr> encoders;  // one per stream; freed before the container
    std::vector<int> stream_copy;           // 1 for streams whose packets are copied
};

// A generic option that now lives in the private option list of some codecs or formats (for
// example the mpeg muxers' "muxrate"): kept as text and given to every context of that kind
// whose codec or format has it (ApplyOptionsToContext, options.h).
struct PrivateOption {
    std::string name, value;
    int flags = 0;           // the option's media and direction flags
    bool container = false;  // a container option, else a codec option
};

// Set when a run must end as a command-line program would have exited (option errors,
// -h, -version...). The parser stops at once; RunEngine cleans up and returns.
struct ExitRequest {
    bool requested = false;
    int status = 0;
};

// The run object: what one run builds and owns, from its settings to the stream records of its
// loop. RunEngine makes a fresh one for every run, so every setting starts at its default, and
// releases it when the run ends, on every way out: the stream records first (they point into
// the codec contexts), then the outputs (each file's encoders before its container), the
// inputs, and the rest with the defaults objects last. Used on the thread that called
// RunEngine; the loop's writer thread (overlap.h) touches only the output streams and files it
// is handed, under the rules of overlap.h. Tests build one to drive a stage on its own.
struct EngineRun {
    // Creates the defaults objects the generic option writes into: one codec context per media
    // type, one container context, one scaler context holding the scaler flags (bicubic). A run
    // without a control (a test driving a stage) has no stop, no sink and no hooks.
    EngineRun() : EngineRun(nullptr, 0) {}
    // A run for `control` (may be null), which outlives it.
    EngineRun(RunControl* control, int32_t taskIndex);
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    EngineSettings settings;       // what the option string asked for
    NextOutputValues next_output;  // what the next output inherits (options and sources)
    ExitRequest exit;              // the run asked to end as a program would exit

    CodecContextPtr CodecDefaults[5];  // by media type: video, audio, data, subtitle, attachment
    FormatContextPtr FormatDefaults;
    ScalerPtr ScalerDefaults;
    std::vector<std::string> SetOptionNames;    // library names of the generic options set
    std::vector<PrivateOption> PrivateOptions;  // generic options of codecs' or formats' own

    std::vector<InputFileEntry> InputFiles;    // at most kMaxFiles
    std::vector<OutputFileEntry> OutputFiles;  // at most kMaxFiles
    std::vector<StreamMap> StreamMaps;
    std::vector<MetadataMap> MetadataMaps;
    std::vector<const AVCodec*> InputCodecs;   // forced decoder per global input stream, or null
    std::vector<const AVCodec*> OutputCodecs;  // forced encoder per global output stream, or null
    int64_t InputTimestampOffsets[kMaxFiles] = {};
    double InputTimestampScales[kMaxFiles][kMaxFileStreams] = {};
    // Bitstream-filter names per output file and stream; the loop builds the chains.
    std::vector<std::string> BitstreamFilters[kMaxFiles][kMaxFileStreams];
    FilePtr vstats_file;  // -vstats: opened by the video path on the first frame encoded
    RunReport report;     // errors, progress, stop; the streams hold its address
    const RunHooks* hooks = nullptr;  // the control's, or null

    // The stream records of the transcode (streams.h); declared last, so released first,
    // while the codec contexts they point to still exist.
    RunTables streams;
};

// Stops the option parse: the run ends as a program would exit with `status` (the first
// request holds).
void RequestExit(EngineRun& run, int status);

}  // namespace engine

// Run-wide hooks of the entry (ffmpegMain.cpp) that the stages call.
namespace engine {
struct OutputStream;

// Reports the frame count and output time of the first video output stream to the run's sink.
// Called on the thread that holds that stream's write role (streams.h).
void PostProgressEvent(RunReport& report, const std::vector<OutputStream>& outputs);
// The I/O interrupt check of the run whose RunReport is `opaque`: 1 once it was asked to stop.
int EngineInterruptCheck(void* opaque);
}  // namespace engine
