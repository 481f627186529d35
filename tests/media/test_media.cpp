/*
 * Builds a fixed catalogue of small synthetic media files, encodes them once into a shared folder,
 * and gives tests ways to read any file back. Each Recipe pairs the MediaInfo that tests check
 * against with the encoder settings that produce it. TheCatalogue fills in each recipe's audio
 * frame size and sample count before anything else reads it. EnsureGenerated then compares a stamp
 * of every recipe and the library versions, and regenerates the whole set under a per-process
 * mutex and a cross-process file lock. The read-back helpers probe streams, decode pictures and
 * sound, recover the frame number drawn into each picture and measure tone strength. Other helpers
 * derive damaged variants from catalogue files and write custom sources with rotation or irregular
 * picture times.
 */
#include "tests/media/test_media.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace testmedia {
namespace {

namespace fs = std::filesystem;

// Bump when the encoding code changes in a way the recipes do not show; the stamp also holds
// every recipe and the library versions, so changing those makes the set again by itself.
constexpr int kGeneratorVersion = 4;

// Peak level of every catalogue tone as a fraction of full scale; in 16-bit output it is 0.3 *
// 32767, which is about 9830.
constexpr double kToneAmplitude = 0.3;

// ---- RAII for library objects ----

struct CodecContextFree {
    // Each deleter takes the pointer by value and passes its address, because the library free
    // calls need a pointer to null out; unique_ptr only calls a deleter for a non-null pointer.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct OutputClose {
    void operator()(AVFormatContext* c) const {
        // The byte stream is closed only when the muxer writes through one (formats flagged
        // AVFMT_NOFILE have none) and it was actually opened, since pb stays null if setup throws
        // before avio_open.
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct InputClose {
    // Input contexts come from avformat_open_input, so they must be released with
    // avformat_close_input, which also closes their byte stream.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputClose>;
using InputPtr = std::unique_ptr<AVFormatContext, InputClose>;

std::string ErrorText(int err) {
    // Sized to the library's largest error message and zero-filled, so the buffer is terminated
    // whatever av_strerror writes.
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

void Check(int ret, const std::string& what) {
    // Library calls report failure as a negative code; zero and positive results pass, and
    // failures become one exception that carries the step name and the library's message.
    if (ret < 0) throw std::runtime_error("test media: " + what + ": " + ErrorText(ret));
}

// ---- Recipes ----

struct Recipe {
    // The facts published to tests through AllMedia; the encoder names, bit rates and B-frame
    // count below are only used to make the file and to build the stamp.
    MediaInfo info;
    std::string video_encoder, audio_encoder;
    int64_t video_bit_rate = 200000;
    int64_t audio_bit_rate = 128000;
    // Zero means no picture reordering, so video decode order equals presentation order; recipes
    // that set 2 get reordered pictures.
    int max_b_frames = 0;
    double audio_seconds = 0;  // 0: as long as the video
};

// Sets only the name and container; every other field keeps its default until Video or Audio, or
// the caller, fills it in.
Recipe Make(const char* name, const char* container) {
    Recipe r;
    r.info.name = name;
    r.info.container = container;
    return r;
}

Recipe& Video(Recipe& r, const char* encoder, int width, int height, AVRational fps, int frames) {
    r.video_encoder = encoder;
    r.info.has_video = true;
    // The id is only recorded; if this libavcodec lacks the encoder the id is AV_CODEC_ID_NONE and
    // OpenVideoEncoder throws when the file is made.
    r.info.video_codec = avcodec_find_encoder_by_name(encoder)
                             ? avcodec_find_encoder_by_name(encoder)->id
                             : AV_CODEC_ID_NONE;
    r.info.width = width;
    r.info.height = height;
    r.info.frame_rate = fps;
    r.info.video_frames = frames;
    // Returns the same recipe so a call can be passed straight to add, which copies it.
    return r;
}

Recipe& Audio(Recipe& r, const char* encoder, int rate, int channels, int64_t bit_rate) {
    r.audio_encoder = encoder;
    r.audio_bit_rate = bit_rate;
    r.info.has_audio = true;
    r.info.audio_codec = avcodec_find_encoder_by_name(encoder)
                             ? avcodec_find_encoder_by_name(encoder)->id
                             : AV_CODEC_ID_NONE;
    r.info.sample_rate = rate;
    r.info.channels = channels;
    // One tone per channel, so a stereo recipe records 440 and 660 Hz and a 5.1 recipe the first
    // six entries of ToneFrequency's table.
    for (int c = 0; c < channels; ++c) r.info.tone_hz.push_back(ToneFrequency(c));
    return r;
}

// H.264 when this libavcodec has libx264, else MPEG-4 part 2.
const char* Mp4VideoEncoder() {
    return avcodec_find_encoder_by_name("libx264") ? "libx264" : "mpeg4";
}

std::vector<Recipe> BuildRecipes() {
    // The order of this list matters: Generate writes files in this order, and each truncated
    // entry reads its source from disk, so sources must come before the files cut from them.
    const AVRational fps25{25, 1}, fps30{30, 1};
    std::vector<Recipe> list;
    // add takes the recipe by value, so each block's local recipe is copied into the list.
    auto add = [&](Recipe r) { list.push_back(std::move(r)); };
    {
        Recipe r = Make("avi_mpeg4_mp3.avi", "avi");
        Video(r, "mpeg4", 160, 120, fps25, 50);
        add(Audio(r, "libmp3lame", 44100, 2, 128000));
    }
    {
        Recipe r = Make("mp4_h264_aac.mp4", "mp4");
        Video(r, Mp4VideoEncoder(), 160, 120, fps25, 50);
        // B-frames here give the MP4 a reordered video stream whose decode and presentation times
        // differ.
        r.max_b_frames = 2;
        add(Audio(r, "aac", 44100, 2, 128000));
    }
    {
        Recipe r = Make("flv_flv1_mp3.flv", "flv");
        Video(r, "flv", 160, 120, fps25, 50);
        add(Audio(r, "libmp3lame", 44100, 2, 128000));
    }
    {
        // WMV files are written with the ASF muxer, the same one the .asf recipe below uses.
        Recipe r = Make("wmv_wmv2_wmav2.wmv", "asf");
        Video(r, "wmv2", 160, 120, fps25, 50);
        add(Audio(r, "wmav2", 44100, 2, 64000));
    }
    {
        Recipe r = Make("asf_wmv2_wmav2.asf", "asf");
        Video(r, "wmv2", 320, 240, fps30, 45);
        add(Audio(r, "wmav2", 22050, 1, 32000));
    }
    {
        Recipe r = Make("mpg_mpeg2_mp2.mpg", "mpeg");
        Video(r, "mpeg2video", 160, 120, fps25, 50);
        r.max_b_frames = 2;
        add(Audio(r, "mp2", 44100, 2, 128000));
    }
    {
        Recipe r = Make("vcd_mpeg1_mp2.dat", "vcd");
        Video(r, "mpeg1video", 352, 288, fps25, 50);
        // VCD's muxer is given the standard VCD picture size and a fixed high video rate instead
        // of the 200000 default.
        r.video_bit_rate = 1150000;
        r.max_b_frames = 2;
        add(Audio(r, "mp2", 44100, 2, 224000));
    }
    {
        Recipe r = Make("rm_rv10_ac3.rm", "rm");
        Video(r, "rv10", 176, 144, fps25, 50);
        add(Audio(r, "ac3", 44100, 2, 128000));
    }
    {
        Recipe r = Make("rmvb_rv20_ac3.rmvb", "rm");
        Video(r, "rv20", 176, 144, fps25, 50);
        add(Audio(r, "ac3", 48000, 2, 128000));
    }
    {
        Recipe r = Make("avi_mpeg4_ac3_5.1.avi", "avi");
        Video(r, "mpeg4", 160, 120, fps25, 50);
        add(Audio(r, "ac3", 48000, 6, 384000));
    }
    {
        Recipe r = Make("rm_rv10_ac3_5.1.rm", "rm");
        Video(r, "rv10", 176, 144, fps25, 50);
        add(Audio(r, "ac3", 48000, 6, 384000));
    }
    {
        Recipe r = Make("avi_mpeg4_video_only.avi", "avi");
        add(Video(r, "mpeg4", 160, 120, fps25, 50));
    }
    {
        Recipe r = Make("asf_wmav2_audio_only.asf", "asf");
        // There is no video to measure the length from, so the audio length must be given
        // directly: 2 seconds.
        r.audio_seconds = 2.0;
        add(Audio(r, "wmav2", 44100, 2, 64000));
    }
    {
        Recipe r = Make("avi_mpeg4_mp3_mono_22050.avi", "avi");
        Video(r, "mpeg4", 160, 120, fps25, 50);
        add(Audio(r, "libmp3lame", 22050, 1, 64000));
    }
    {
        Recipe r = Make("avi_mpeg4_pcm_96000.avi", "avi");
        // 25 frames at 25 fps make one second of video, and therefore one second of 96 kHz PCM.
        Video(r, "mpeg4", 160, 120, fps25, 25);
        // Bit rate 0, since PCM's rate follows from its sample rate, channel count and sample
        // format.
        add(Audio(r, "pcm_s16le", 96000, 2, 0));
    }
    {
        Recipe r = Make("avi_mpeg4_mp3_25fps_60frames.avi", "avi");
        Video(r, "mpeg4", 160, 120, fps25, 60);
        add(Audio(r, "libmp3lame", 44100, 2, 128000));
    }
    {
        Recipe r = Make("avi_mpeg4_mp3_30fps_60frames.avi", "avi");
        Video(r, "mpeg4", 160, 120, fps30, 60);
        add(Audio(r, "libmp3lame", 44100, 2, 128000));
    }
    {
        Recipe r = Make("avi_mpeg4_mp3_5fps.avi", "avi");
        // 15 frames at 5 fps make 3 seconds.
        Video(r, "mpeg4", 160, 120, {5, 1}, 15);
        add(Audio(r, "libmp3lame", 44100, 2, 128000));
    }
    {
        Recipe r = Make("avi_mpeg4_mp3_12.5fps_320x240.avi", "avi");
        // A frame rate of 25/2 gives 12.5 fps, so 30 frames make 2.4 seconds.
        Video(r, "mpeg4", 320, 240, {25, 2}, 30);
        add(Audio(r, "libmp3lame", 44100, 2, 128000));
    }
    {
        Recipe r = Make("mpg_mpeg2_mp2_720x576.mpg", "mpeg");
        Video(r, "mpeg2video", 720, 576, fps25, 25);
        r.video_bit_rate = 2000000;
        r.max_b_frames = 2;
        add(Audio(r, "mp2", 48000, 2, 192000));
    }
    {
        Recipe r = Make("avi_mpeg4_mp3_175x97.avi", "avi");
        // Odd sizes give rounded-up chroma planes; for 175x97 DrawPicture fills 88x49 of each.
        Video(r, "mpeg4", 175, 97, fps25, 50);
        add(Audio(r, "libmp3lame", 44100, 2, 128000));
    }
    {
        Recipe r = Make("mpg_mpeg1_mp2_audio_late.mpg", "mpeg");
        Video(r, "mpeg1video", 160, 120, fps25, 50);
        // Audio is not passed straight to add here, because the start and length below must be set
        // first.
        Audio(r, "mp2", 44100, 2, 128000);
        r.info.audio_start = 0.5;
        // Sound runs from 0.5 s to 2.0 s, so it ends with the 2-second video while starting half a
        // second after it.
        r.audio_seconds = 1.5;
        add(r);
    }
    {
        Recipe r = Make("avi_mpeg4_mp3_long_20s.avi", "avi");
        // 500 frames at 25 fps make 20 seconds; the lower rates keep this long file small.
        Video(r, "mpeg4", 160, 120, fps25, 500);
        r.video_bit_rate = 100000;
        add(Audio(r, "libmp3lame", 22050, 1, 32000));
    }
    {
        Recipe r = Make("truncated_avi_mpeg4_mp3.avi", "avi");
        // A truncated entry has no encoders; TheCatalogue copies its source's facts and Generate
        // writes the first half of the source's bytes.
        r.info.kind = Kind::Truncated;
        r.info.truncated_from = "avi_mpeg4_mp3.avi";
        add(r);
    }
    {
        Recipe r = Make("truncated_mp4_h264_aac.mp4", "mp4");
        r.info.kind = Kind::Truncated;
        r.info.truncated_from = "mp4_h264_aac.mp4";
        add(r);
    }
    {
        // No container name; this entry is written as plain text under a media file name.
        Recipe r = Make("not_media.avi", "");
        r.info.kind = Kind::NotMedia;
        add(r);
    }
    {
        Recipe r = Make("not_media.wmv", "");
        r.info.kind = Kind::NotMedia;
        add(r);
    }
    return list;
}

// ---- Encoding ----

CodecContextPtr OpenVideoEncoder(const Recipe& r, const AVOutputFormat* format) {
    // Throws if the encoder is missing; otherwise returns an opened context set to 8-bit YUV 4:2:0
    // with a time base of one frame, so each picture's pts is its frame number.
    const AVCodec* codec = avcodec_find_encoder_by_name(r.video_encoder.c_str());
    if (!codec) throw std::runtime_error("test media: no encoder " + r.video_encoder);
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = r.info.width;
    ctx->height = r.info.height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // For 25 fps the time base is 1/25; for 12.5 fps (25/2) it is 2/25.
    ctx->time_base = av_inv_q(r.info.frame_rate);
    ctx->framerate = r.info.frame_rate;
    ctx->sample_aspect_ratio = {1, 1};
    ctx->gop_size = 12;
    ctx->max_b_frames = r.max_b_frames;
    ctx->bit_rate = r.video_bit_rate;
    ctx->thread_count = 1;
    // The preset only exists on the libx264 encoder, so it is set only when that encoder is used.
    if (r.video_encoder == "libx264") av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
    // Muxers that need codec headers in the stream parameters, rather than in the packets, set
    // AVFMT_GLOBALHEADER; format is null when the context is opened only to learn its frame size.
    if (format && (format->flags & AVFMT_GLOBALHEADER)) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(ctx.get(), codec, nullptr), "open " + r.video_encoder);
    return ctx;
}

CodecContextPtr OpenAudioEncoder(const Recipe& r, const AVOutputFormat* format) {
    const AVCodec* codec = avcodec_find_encoder_by_name(r.audio_encoder.c_str());
    if (!codec) throw std::runtime_error("test media: no encoder " + r.audio_encoder);
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    // Takes the encoder's first listed format, then switches to planar float if that is also
    // listed; an encoder that lists only S16, such as pcm_s16le, keeps S16, and one that lists
    // none gets S16.
    ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLTP) ctx->sample_fmt = *f;
    ctx->sample_rate = r.info.sample_rate;
    // Uses the library's default layout for the count, so 6 channels become 5.1 and 1 becomes
    // mono.
    av_channel_layout_default(&ctx->ch_layout, r.info.channels);
    ctx->bit_rate = r.audio_bit_rate;
    // A time base of one sample, so audio pts count samples per channel.
    ctx->time_base = {1, r.info.sample_rate};
    ctx->thread_count = 1;
    if (format && (format->flags & AVFMT_GLOBALHEADER)) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(ctx.get(), codec, nullptr), "open " + r.audio_encoder);
    return ctx;
}

int AudioFrameSize(const AVCodecContext* ctx) {
    // Encoders that accept any frame length report frame_size 0; they are fed 1024-sample frames.
    return ctx->frame_size > 0 ? ctx->frame_size : 1024;
}

// Samples per channel the recipe writes: its length rounded up to whole encoder frames.
int64_t PlannedAudioSamples(const Recipe& r, int frame_size) {
    // For 50 frames at 25 fps and 44100 Hz the wanted count is 88200; with 1152-sample frames that
    // rounds up to 77 frames, 88704 samples, and with 1024-sample frames to 87 frames, 89088
    // samples.
    double seconds = r.audio_seconds > 0 ? r.audio_seconds
                                         : double(r.info.video_frames) / av_q2d(r.info.frame_rate);
    int64_t wanted = std::llround(seconds * r.info.sample_rate);
    return (wanted + frame_size - 1) / frame_size * frame_size;
}

// The frame number is drawn as a row of kMarkBits blocks across the top eighth of the picture:
// bit i of (number | even parity << kNumberBits), white for 1, black for 0. Blocks this large
// survive scaling and lossy coding, so a converted picture still tells its source frame.
constexpr int kNumberBits = 10;
// Ten number bits plus one parity bit, so eleven blocks across the picture.
constexpr int kMarkBits = kNumberBits + 1;

int MarkCode(int number) {
    // Only the low ten bits are kept, so frame 1024 draws the same mark as frame 0; the parity bit
    // makes the count of set bits even, so frame 5 (two bits) gives 5 and frame 7 (three bits)
    // gives 7 | 1024 = 1031.
    const int n = number & ((1 << kNumberBits) - 1);
    return n | ((__builtin_popcount(n) & 1) << kNumberBits);
}

// An eighth of the height, at least two rows: 15 rows at height 120 and 12 at height 97.
int MarkHeight(int height) { return std::max(2, height / 8); }

// Fills every luma and chroma sample of a YUV 4:2:0 frame: the number mark across the top, then a
// white box that moves with index over a diagonal gradient, so neighbouring frames differ and
// encoders have motion to code.
void DrawPicture(AVFrame* frame, int index) {
    const int w = frame->width, h = frame->height;
    const int mark_h = MarkHeight(h), code = MarkCode(index);
    // At 160x120 the box is 40x30, and it steps 4 pixels right per frame, wrapping every 120
    // pixels.
    const int box_w = std::max(8, w / 4), box_h = std::max(8, h / 4);
    const int box_x = (index * 4) % std::max(1, w - box_w);
    // The box swings up and down by up to a quarter of the height, but is clamped below the mark
    // so it never covers the number blocks.
    const int box_y = std::max(mark_h, (h - box_h) / 2 + int((h / 4) * std::sin(index * 0.2)));
    for (int y = 0; y < h; ++y) {
        uint8_t* row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < w; ++x) {
            if (y < mark_h) {
                // Column x belongs to block x * 11 / w, and that block's bit picks video-range
                // white (235) or black (16); at width 160 each block is about 14.5 pixels wide.
                row[x] = (code >> (x * kMarkBits / w)) & 1 ? 235 : 16;
                continue;
            }
            bool in_box = x >= box_x && x < box_x + box_w && y >= box_y && y < box_y + box_h;
            // The gradient stays between 16 and 215, so only the box reaches 235.
            row[x] = in_box ? 235 : uint8_t(16 + (x + y + 3 * index) % 200);
        }
    }
    for (int y = 0; y < (h + 1) / 2; ++y) {
        uint8_t* u = frame->data[1] + y * frame->linesize[1];
        uint8_t* v = frame->data[2] + y * frame->linesize[2];
        // A chroma row covers luma rows 2y and 2y+1; rows covering the mark get neutral 128, so
        // the mark has no colour and its luma survives conversion unchanged.
        const bool in_mark = 2 * y < mark_h;
        for (int x = 0; x < (w + 1) / 2; ++x) {
            u[x] = in_mark ? 128 : uint8_t(64 + (x * 2 + index) % 128);
            v[x] = in_mark ? 128 : uint8_t(64 + (y * 2 + 2 * index) % 128);
        }
    }
}

// Fills `frame` with the tone from sample `first` (counted from the audio's start) on.
void FillTone(AVFrame* frame, int64_t first, int sample_rate) {
    // The phase comes from the sample's index counted from the start of the sound, so consecutive
    // frames continue one unbroken sine per channel at that channel's ToneFrequency.
    const int channels = frame->ch_layout.nb_channels;
    const auto fmt = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    for (int c = 0; c < channels; ++c) {
        const double step = 2 * M_PI * ToneFrequency(c) / sample_rate;
        for (int i = 0; i < frame->nb_samples; ++i) {
            double v = kToneAmplitude * std::sin(step * double(first + i));
            int plane = planar ? c : 0;
            // Planar formats keep each channel in its own plane; packed formats interleave
            // channels, so sample i of channel c sits at i * channels + c.
            int at = planar ? i : i * channels + c;
            // Planar and packed variants share one case by mapping to the packed form, so FLTP is
            // written as FLT and S16P as S16.
            switch (av_get_packed_sample_fmt(fmt)) {
                case AV_SAMPLE_FMT_FLT:
                    reinterpret_cast<float*>(frame->data[plane])[at] = float(v);
                    break;
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<int16_t*>(frame->data[plane])[at] = int16_t(v * 32767);
                    break;
                case AV_SAMPLE_FMT_S32:
                    reinterpret_cast<int32_t*>(frame->data[plane])[at] = int32_t(v * 2147483647.0);
                    break;
                default:
                    throw std::runtime_error("test media: unhandled sample format");
            }
        }
    }
}

// Per-stream state for the writer loops: the opened encoder, its muxer stream, one reusable frame,
// and progress counted in frames for video and in samples per channel for audio.
struct EncodedStream {
    CodecContextPtr ctx;
    AVStream* stream = nullptr;
    FramePtr frame;
    int64_t sent = 0;  // video: frames sent; audio: samples sent
    int64_t total = 0;
    // Set once the end-of-stream frame has been sent, because sending a second one makes the
    // encoder return an error that Check would throw.
    bool flushed = false;
};

// Takes every packet the encoder has ready, until it needs more input (EAGAIN) or has finished
// after a flush (EOF), and writes each one to the muxer.
void Drain(AVFormatContext* out, EncodedStream& s, AVPacket* pkt) {
    for (;;) {
        int ret = avcodec_receive_packet(s.ctx.get(), pkt);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
        Check(ret, "encode");
        // Audio encoders date their first packet before zero by their priming samples; a
        // negative start would make muxers such as AVI shift every stream, leaving the video
        // an empty slot after its first picture. Start the sound at zero instead.
        if (s.ctx->codec_type == AVMEDIA_TYPE_AUDIO && s.ctx->initial_padding > 0) {
            // A first packet at -N samples, where N is the encoder's initial padding, thus becomes
            // sample 0, and later packets shift by the same amount.
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += s.ctx->initial_padding;
            if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += s.ctx->initial_padding;
        }
        // Packet times are in the encoder's time base, while the muxer may have chosen another for
        // the stream when the header was written, so they are converted just before writing.
        av_packet_rescale_ts(pkt, s.ctx->time_base, s.stream->time_base);
        pkt->stream_index = s.stream->index;
        Check(av_interleaved_write_frame(out, pkt), "write packet");
    }
}

// Adds a stream that copies the encoder's parameters; the time base set here is only a request
// that the muxer may change in avformat_write_header.
AVStream* AddStream(AVFormatContext* out, const AVCodecContext* ctx) {
    AVStream* st = avformat_new_stream(out, nullptr);
    if (!st) throw std::runtime_error("test media: no memory for a stream");
    Check(avcodec_parameters_from_context(st->codecpar, ctx), "stream parameters");
    st->time_base = ctx->time_base;
    if (ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
        st->avg_frame_rate = ctx->framerate;
        st->r_frame_rate = ctx->framerate;
        st->sample_aspect_ratio = ctx->sample_aspect_ratio;
    }
    return st;
}

// Encodes one catalogue recipe to path: opens encoders and streams, writes the header, feeds
// pictures and tone frames in time order while draining packets, flushes each encoder once its
// input runs out, then writes the trailer.
void WriteMediaFile(const Recipe& r, const std::string& path) {
    AVFormatContext* raw = nullptr;
    Check(avformat_alloc_output_context2(&raw, nullptr, r.info.container.c_str(), path.c_str()),
          "muxer " + r.info.container);
    OutputPtr out(raw);
    // The limit is in microseconds, so 700000 is 0.7 s.
    out->max_delay = 700000;  // lets the program stream muxer buffer audio ahead of video

    EncodedStream video, audio;
    if (r.info.has_video) {
        video.ctx = OpenVideoEncoder(r, out->oformat);
        video.stream = AddStream(out.get(), video.ctx.get());
        video.frame.reset(av_frame_alloc());
        video.frame->format = video.ctx->pix_fmt;
        video.frame->width = video.ctx->width;
        video.frame->height = video.ctx->height;
        Check(av_frame_get_buffer(video.frame.get(), 0), "picture buffer");
        video.total = r.info.video_frames;
    }
    int64_t audio_start = 0;
    if (r.info.has_audio) {
        audio.ctx = OpenAudioEncoder(r, out->oformat);
        audio.stream = AddStream(out.get(), audio.ctx.get());
        audio.frame.reset(av_frame_alloc());
        audio.frame->format = audio.ctx->sample_fmt;
        audio.frame->sample_rate = audio.ctx->sample_rate;
        Check(av_channel_layout_copy(&audio.frame->ch_layout, &audio.ctx->ch_layout), "layout");
        audio.frame->nb_samples = AudioFrameSize(audio.ctx.get());
        Check(av_frame_get_buffer(audio.frame.get(), 0), "sample buffer");
        // The sample count comes from the catalogue, which TheCatalogue has already filled in; a
        // recipe that skipped that step would write no audio.
        audio.total = r.info.audio_samples;
        // The late start in samples: 0.5 s at 44100 Hz is 22050 samples, added to every audio pts.
        audio_start = std::llround(r.info.audio_start * r.info.sample_rate);
    }

    // The file is opened only after every stream has been added, and before the header is written.
    Check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "create " + path);
    // The program stream muxer's buffer model takes the nominal rates at their word; leave it
    // room for a picture that runs over its bit rate, or it reports underflows.
    AVDictionary* options = nullptr;
    if (r.info.container == "mpeg")
        av_dict_set_int(&options, "muxrate", 2 * (r.video_bit_rate + r.audio_bit_rate), 0);
    int written = avformat_write_header(out.get(), &options);
    // The options are freed before checking the result, so a failed header does not leak them.
    av_dict_free(&options);
    Check(written, "write header");

