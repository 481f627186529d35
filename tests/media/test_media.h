// Short media files made through the libraries' encoders and muxers, for tests.
//
// What enters: a file name from the table below. What leaves: the path of that file inside
// REELSMITH_TEST_MEDIA_DIR, made on first request. The set is made once per build tree and
// shared by every test program: a lock file serialises test programs that ask at once (ctest
// -j2), files are written under a temporary name and renamed, and a stamp file records the
// generator version and recipes so a changed generator makes the set again. Callable from any
// thread.
//
// Content: every picture is a gradient sliding diagonally with a bright box moving across it,
// both depending on the frame number, so consecutive frames differ and decoders do real work.
// The top eighth of each picture carries its frame number (0, 1, 2, ...) as a row of large
// black and white blocks that survive scaling and lossy coding: ReadFrameNumber() reads it back
// from a decoded picture, also after a conversion, to tell which frames were dropped or repeated.
// Every audio channel is a sine tone at 0.3 of full scale; channel i uses ToneFrequency(i):
//   channel 0: 440 Hz, 1: 660 Hz, 2: 880 Hz, 3: 110 Hz (the LFE of 5.1 keeps only lows),
//   4: 1320 Hz, 5: 1760 Hz.
// The 5.1 files use the default layout FL FR FC LFE BL BR.
//
// The set (AllMedia() holds the exact facts; 160x120 25 fps 2 s unless said otherwise):
//   avi_mpeg4_mp3.avi            mp4_h264_aac.mp4 (B-frames)   flv_flv1_mp3.flv
//   wmv_wmv2_wmav2.wmv           asf_wmv2_wmav2.asf (320x240 30 fps, mono 22050 Hz)
//   mpg_mpeg2_mp2.mpg (B-frames) vcd_mpeg1_mp2.dat (352x288, 44100 Hz stereo, "vcd" muxer)
//   rm_rv10_ac3.rm (176x144)     rmvb_rv20_ac3.rmvb (176x144, 48000 Hz)
//   avi_mpeg4_ac3_5.1.avi        rm_rv10_ac3_5.1.rm (176x144)       six channels, 48000 Hz
//   avi_mpeg4_video_only.avi     asf_wmav2_audio_only.asf
//   avi_mpeg4_mp3_mono_22050.avi avi_mpeg4_pcm_96000.avi (1 s, 96000 Hz stereo)
//   avi_mpeg4_mp3_25fps_60frames.avi   avi_mpeg4_mp3_30fps_60frames.avi
//   avi_mpeg4_mp3_5fps.avi (15 frames) avi_mpeg4_mp3_12.5fps_320x240.avi (30 frames)
//   mpg_mpeg2_mp2_720x576.mpg (1 s)    avi_mpeg4_mp3_175x97.avi
//   mpg_mpeg1_mp2_audio_late.mpg (audio from 0.5 s to 2 s)
//   avi_mpeg4_mp3_long_20s.avi (500 frames, mono 22050 Hz)
//   truncated_avi_mpeg4_mp3.avi  first half of avi_mpeg4_mp3.avi: opens, about half decodes
//   truncated_mp4_h264_aac.mp4   first half of mp4_h264_aac.mp4: fails to open (no index)
//   not_media.avi, not_media.wmv text bytes: fail to open
//
// Muxers shift a stream's first timestamp by its encoder's delay (ASF and FLV start the video
// 25-46 ms after audio that the encoder began before zero; the program stream shows mp2 audio
// about 11 ms early). Where the exact start matters, read the file back with ReadFacts().
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

namespace testmedia {

enum class Kind {
    Media,      // a complete file made by the encoders
    Truncated,  // the first half of another file's bytes (see truncated_from)
    NotMedia,   // text bytes under a media extension
};

// What was made for one file. Values are what the generator fed to the encoders and muxer;
// `audio_samples` counts every sample written per channel (the tone is rounded up to whole
// encoder frames, so the audio may end slightly after `video_frames / frame_rate`).
struct MediaInfo {
    std::string name;  // file name inside MediaDir()
    Kind kind = Kind::Media;
    std::string container;  // muxer short name: "avi", "mp4", "flv", "asf", "mpeg", "vcd", "rm"
    std::string truncated_from;  // for Kind::Truncated: the file whose bytes were cut

    bool has_video = false;
    AVCodecID video_codec = AV_CODEC_ID_NONE;
    int width = 0, height = 0;
    AVRational frame_rate{0, 1};  // frames per second as encoded
    int video_frames = 0;