    PacketPtr pkt(av_packet_alloc());
    // Sends the end-of-stream frame and drains what the encoder still holds; the flag and the null
    // check make it safe to call on every pass of the loop below.
    auto flush = [&](EncodedStream& s) {
        if (s.ctx && !s.flushed) {
            Check(avcodec_send_frame(s.ctx.get(), nullptr), "flush");
            Drain(out.get(), s, pkt.get());
            s.flushed = true;
        }
    };
    // Feed whichever stream is behind in time, so the muxer gets them interleaved.
    for (;;) {
        const bool video_left = video.ctx && video.sent < video.total;
        const bool audio_left = audio.ctx && audio.sent < audio.total;
        if (!video_left) flush(video);
        if (!audio_left) flush(audio);
        if (!video_left && !audio_left) break;
        // A finished stream gets a time far in the future, so the other stream is always chosen.
        double video_time = video_left ? video.sent / av_q2d(r.info.frame_rate) : 1e30;
        double audio_time =
            audio_left ? r.info.audio_start + double(audio.sent) / r.info.sample_rate : 1e30;
        // Ties go to video; at 25 fps and 1152-sample frames at 44100 Hz, both start at 0, picture
        // 0 is sent first, then the 0.026 s audio frames fill in between the 0.04 s pictures.
        EncodedStream& s = video_time <= audio_time ? video : audio;
        // The encoder may still hold a reference to the last frame's buffer; this gives the frame
        // its own buffer before it is redrawn.
        Check(av_frame_make_writable(s.frame.get()), "writable frame");
        if (&s == &video) {
            DrawPicture(video.frame.get(), int(video.sent));
            video.frame->pts = video.sent;
            video.sent += 1;
        } else {
            FillTone(audio.frame.get(), audio.sent, r.info.sample_rate);
            // Audio pts start at the recipe's late start, while FillTone's phase starts at zero,
            // so the tone begins at phase zero whenever the sound starts.
            audio.frame->pts = audio_start + audio.sent;
            // The last frame is always full length, which is why PlannedAudioSamples rounds the
            // total to whole frames.
            audio.sent += audio.frame->nb_samples;
        }
        Check(avcodec_send_frame(s.ctx.get(), s.frame.get()), "send frame");
        Drain(out.get(), s, pkt.get());
    }
    Check(av_write_trailer(out.get()), "write trailer");
}

std::string ReadBytes(const fs::path& path) {
    // A file that cannot be opened gives an empty string rather than an exception; Generate treats
    // an empty truncation source as an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    // Truncates any previous contents; a failed write or flush throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("test media: cannot write " + path.string());
}

std::string NotMediaText() {
    std::string text;
    // One hundred numbered lines of plain text, so the file is readable but has no media
    // structure.
    for (int i = 0; i < 100; ++i)
        text += "This is a plain text file, line " + std::to_string(i) + ", not a video.\n";
    return text;
}

// ---- The table and the set on disk ----

// Quietens the libraries' log while the set is made, then restores the level.
class QuietLog {
public:
    // Saves the level on construction and restores it when the scope ends, including when an
    // exception passes through.
    QuietLog() : saved_(av_log_get_level()) { av_log_set_level(AV_LOG_ERROR); }
    ~QuietLog() { av_log_set_level(saved_); }

private:
    int saved_;
};

// The two vectors hold the same entries in the same order; infos is a copy of each recipe's info,
// made after all of them are complete.
struct Catalogue {
    std::vector<Recipe> recipes;
    std::vector<MediaInfo> infos;
};

const Catalogue& TheCatalogue() {
    // A function-local static is initialised once, even with concurrent callers, so every caller
    // sees the finished catalogue.
    static const Catalogue cat = [] {
        QuietLog quiet;
        Catalogue c;
        c.recipes = BuildRecipes();
        for (Recipe& r : c.recipes) {
            if (r.info.has_audio) {
                // The encoder is opened only to learn its frame size; no muxer is involved, so no
                // global-header flag is set.
                CodecContextPtr enc = OpenAudioEncoder(r, nullptr);
                r.info.audio_frame_size = AudioFrameSize(enc.get());
                r.info.audio_samples = PlannedAudioSamples(r, r.info.audio_frame_size);
            }
        }
        // This runs after the audio pass, so the copied source facts already hold the frame size
        // and sample count.
        for (Recipe& r : c.recipes) {
            if (r.info.kind != Kind::Truncated) continue;
            for (const Recipe& from : c.recipes) {
                if (from.info.name != r.info.truncated_from) continue;
                MediaInfo info = from.info;
                info.name = r.info.name;
                info.kind = Kind::Truncated;
                info.truncated_from = from.info.name;
                // Only the name, kind and source name differ from the source, so tests expect a
                // truncated file to describe itself like its source.
                r.info = info;
            }
        }
        for (const Recipe& r : c.recipes) c.infos.push_back(r.info);
        return c;
    }();
    return cat;
}