    bool has_audio = false;
    AVCodecID audio_codec = AV_CODEC_ID_NONE;
    int sample_rate = 0;
    int channels = 0;
    int audio_frame_size = 0;     // samples per channel in each frame given to the encoder
    int64_t audio_samples = 0;    // per channel, a whole number of frames
    double audio_start = 0;       // seconds; the first audio sample's time, video starts at 0
    std::vector<double> tone_hz;  // one frequency per channel

    double VideoSeconds() const;  // video_frames / frame_rate
    double AudioSeconds() const;  // audio_samples / sample_rate (without audio_start)
    double Duration() const;      // the later end of video and audio, in seconds
};

// Tone frequency of audio channel `channel` in every generated file (see the table above).
double ToneFrequency(int channel);

// The table of every file the generator makes, in generation order. Does not generate.
const std::vector<MediaInfo>& AllMedia();
// The entry for `name`; throws std::out_of_range for a name not in the table.
const MediaInfo& Info(const std::string& name);

// Makes the set if needed, then returns the folder / the path of `name` inside it. Throws
// std::runtime_error if generation fails, std::out_of_range for an unknown name.
std::string MediaDir();
std::string MediaPath(const std::string& name);

// A fresh, empty folder for a test's outputs, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// ---- Read-back helpers: what libavformat/libavcodec see in a file. ----

struct StreamFacts {
    int index = 0;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codec_id = AV_CODEC_ID_NONE;
    uint32_t codec_tag = 0;
    int width = 0, height = 0;
    AVRational sample_aspect_ratio{0, 1};
    AVRational time_base{0, 1};
    AVRational avg_frame_rate{0, 1};
    AVRational r_frame_rate{0, 1};
    int sample_rate = 0;
    int channels = 0;
    int64_t start_time = AV_NOPTS_VALUE;  // stream time base
    int64_t duration = AV_NOPTS_VALUE;    // stream time base
    int64_t first_pts = AV_NOPTS_VALUE;   // first packet's pts (or dts), stream time base
    int64_t packets = 0;
    int64_t key_frames = 0;
    int64_t decoded_frames = 0;   // pictures, or audio frames
    int64_t decoded_samples = 0;  // audio only: samples per channel
    int decode_errors = 0;        // failed sends/receives, plus a decoder that would not open
};

struct FileFacts {
    int open_error = 0;  // 0, or the AVERROR from opening / reading stream information
    std::string format;  // demuxer short name
    int64_t duration = AV_NOPTS_VALUE;    // AV_TIME_BASE units
    int64_t start_time = AV_NOPTS_VALUE;  // AV_TIME_BASE units
    int read_errors = 0;                  // read errors other than the end of file
    std::vector<StreamFacts> streams;

    // The first stream of `type`, or nullptr.
    const StreamFacts* First(AVMediaType type) const;
};

// Opens `path`, reads stream information, then reads every packet; with `decode` also decodes
// every stream to the end (flushing the decoders), counting frames and errors.
FileFacts ReadFacts(const std::string& path, bool decode = true);

// The source frame number shown in a decoded 8-bit YUV picture (any size it was scaled to), or
// -1 when the mark cannot be read (another picture, an RGB format, a cropped top).
int ReadFrameNumber(const AVFrame* picture);

// Decodes video stream `stream_index` (or the best video stream when -1) to the end, handing
// every picture in display order to `take` (the picture is valid only during the call).
// Returns the number of decoding errors, or -1 when the file or stream cannot be opened.
int ForEachPicture(const std::string& path, const std::function<void(const AVFrame*)>& take,
                   int stream_index = -1);

// ReadFrameNumber() of every picture of a video stream, as ForEachPicture() decodes them.
std::vector<int> DecodeFrameNumbers(const std::string& path, int stream_index = -1);

// Decodes audio stream `stream_index` (or the first audio stream when -1) to the end and
// returns the samples as float, one vector per channel. Empty when there is no such stream.
std::vector<std::vector<float>> DecodeAudio(const std::string& path, int stream_index = -1);

// Relative strength (0..1, about 1 for a pure sine of that frequency at any amplitude) of the
// frequency `hz` in `samples`, by the Goertzel filter; tells the tone of a channel apart.
double ToneStrength(const std::vector<float>& samples, int sample_rate, double hz);

}  // namespace testmedia