std::string StampText() {
    // The text holds the generator version, both library versions and every field that shapes a
    // file, so changing any recipe or library changes the stamp and forces a fresh set.
    std::ostringstream s;
    s << "reelsmith test media " << kGeneratorVersion << " lavc " << avcodec_version() << " lavf "
      << avformat_version() << "\n";
    for (const Recipe& r : TheCatalogue().recipes) {
        const MediaInfo& i = r.info;
        s << i.name << ' ' << int(i.kind) << ' ' << i.container << ' ' << r.video_encoder << ' '
          << i.width << 'x' << i.height << ' ' << i.frame_rate.num << '/' << i.frame_rate.den << ' '
          << i.video_frames << ' ' << r.video_bit_rate << ' ' << r.max_b_frames << ' '
          << r.audio_encoder << ' ' << i.sample_rate << ' ' << i.channels << ' ' << i.audio_samples
          << ' ' << i.audio_start << ' ' << r.audio_bit_rate << '\n';
    }
    return s.str();
}

// Holds an exclusive flock on a file for its lifetime.
class FileLock {
public:
    // Opens or creates the lock file and blocks until it holds an exclusive lock, which keeps
    // separate test processes from writing the set at once.
    explicit FileLock(const fs::path& path)
        : fd_(::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
        if (fd_ < 0) throw std::runtime_error("test media: cannot open lock " + path.string());
        while (::flock(fd_, LOCK_EX) != 0) {
            // A signal can interrupt the wait; only that case retries, and any other failure
            // throws.
            if (errno != EINTR) throw std::runtime_error("test media: cannot lock");
        }
    }
    // Closing the descriptor releases the lock.
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// Writes every catalogue file in catalogue order, each first as name.part and then renamed, so a
// run that stops midway never leaves a partial file under a final name.
void Generate(const fs::path& dir) {
    QuietLog quiet;
    for (const Recipe& r : TheCatalogue().recipes) {
        const fs::path target = dir / r.info.name;
        const fs::path part = dir / (r.info.name + ".part");
        switch (r.info.kind) {
            case Kind::Media:
                WriteMediaFile(r, part.string());
                break;
            case Kind::Truncated: {
                std::string bytes = ReadBytes(dir / r.info.truncated_from);
                if (bytes.empty()) throw std::runtime_error("test media: nothing to truncate");
                // A truncated file is the first half of its source's bytes, rounded down.
                WriteBytes(part, bytes.substr(0, bytes.size() / 2));
                break;
            }
            case Kind::NotMedia:
                WriteBytes(part, NotMediaText());
                break;
        }
        fs::rename(part, target);
    }
}

// Returns the media folder after making sure, once per process, that its contents match the
// current stamp.
fs::path EnsureGenerated() {
    static std::mutex mutex;
    static bool ready = false;
    const fs::path dir = REELSMITH_TEST_MEDIA_DIR;
    // The mutex serialises threads in this process, and the flag skips all disk checks after the
    // first success.
    std::lock_guard<std::mutex> guard(mutex);
    if (ready) return dir;

    fs::create_directories(dir);
    FileLock lock(dir / ".lock");
    const fs::path stamp = dir / ".stamp";
    const std::string want = StampText();
    // The set counts as complete only if the stamp matches exactly and every catalogue file
    // exists.
    bool complete = fs::exists(stamp) && ReadBytes(stamp) == want;
    for (const MediaInfo& i : AllMedia()) complete = complete && fs::exists(dir / i.name);
    if (!complete) {
        // The old stamp is removed before regenerating and the new one is written only after every
        // file is in place, so a run that stops midway leaves no matching stamp and the next run
        // starts again.
        fs::remove(stamp);
        Generate(dir);
        WriteBytes(dir / ".stamp.part", want);
        // The stamp is also written to a temporary name and renamed, so a reader never sees half a
        // stamp.
        fs::rename(dir / ".stamp.part", stamp);
    }
    ready = true;
    return dir;
}

}  // namespace

double ToneFrequency(int channel) {
    static const double kTones[] = {440, 660, 880, 110, 1320, 1760, 2200, 2640};
    // Channels past the eighth reuse the table from the start, so channel 8 gets 440 Hz again.
    return kTones[channel % (sizeof kTones / sizeof kTones[0])];
}

// For 50 frames at 25 fps this is 2 seconds.
double MediaInfo::VideoSeconds() const { return has_video ? video_frames / av_q2d(frame_rate) : 0; }

double MediaInfo::AudioSeconds() const {
    return has_audio ? double(audio_samples) / sample_rate : 0;
}

double MediaInfo::Duration() const {
    // The late-audio file has 2 s of video and 58 frames of 1152 samples at 44100 Hz (about 1.515
    // s) from 0.5 s, so its duration is about 2.015 s.
    return std::max(VideoSeconds(), has_audio ? audio_start + AudioSeconds() : 0);
}

const std::vector<MediaInfo>& AllMedia() { return TheCatalogue().infos; }

const MediaInfo& Info(const std::string& name) {
    // A linear search by file name; unknown names throw std::out_of_range.
    for (const MediaInfo& i : AllMedia())
        if (i.name == name) return i;
    throw std::out_of_range("test media: no file named " + name);
}

std::string MediaDir() { return EnsureGenerated().string(); }

std::string MediaPath(const std::string& name) {
    // The name is checked first, so an unknown name throws before any generation.
    const MediaInfo& info = Info(name);
    return (EnsureGenerated() / info.name).string();
}

// ---- TempDir ----

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place, so the pattern's own buffer is passed and then
    // becomes the folder's path.
    std::string pattern = (fs::temp_directory_path() / "reelsmith-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Errors are ignored through the error_code form, so a destructor never throws.
    fs::remove_all(path_, ignored);
}

// ---- Read-back ----

namespace {

// failed marks a stream whose decoder could not be found or opened; such a decoder has no context,
// and decoding it does nothing.
struct Decoder {
    CodecContextPtr ctx;
    bool failed = false;
};

Decoder OpenDecoder(const AVStream* st) {
    Decoder d;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        d.failed = true;
        return d;
    }
    // The stream's parameters, including any codec headers, are copied into the context before it
    // is opened.
    d.ctx.reset(avcodec_alloc_context3(codec));
    d.ctx->thread_count = 1;
    if (avcodec_parameters_to_context(d.ctx.get(), st->codecpar) < 0 ||
        avcodec_open2(d.ctx.get(), codec, nullptr) < 0) {
        d.ctx.reset();
        d.failed = true;
    }
    return d;
}

// Sends `pkt` (nullptr flushes) and hands every frame that comes out to `take`.
template <typename Take>
void DecodePacket(Decoder& d, const AVPacket* pkt, AVFrame* frame, int& errors, Take take) {
    // A decoder that failed to open is skipped entirely. A rejected packet is counted as an error,
    // but frames already decoded are still collected; each frame is passed to take and then
    // released, so one frame object serves every call.
    if (!d.ctx) return;
    if (avcodec_send_packet(d.ctx.get(), pkt) < 0) ++errors;
    for (;;) {
        int ret = avcodec_receive_frame(d.ctx.get(), frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
        if (ret < 0) {
            ++errors;
            return;
        }
        take(frame);
        av_frame_unref(frame);
    }
}

// Opens a file and probes its streams; on failure it returns null and leaves the negative library
// code in error, and the InputPtr closes anything already opened.
InputPtr OpenInput(const std::string& path, int& error) {
    AVFormatContext* raw = nullptr;
    error = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (error < 0) return nullptr;
    InputPtr in(raw);
    error = avformat_find_stream_info(in.get(), nullptr);
    if (error < 0) return nullptr;
    error = 0;
    return in;
}

}  // namespace

// Returns the first stream of the type in stream order, or null if none.
const StreamFacts* FileFacts::First(AVMediaType type) const {
    for (const StreamFacts& s : streams)
        if (s.type == type) return &s;
    return nullptr;
}

// Collects container and per-stream facts; when decode is set, every stream is also decoded to
// count frames, samples and errors. A file that cannot be opened returns only its open_error.
FileFacts ReadFacts(const std::string& path, bool decode) {
    FileFacts facts;
    InputPtr in = OpenInput(path, facts.open_error);
    if (!in) return facts;
    facts.format = in->iformat->name;
    facts.duration = in->duration;
    facts.start_time = in->start_time;

    std::vector<Decoder> decoders(in->nb_streams);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        const AVCodecParameters* par = st->codecpar;
        StreamFacts s;
        s.index = int(i);
        s.type = par->codec_type;
        s.codec_id = par->codec_id;
        s.codec_tag = par->codec_tag;
        s.width = par->width;
        s.height = par->height;
        s.sample_aspect_ratio =
            st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
        s.time_base = st->time_base;
        s.avg_frame_rate = st->avg_frame_rate;
        s.r_frame_rate = st->r_frame_rate;
        s.sample_rate = par->sample_rate;
        s.channels = par->ch_layout.nb_channels;
        s.start_time = st->start_time;
        s.duration = st->duration;
        facts.streams.push_back(s);
        if (decode) {
            decoders[i] = OpenDecoder(st);
            // A stream whose decoder cannot be opened starts with one decode error, so tests can
            // tell it from a decoder that never failed.
            if (decoders[i].failed) facts.streams.back().decode_errors++;
        }
    }

    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    // Returns a frame counter bound to one stream; audio streams also add up samples per channel.
    auto count = [&](StreamFacts& s) {
        return [&s](const AVFrame* f) {
            s.decoded_frames++;
            if (s.type == AVMEDIA_TYPE_AUDIO) s.decoded_samples += f->nb_samples;
        };
    };
    for (;;) {
        int ret = av_read_frame(in.get(), pkt.get());
        if (ret == AVERROR_EOF) break;
        if (ret < 0) {
            facts.read_errors++;
            // Errors are counted over the whole file; the hundredth one stops reading.
            if (facts.read_errors < 100) continue;  // a damaged stretch; a dead file stops
            break;
        }
        StreamFacts& s = facts.streams[pkt->stream_index];
        s.packets++;
        if (pkt->flags & AV_PKT_FLAG_KEY) s.key_frames++;
        if (s.first_pts == AV_NOPTS_VALUE)
            s.first_pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (decode)
            DecodePacket(decoders[pkt->stream_index], pkt.get(), frame.get(), s.decode_errors,
                         count(s));
        av_packet_unref(pkt.get());
    }
    // After the last packet each decoder is flushed, so frames it held back, such as reordered
    // pictures, are counted too.
    if (decode)
        for (StreamFacts& s : facts.streams)
            DecodePacket(decoders[s.index], nullptr, frame.get(), s.decode_errors, count(s));
    return facts;
}

int ReadFrameNumber(const AVFrame* picture) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(picture->format));
    // Accepts only formats whose first component is 8-bit luma with one byte per pixel, like YUV
    // 4:2:0 or grey; RGB and palette pictures give -1.
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) ||
        desc->comp[0].depth != 8 || desc->comp[0].step != 1)
        return -1;
    const int w = picture->width, h = picture->height;
    const int mark_h = MarkHeight(h);
    // Pictures narrower than 22 pixels (two per block) or shorter than 8 rows give -1.
    if (w < kMarkBits * 2 || h < 8) return -1;
    int code = 0;
    for (int bit = 0; bit < kMarkBits; ++bit) {
        // Average the middle of the block, away from edges that scaling and coding blur.
        const int x0 = bit * w / kMarkBits, x1 = (bit + 1) * w / kMarkBits;
        const int bw = x1 - x0;
        int64_t sum = 0, count = 0;
        for (int y = mark_h / 4; y < mark_h - mark_h / 4; ++y) {
            const uint8_t* row = picture->data[0] + y * picture->linesize[0];
            for (int x = x0 + bw / 4; x < x1 - bw / 4; ++x, ++count) sum += row[x];
        }
        if (count == 0) return -1;
        // 125 lies about midway between the drawn black (16) and white (235).
        if (sum / count > 125) code |= 1 << bit;
    }
    const int number = code & ((1 << kNumberBits) - 1);
    // A read code whose parity bit does not match its number bits gives -1 instead of a wrong
    // number.
    return MarkCode(number) == code ? number : -1;
}