namespace testmedia {

// ---- Hostile media: damaged or unusual files made from the set above ----
//
// Each is made on request into a folder the caller names (usually a TempDir), from a file of
// the set, by cutting or patching its bytes or by copying its packets into a new container.
// The table says what each one is and what a converter can get out of it.
enum class Hostile {
    UnknownFourcc,     // avi_mpeg4_mp3.avi with its video fourcc replaced by one no decoder knows
    HeadersOnly,       // avi_mpeg4_mp3.avi cut right after its headers: no packet at all
    DataCutAt100,      // avi_mpeg4_mp3.avi cut 100 bytes into its data: not one whole picture
    EmptyFirstVideo,   // WMV of three video streams of one programme (multi-bitrate), the first
                       // and the last without a packet, then the sound: only stream 1 pictures
    EmptySecondVideo,  // AVI of a video stream, a second video stream without a packet, sound
    FlvSoundTimeJump,  // flv_flv1_mp3.flv with the time of its 5th sound packet 5 hours later
    FlvVideoTimeJump,  // flv_flv1_mp3.flv with the time of its 10th picture 1 hour later
    FlvFirstPictureLate,  // flv_flv1_mp3.flv with the time of its first picture 1 hour later
    FlvFirstSoundLate,    // flv_flv1_mp3.flv with the time of its first sound 5 hours later
};

struct HostileInfo {
    Hostile kind;
    std::string name;       // file name the maker writes
    std::string made_from;  // the file of the set it is made from
    // Whether it holds whole pictures: false for files whose video gives nothing to convert
    // (no decoder, no packet, or only the start of one picture that a decoder may conceal).
    bool pictures = false;
    // The source's video stream that holds the pictures, or -1.
    int picture_stream = -1;
    // Whether a conversion gets pictures out of it: the engine converts the files with
    // pictures; the others fail, the AVI cut 100 bytes into its data too (its decoder conceals
    // the one picture that was cut short, and a file of that alone holds no real picture).
    bool converts = false;
};

// Every hostile file, in a fixed order.
const std::vector<HostileInfo>& AllHostileMedia();
const HostileInfo& Info(Hostile kind);

// Writes the hostile file `kind` into `folder` (which must exist) and returns its path.
// Throws std::runtime_error when it cannot be made.
std::string MakeHostileMedia(Hostile kind, const std::string& folder);

}  // namespace testmedia

namespace testmedia {

// ---- Sources made on request, for the cases the set above does not show. ----

// One source file: a video stream, an audio stream or both, with the pictures and tones of
// the set above, plus the properties that make it special.
struct SourceRecipe {
    std::string container = "avi";  // muxer short name

    std::string video_encoder;      // empty: no video
    int width = 160, height = 120;  // the picture as a player shows it (even numbers)
    AVRational frame_rate{25, 1};
    int video_frames = 0;
    // Degrees (90, 180, 270) a player turns the stored picture clockwise, from the display
    // matrix the file carries: the pictures are stored turned the other way, so the frame
    // number reads upright only once the picture is turned as the matrix says.
    int rotation = 0;
    int quantiser = 0;  // > 0: every picture coded at this fixed quantiser (1..31)
    // When not empty: the time of each picture in milliseconds (time base 1/1000), one per
    // picture, instead of the even spacing of `frame_rate`.
    std::vector<int64_t> picture_times_ms;

    std::string audio_encoder;  // empty: no audio
    int sample_rate = 48000;
    int channels = 2;  // the default layout for the count; channel i plays ToneFrequency(i)
    double tone_amplitude = 0.3;  // of full scale, on every channel
    double audio_seconds = 0;     // 0: as long as the video
};

// A source that keeps a conversion busy for a while, for tests that stop or signal one under
// way: 640x480 pictures at 25 fps for 30 s (750 of them) and a 44100 Hz stereo tone, in
// `container` through the encoders named.
SourceRecipe LongLargeSource(const std::string& container = "avi",
                             const std::string& video_encoder = "mpeg4",
                             const std::string& audio_encoder = "libmp3lame");

// Writes `recipe` to `path`. Throws std::runtime_error when the libraries refuse it.
void WriteSource(const SourceRecipe& recipe, const std::string& path);

// The video frame slots an AVI's index (or another file's header) gives its video stream, or
// -1 when the file does not open or holds no video.
int64_t VideoFramesInIndex(const std::string& path);

}  // namespace testmedia