// Returns -1 if the file, the video stream or its decoder cannot be opened, and otherwise the
// number of decode errors; a negative stream_index picks the library's best video stream, and each
// picture, including those left at flush, goes to take in decoder output order.
int ForEachPicture(const std::string& path, const std::function<void(const AVFrame*)>& take,
                   int stream_index) {
    int error = 0;
    InputPtr in = OpenInput(path, error);
    if (!in) return -1;
    if (stream_index < 0)
        stream_index = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_index < 0 || unsigned(stream_index) >= in->nb_streams ||
        in->streams[stream_index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return -1;
    Decoder d = OpenDecoder(in->streams[stream_index]);
    if (!d.ctx) return -1;
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    int errors = 0;
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == stream_index)
            DecodePacket(d, pkt.get(), frame.get(), errors, take);
        av_packet_unref(pkt.get());
    }
    DecodePacket(d, nullptr, frame.get(), errors, take);
    return errors;
}

std::vector<int> DecodeFrameNumbers(const std::string& path, int stream_index) {
    std::vector<int> numbers;
    ForEachPicture(
        path, [&](const AVFrame* f) { numbers.push_back(ReadFrameNumber(f)); }, stream_index);
    return numbers;
}

// Decodes one audio stream, by default the best one, into one float vector per channel at the
// decoder's native rate; an unreadable file or stream gives an empty result.
std::vector<std::vector<float>> DecodeAudio(const std::string& path, int stream_index) {
    std::vector<std::vector<float>> channels;
    int error = 0;
    InputPtr in = OpenInput(path, error);
    if (!in) return channels;
    if (stream_index < 0)
        stream_index = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream_index < 0 || unsigned(stream_index) >= in->nb_streams ||
        in->streams[stream_index]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return channels;
    Decoder d = OpenDecoder(in->streams[stream_index]);
    if (!d.ctx) return channels;

    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    int errors = 0;
    auto take = [&](const AVFrame* f) {
        const int n = f->ch_layout.nb_channels;
        // The channel list grows to the largest channel count any frame reports; it never shrinks.
        if (channels.size() < size_t(n)) channels.resize(n);
        const auto fmt = AVSampleFormat(f->format);
        const bool planar = av_sample_fmt_is_planar(fmt);
        for (int c = 0; c < n; ++c) {
            for (int i = 0; i < f->nb_samples; ++i) {
                const uint8_t* base = f->extended_data[planar ? c : 0];
                const int at = planar ? i : i * n + c;
                float v = 0;
                switch (av_get_packed_sample_fmt(fmt)) {
                    case AV_SAMPLE_FMT_U8:
                        // Unsigned 8-bit samples centre on 128, so 0 maps to -1.0 and 255 to about
                        // 0.99.
                        v = (base[at] - 128) / 128.0f;
                        break;
                    case AV_SAMPLE_FMT_S16:
                        v = reinterpret_cast<const int16_t*>(base)[at] / 32768.0f;
                        break;
                    case AV_SAMPLE_FMT_S32:
                        v = float(reinterpret_cast<const int32_t*>(base)[at] / 2147483648.0);
                        break;
                    case AV_SAMPLE_FMT_FLT:
                        v = reinterpret_cast<const float*>(base)[at];
                        break;
                    case AV_SAMPLE_FMT_DBL:
                        v = float(reinterpret_cast<const double*>(base)[at]);
                        break;
                    default:
                        // Formats not handled here add zero samples, so channel lengths still
                        // match the decoded sample counts.
                        break;
                }
                channels[c].push_back(v);
            }
        }
    };
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == stream_index)
            DecodePacket(d, pkt.get(), frame.get(), errors, take);
        av_packet_unref(pkt.get());
    }
    DecodePacket(d, nullptr, frame.get(), errors, take);
    return channels;
}

// Runs the Goertzel recurrence at hz and divides the resulting power by the signal's length and
// total energy, so a pure sine at that frequency scores about 1 whatever its amplitude, and other
// content scores near 0. Empty, silent or rate-less input gives 0.
double ToneStrength(const std::vector<float>& samples, int sample_rate, double hz) {
    if (samples.empty() || sample_rate <= 0) return 0;
    const double w = 2 * M_PI * hz / sample_rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (float x : samples) {
        double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += double(x) * x;
    }
    if (energy <= 0) return 0;
    // The squared magnitude of the frequency component taken from the last two recurrence states.
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * power / (double(samples.size()) * energy);
}

}  // namespace testmedia

// ---- Hostile media ----

namespace testmedia {
namespace {

// Offset of the first byte of the AVI's 'movi' list data (just after the "movi" tag).
size_t AviDataStart(const std::string& bytes) {
    // The first "movi" in the file; the AVI headers before it hold the stream descriptions, and
    // packet data follows it.
    const size_t at = bytes.find("movi");
    if (at == std::string::npos) throw std::runtime_error("test media: no movi list");
    return at + 4;
}

// Replaces every `from` before `limit` by `to` (same length); the count replaced.
int ReplaceAll(std::string& bytes, const std::string& from, const std::string& to, size_t limit) {
    // Replacements keep the length, so every later offset in the file stays valid; a match counts
    // if it starts before limit, and searching resumes after each replaced text.
    int count = 0;
    for (size_t at = bytes.find(from); at != std::string::npos && at < limit;
         at = bytes.find(from, at + from.size())) {
        bytes.replace(at, from.size(), to);
        ++count;
    }
    return count;
}

// Copies the packets of `source` into a new `container` file at `path`, whose streams are
// the source's with video streams that never get a packet added: `layout` lists, for each
// output stream, the source stream it copies, or -1 for another copy of the parameters of
// the source's first video stream that gets no packet.
void RemuxWithEmptyVideo(const std::string& source, const std::string& path, const char* container,
                         const std::vector<int>& layout) {
    // Layout {0, -1, 1} gives three output streams: source stream 0, an empty copy of the source's
    // video parameters, then source stream 1. Source streams the layout does not list are dropped.
    AVFormatContext* raw_in = nullptr;
    Check(avformat_open_input(&raw_in, source.c_str(), nullptr, nullptr), "open " + source);
    InputPtr in(raw_in);
    Check(avformat_find_stream_info(in.get(), nullptr), "stream info " + source);
    const int first_video = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Throws unless the source has a video stream to copy for the empty slots.
    Check(first_video, "video stream of " + source);

    AVFormatContext* raw_out = nullptr;
    Check(avformat_alloc_output_context2(&raw_out, nullptr, container, path.c_str()),
          std::string("muxer ") + container);
    OutputPtr out(raw_out);
    // Maps each source stream to its output index, or -1 when its packets are dropped.
    std::vector<int> output_of(in->nb_streams, -1);
    for (size_t n = 0; n < layout.size(); ++n) {
        const int from = layout[n] < 0 ? first_video : layout[n];
        const AVStream* in_stream = in->streams[from];
        AVStream* st = avformat_new_stream(out.get(), nullptr);
        if (!st) throw std::runtime_error("test media: no memory for a stream");
        Check(avcodec_parameters_copy(st->codecpar, in_stream->codecpar), "copy parameters");
        // The source container's codec tag is cleared so the output muxer chooses a tag valid for
        // its own format.
        st->codecpar->codec_tag = 0;
        st->time_base = in_stream->time_base;
        st->avg_frame_rate = in_stream->avg_frame_rate;
        st->r_frame_rate = in_stream->r_frame_rate;
        st->sample_aspect_ratio = in_stream->sample_aspect_ratio;
        if (layout[n] >= 0) output_of[layout[n]] = int(n);
    }
    Check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "create " + path);
    Check(avformat_write_header(out.get(), nullptr), "write header");
    PacketPtr pkt(av_packet_alloc());
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        const int to = output_of[pkt->stream_index];
        if (to >= 0) {
            av_packet_rescale_ts(pkt.get(), in->streams[pkt->stream_index]->time_base,
                                 out->streams[to]->time_base);
            pkt->stream_index = to;
            // Byte positions refer to the source file, so they are cleared.
            pkt->pos = -1;
            Check(av_interleaved_write_frame(out.get(), pkt.get()), "write packet");
        }
        av_packet_unref(pkt.get());
    }
    Check(av_write_trailer(out.get()), "write trailer");
}

// Adds `jump_ms` to the time of the `nth` (from 1) FLV tag of `type` (8 sound, 9 video).
void JumpFlvTagTime(std::string& bytes, int type, int nth, uint32_t jump_ms) {
    // A 9-byte file header and the 4-byte size of the tag before the first; then each tag: type,
    // 24-bit data size, 24-bit time and its upper 8 bits, 24-bit stream id, the data, and the
    // 4-byte size of the whole tag.
    size_t at = 9 + 4;
    // Walks the tags from the first one, counting only tags of the type; the matched tag's time
    // has jump_ms added (wrapping at 32 bits) and is written back in the same split layout, and a
    // file with fewer such tags throws.
    int seen = 0;
    while (at + 11 <= bytes.size()) {
        const auto byte = [&](size_t k) { return uint32_t(uint8_t(bytes[at + k])); };
        const uint32_t size = byte(1) << 16 | byte(2) << 8 | byte(3);
        // The low five bits hold the tag type; the higher bits are flags.
        if ((byte(0) & 0x1F) == uint32_t(type) && ++seen == nth) {
            const uint32_t time =
                (byte(4) << 16 | byte(5) << 8 | byte(6) | byte(7) << 24) + jump_ms;
            bytes[at + 4] = char(time >> 16);
            bytes[at + 5] = char(time >> 8);
            bytes[at + 6] = char(time);
            bytes[at + 7] = char(time >> 24);
            return;
        }
        // Skips the 11-byte tag header, the data and the 4-byte trailing size.
        at += 11 + size + 4;
    }
    throw std::runtime_error("test media: no such FLV tag");
}

}  // namespace

const std::vector<HostileInfo>& AllHostileMedia() {
    // Each entry names a derived file and the catalogue file it is made from; the table is built
    // once on first use.
    static const std::vector<HostileInfo> table = {
        {Hostile::UnknownFourcc, "unknown_fourcc.avi", "avi_mpeg4_mp3.avi", false, -1, false},
        {Hostile::HeadersOnly, "headers_only.avi", "avi_mpeg4_mp3.avi", false, -1, false},
        {Hostile::DataCutAt100, "data_cut_at_100.avi", "avi_mpeg4_mp3.avi", false, -1, false},
        {Hostile::EmptyFirstVideo, "multi_bitrate_first_empty.wmv", "wmv_wmv2_wmav2.wmv", true, 1,
         true},
        {Hostile::EmptySecondVideo, "second_video_empty.avi", "avi_mpeg4_mp3.avi", true, 0, true},
        {Hostile::FlvSoundTimeJump, "sound_time_jump.flv", "flv_flv1_mp3.flv", true, 0, true},
        {Hostile::FlvVideoTimeJump, "video_time_jump.flv", "flv_flv1_mp3.flv", true, 0, true},
        {Hostile::FlvFirstPictureLate, "first_picture_late.flv", "flv_flv1_mp3.flv", true, 0, true},
        {Hostile::FlvFirstSoundLate, "first_sound_late.flv", "flv_flv1_mp3.flv", true, 0, true},
    };
    return table;
}

const HostileInfo& Info(Hostile kind) {
    // A linear search by kind; an unknown kind throws std::out_of_range.
    for (const HostileInfo& info : AllHostileMedia())
        if (info.kind == kind) return info;
    throw std::out_of_range("test media: no such hostile file");
}

std::string MakeHostileMedia(Hostile kind, const std::string& folder) {
    QuietLog quiet;
    const HostileInfo& info = Info(kind);
    // MediaPath makes sure the catalogue set exists before its bytes are read.
    const std::string source = MediaPath(info.made_from);
    const std::string path = (fs::path(folder) / info.name).string();
    switch (kind) {
        case Hostile::UnknownFourcc: {
            std::string bytes = ReadBytes(source);
            const size_t data = AviDataStart(bytes);
            // The stream header's handler and the picture header's compression both name it.
            if (ReplaceAll(bytes, "FMP4", "QZQZ", data) == 0)
                throw std::runtime_error("test media: no fourcc to replace");
            WriteBytes(path, bytes);
            break;
        }
        case Hostile::HeadersOnly: {
            const std::string bytes = ReadBytes(source);
            // The file ends right after the "movi" tag, so it has full headers and no packets.
            WriteBytes(path, bytes.substr(0, AviDataStart(bytes)));
            break;
        }
        case Hostile::DataCutAt100: {
            const std::string bytes = ReadBytes(source);
            // Keeps only the first 100 bytes of packet data.
            WriteBytes(path, bytes.substr(0, AviDataStart(bytes) + 100));
            break;
        }
        case Hostile::EmptyFirstVideo:
            // Four streams: empty video, source video, empty video, source audio.
            RemuxWithEmptyVideo(source, path, "asf", {-1, 0, -1, 1});
            break;
        case Hostile::EmptySecondVideo:
            RemuxWithEmptyVideo(source, path, "avi", {0, -1, 1});
            break;
        case Hostile::FlvSoundTimeJump:
        case Hostile::FlvVideoTimeJump: {
            std::string bytes = ReadBytes(source);
            if (kind == Hostile::FlvSoundTimeJump)
                JumpFlvTagTime(bytes, 8, 5, 5 * 3600 * 1000);
            else
                JumpFlvTagTime(bytes, 9, 10, 3600 * 1000);
            WriteBytes(path, bytes);
            break;
        }
        case Hostile::FlvFirstPictureLate:
        case Hostile::FlvFirstSoundLate: {
            std::string bytes = ReadBytes(source);
            if (kind == Hostile::FlvFirstPictureLate)
                JumpFlvTagTime(bytes, 9, 1, 3600 * 1000);
            else
                JumpFlvTagTime(bytes, 8, 1, 5 * 3600 * 1000);
            WriteBytes(path, bytes);
            break;
        }
    }
    return path;
}

}  // namespace testmedia

// ---- Sources made on request ----

extern "C" {
#include <libavutil/display.h>
}

namespace testmedia {
namespace {

// Turns `upright` (8-bit planar YUV 4:2:0) counterclockwise by `degrees` into `stored`, whose
// size is already the turned one: what a camera held sideways stores.
void TurnCounterclockwise(const AVFrame* upright, int degrees, AVFrame* stored) {
    // Chroma planes are half size in both directions; for 90 degrees a pixel at (x, y) lands at
    // (y, w - 1 - x), so with w = 4 the top-right pixel (3, 0) becomes the stored picture's
    // top-left. Any other angle, including 0, copies the picture unchanged.
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        const int w = upright->width >> shift, h = upright->height >> shift;
        for (int y = 0; y < h; ++y) {
            const uint8_t* from = upright->data[plane] + y * upright->linesize[plane];
            for (int x = 0; x < w; ++x) {
                int tx = x, ty = y;
                if (degrees == 90) {
                    tx = y;
                    ty = w - 1 - x;
                } else if (degrees == 180) {
                    tx = w - 1 - x;
                    ty = h - 1 - y;
                } else if (degrees == 270) {
                    tx = h - 1 - y;
                    ty = x;
                }
                stored->data[plane][ty * stored->linesize[plane] + tx] = from[x];
            }
        }
    }
}

// Writes the same per-channel tones as FillTone, at the caller's amplitude instead of the
// catalogue's fixed one.
void FillLoudTone(AVFrame* frame, int64_t first, int sample_rate, double amplitude) {
    const int channels = frame->ch_layout.nb_channels;
    const auto fmt = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    for (int c = 0; c < channels; ++c) {
        const double step = 2 * M_PI * ToneFrequency(c) / sample_rate;
        for (int i = 0; i < frame->nb_samples; ++i) {
            const double v = amplitude * std::sin(step * double(first + i));
            const int plane = planar ? c : 0;
            const int at = planar ? i : i * channels + c;
            switch (av_get_packed_sample_fmt(fmt)) {
                case AV_SAMPLE_FMT_FLT:
                    reinterpret_cast<float*>(frame->data[plane])[at] = float(v);
                    break;
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<int16_t*>(frame->data[plane])[at] = int16_t(v * 32767);
                    break;
                case AV_SAMPLE_FMT_S32:
                    reinterpret_cast<int32_t*>(frame->data[plane])[at] = int32_t(v * 2147483647.0);
                    break;
                default:
                    throw std::runtime_error("test media: unhandled sample format");
            }
        }
    }
}

}  // namespace

// A 640x480, 750-frame source at 44100 Hz; every other setting keeps SourceRecipe's defaults.
SourceRecipe LongLargeSource(const std::string& container, const std::string& video_encoder,
                             const std::string& audio_encoder) {
    SourceRecipe recipe;
    recipe.container = container;
    recipe.video_encoder = video_encoder;
    recipe.width = 640;
    recipe.height = 480;
    recipe.video_frames = 750;
    recipe.audio_encoder = audio_encoder;
    recipe.sample_rate = 44100;
    return recipe;
}

void WriteSource(const SourceRecipe& recipe, const std::string& path) {
    QuietLog quiet;
    // A quarter turn swaps width and height for the stored picture.
    const bool turned = recipe.rotation == 90 || recipe.rotation == 270;
    const bool timed = !recipe.picture_times_ms.empty();
    // A nameless catalogue-style recipe is built only so Video and Audio fill in sizes, codecs,
    // bit rates and tones.
    Recipe r = Make("", recipe.container.c_str());
    if (!recipe.video_encoder.empty()) {
        // For 640x480 turned by 90 degrees, the encoder gets 480x640.
        Video(r, recipe.video_encoder.c_str(), turned ? recipe.height : recipe.width,
              turned ? recipe.width : recipe.height, recipe.frame_rate, recipe.video_frames);
    }
    if (!recipe.audio_encoder.empty()) {
        Audio(r, recipe.audio_encoder.c_str(), recipe.sample_rate, recipe.channels, 128000);
        // More than two channels get the same 384000 rate as the catalogue's 5.1 files.
        if (recipe.channels > 2) r.audio_bit_rate = 384000;
    }

    AVFormatContext* raw = nullptr;
    Check(avformat_alloc_output_context2(&raw, nullptr, recipe.container.c_str(), path.c_str()),
          "muxer " + recipe.container);
    OutputPtr out(raw);

    EncodedStream video, audio;
    FramePtr upright;
    if (r.info.has_video) {
        const AVCodec* codec = avcodec_find_encoder_by_name(r.video_encoder.c_str());
        if (!codec) throw std::runtime_error("test media: no encoder " + r.video_encoder);
        video.ctx.reset(avcodec_alloc_context3(codec));
        AVCodecContext* ctx = video.ctx.get();
        ctx->width = r.info.width;
        ctx->height = r.info.height;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        // With explicit picture times the time base is a millisecond and pts are the given times,
        // and the frame rate is left unknown (0/1).
        ctx->time_base = timed ? AVRational{1, 1000} : av_inv_q(recipe.frame_rate);
        ctx->framerate = timed ? AVRational{0, 1} : recipe.frame_rate;
        ctx->sample_aspect_ratio = {1, 1};
        ctx->gop_size = 12;
        ctx->bit_rate = r.video_bit_rate;
        ctx->thread_count = 1;
        // A positive quantiser switches to fixed-quality coding; the quality is set on the context
        // and again on every frame below.
        if (recipe.quantiser > 0) {
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            ctx->global_quality = recipe.quantiser * FF_QP2LAMBDA;
        }
        if (out->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        Check(avcodec_open2(ctx, codec, nullptr), "open " + r.video_encoder);
        video.stream = AddStream(out.get(), ctx);
        if (timed) {
            // The container states the average rate, as cameras write it.
            const std::vector<int64_t>& times = recipe.picture_times_ms;
            const int64_t span = std::max<int64_t>(1, times.back() - times.front());
            av_reduce(&video.stream->avg_frame_rate.num, &video.stream->avg_frame_rate.den,
                      int64_t(times.size() - 1) * 1000, span, 1 << 30);
            // No fixed rate is stated, since picture times may vary.
            video.stream->r_frame_rate = {0, 1};
        }
        if (recipe.rotation != 0) {
            // The rotation is stored as display-matrix side data on the video stream, which the
            // muxer can write into the file.
            uint8_t* matrix = av_stream_new_side_data(video.stream, AV_PKT_DATA_DISPLAYMATRIX,
                                                      9 * sizeof(int32_t));
            if (!matrix) throw std::runtime_error("test media: no memory for a matrix");
            // A matrix that turns the stored picture clockwise by the rotation.
            av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), recipe.rotation);
        }
        video.frame.reset(av_frame_alloc());
        video.frame->format = ctx->pix_fmt;
        video.frame->width = ctx->width;
        video.frame->height = ctx->height;
        Check(av_frame_get_buffer(video.frame.get(), 0), "picture buffer");
        // Pictures are drawn upright at the recipe's size, then turned into the encoder's frame,
        // so the frame number mark lies along the stored picture's side.
        upright.reset(av_frame_alloc());
        upright->format = ctx->pix_fmt;
        upright->width = recipe.width;
        upright->height = recipe.height;
        Check(av_frame_get_buffer(upright.get(), 0), "picture buffer");
        video.total = recipe.video_frames;
    }
    if (r.info.has_audio) {
        audio.ctx = OpenAudioEncoder(r, out->oformat);
        audio.stream = AddStream(out.get(), audio.ctx.get());
        audio.frame.reset(av_frame_alloc());
        audio.frame->format = audio.ctx->sample_fmt;
        audio.frame->sample_rate = audio.ctx->sample_rate;
        Check(av_channel_layout_copy(&audio.frame->ch_layout, &audio.ctx->ch_layout), "layout");
        audio.frame->nb_samples = AudioFrameSize(audio.ctx.get());
        Check(av_frame_get_buffer(audio.frame.get(), 0), "sample buffer");
        // The sound runs for audio_seconds if given, else until the last picture's time, else for
        // the video's length; unlike the catalogue, the total is not rounded to whole frames, so
        // the last full frame can carry up to one frame less one sample past it.
        const double seconds = recipe.audio_seconds > 0 ? recipe.audio_seconds
                               : timed                  ? recipe.picture_times_ms.back() / 1000.0
                                       : recipe.video_frames / av_q2d(recipe.frame_rate);
        audio.total = std::llround(seconds * recipe.sample_rate);
    }

    Check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "create " + path);
    Check(avformat_write_header(out.get(), nullptr), "write header");
    PacketPtr pkt(av_packet_alloc());
    // A picture's time in seconds: its given time when timed, otherwise its index over the frame
    // rate.
    auto pictureTime = [&](int64_t n) {
        return timed ? recipe.picture_times_ms[n] / 1000.0 : n / av_q2d(recipe.frame_rate);
    };
    for (;;) {
        const bool video_left = video.ctx && video.sent < video.total;
        const bool audio_left = audio.ctx && audio.sent < audio.total;
        // Each stream is flushed exactly once, as soon as it has nothing left to send.
        for (EncodedStream* s : {&video, &audio}) {
            if (s->ctx && !s->flushed && !(s == &video ? video_left : audio_left)) {
                Check(avcodec_send_frame(s->ctx.get(), nullptr), "flush");
                Drain(out.get(), *s, pkt.get());
                s->flushed = true;
            }
        }
        if (!video_left && !audio_left) break;
        const double video_time = video_left ? pictureTime(video.sent) : 1e30;
        // Audio here always starts at zero; there is no late start.
        const double audio_time = audio_left ? double(audio.sent) / recipe.sample_rate : 1e30;
        EncodedStream& s = video_time <= audio_time ? video : audio;
        Check(av_frame_make_writable(s.frame.get()), "writable frame");
        if (&s == &video) {
            DrawPicture(upright.get(), int(video.sent));
            TurnCounterclockwise(upright.get(), recipe.rotation, video.frame.get());
            video.frame->pts = timed ? recipe.picture_times_ms[video.sent] : video.sent;
            video.frame->quality = video.ctx->global_quality;
            video.sent += 1;
        } else {
            FillLoudTone(audio.frame.get(), audio.sent, recipe.sample_rate, recipe.tone_amplitude);
            audio.frame->pts = audio.sent;
            audio.sent += audio.frame->nb_samples;
        }
        Check(avcodec_send_frame(s.ctx.get(), s.frame.get()), "send frame");
        Drain(out.get(), s, pkt.get());
    }
    Check(av_write_trailer(out.get()), "write trailer");
}

// Returns the frame count that the last video stream's container metadata states, or -1 if the
// file cannot be opened or has no video; the probe result is not checked.
int64_t VideoFramesInIndex(const std::string& path) {
    AVFormatContext* reader = nullptr;
    if (avformat_open_input(&reader, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(reader, nullptr);
    int64_t frames = -1;
    for (unsigned i = 0; i < reader->nb_streams; ++i)
        if (reader->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            frames = reader->streams[i]->nb_frames;
    avformat_close_input(&reader);
    return frames;
}

}  // namespace testmedia
