// The audio path on its own: a real MP3 encoder and an AVI output in a temporary folder, fed
// with synthetic decoded samples at chosen input times, as the transcoding loop would feed it.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "ffmpeg/audio.h"
#include "ffmpeg/av_ptr.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/transcode.h"
#include "tests/media/test_media.h"

namespace {

using engine::FramePtr;

// `count` samples per channel; sample i of channel c is value(i, c).
template <typename Value>
FramePtr MakeSamples(AVSampleFormat format, int channels, int rate, int count, Value value) {
    // av_frame_get_buffer allocates the planes for the format and layout set above, so those
    // fields must be set first.
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->sample_rate = rate;
    frame->nb_samples = count;
    av_channel_layout_default(&frame->ch_layout, channels);
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    const bool planar = av_sample_fmt_is_planar(format);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < count; ++i) {
            const double v = value(i, c);
            const int plane = planar ? c : 0;
            // Packed stereo puts sample 3 of channel 1 at index 3*2+1 = 7 of plane 0; planar puts
            // it at index 3 of plane 1.
            const int index = planar ? i : i * channels + c;
            // Maps a planar format to its packed twin, so one case covers, e.g., both S16 and
            // S16P. Values are cast without clamping, so value() must already be in range for the
            // format.
            switch (av_get_packed_sample_fmt(format)) {
                case AV_SAMPLE_FMT_U8:
                    frame->extended_data[plane][index] = static_cast<uint8_t>(v);
                    break;
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<int16_t*>(frame->extended_data[plane])[index] =
                        static_cast<int16_t>(v);
                    break;
                case AV_SAMPLE_FMT_S32:
                    reinterpret_cast<int32_t*>(frame->extended_data[plane])[index] =
                        static_cast<int32_t>(v);
                    break;
                case AV_SAMPLE_FMT_FLT:
                    reinterpret_cast<float*>(frame->extended_data[plane])[index] =
                        static_cast<float>(v);
                    break;
                default:
                    ADD_FAILURE() << "format not handled by the fixture";
            }
        }
    return frame;
}

// Reads with the same plane and index rule that MakeSamples writes with. Unhandled formats read as
// 0.
double SampleAt(const AVFrame* frame, int channel, int i) {
    const AVSampleFormat format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int plane = planar ? channel : 0;
    const int index = planar ? i : i * frame->ch_layout.nb_channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            return frame->extended_data[plane][index];
        case AV_SAMPLE_FMT_S16:
            return reinterpret_cast<int16_t*>(frame->extended_data[plane])[index];
        case AV_SAMPLE_FMT_S32:
            return reinterpret_cast<int32_t*>(frame->extended_data[plane])[index];
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<float*>(frame->extended_data[plane])[index];
        default:
            return 0;
    }
}

// One output stream of an AVI file (MP3 unless said otherwise), its encoder open, its header
// written.
class AudioOutput {
public:
    // The encoder is opened before the stream's parameters are copied from it, and the header is
    // written only after the file is open. A time base of 1/rate makes output pts count samples.
    AudioOutput(int rate, int channels, const char* encoderName = "libmp3lame",
                AVSampleFormat format = AV_SAMPLE_FMT_FLTP)
        : path_(dir_.File("out.avi")) {
        EXPECT_GE(avformat_alloc_output_context2(&container_, nullptr, "avi", path_.c_str()), 0);
        const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
        EXPECT_NE(codec, nullptr);
        encoder_ = avcodec_alloc_context3(codec);
        encoder_->sample_rate = rate;
        encoder_->sample_fmt = format;
        av_channel_layout_default(&encoder_->ch_layout, channels);
        encoder_->time_base = {1, rate};
        EXPECT_EQ(avcodec_open2(encoder_, codec, nullptr), 0);
        AVStream* stream = avformat_new_stream(container_, nullptr);
        avcodec_parameters_from_context(stream->codecpar, encoder_);
        stream->time_base = encoder_->time_base;
        EXPECT_GE(avio_open(&container_->pb, path_.c_str(), AVIO_FLAG_WRITE), 0);
        EXPECT_EQ(avformat_write_header(container_, nullptr), 0);
        ost.stream = stream;
        ost.encoder = encoder_;
        ost.sync_source = &ist;
        // The FIFO's 1024-sample size is only its starting capacity; it holds the converted
        // samples until a whole encoder frame is available.
        ost.sample_fifo.reset(av_audio_fifo_alloc(encoder_->sample_fmt, channels, 1024));
    }
    ~AudioOutput() {
        if (container_->pb) avio_closep(&container_->pb);
        avcodec_free_context(&encoder_);
        avformat_free_context(container_);
    }

    int Emit(const AVFrame* samples, double seconds) {
        // Seconds to microseconds, rounded for non-negative times: 0.5 s becomes 500000.
        ist.current_pts = static_cast<int64_t>(seconds * 1000000 + 0.5);
        return engine::EmitAudio(settings, container_, ost, ist, samples);
    }
    int Drain() { return engine::DrainAudioEncoder(container_, ost); }
    // Every output sample so far: encoded ones plus those waiting in the FIFO.
    int64_t SamplesOut() const {
        // next_out_pts counts samples already handed to the encoder, so with 2×1152 encoded and
        // 696 waiting this gives 3000.
        return ost.next_out_pts + av_audio_fifo_size(ost.sample_fifo.get());
    }
    // The samples waiting in the FIFO, channel by channel.
    std::vector<std::vector<float>> Waiting() const {
        // Peeks without removing, into float planes, so it matches only a planar float encoder
        // format such as the default FLTP.
        const int n = av_audio_fifo_size(ost.sample_fifo.get());
        const int channels = encoder_->ch_layout.nb_channels;
        std::vector<std::vector<float>> planes(channels, std::vector<float>(n));
        std::vector<void*> pointers;
        for (auto& p : planes) pointers.push_back(p.data());
        av_audio_fifo_peek(ost.sample_fifo.get(), pointers.data(), n);
        return planes;
    }
    AVCodecContext* encoder() const { return encoder_; }

    engine::EngineSettings settings;  // the run's settings the audio path reads
    engine::InputStream ist;
    engine::OutputStream ost;

private:
    testmedia::TempDir dir_;
    std::string path_;
    AVFormatContext* container_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
};

class AudioPathTest : public ::testing::Test {};

TEST_F(AudioPathTest, MonoBecomesStereoAtFullLevel) {
    AudioOutput out(22050, 2);
    // 576 samples per frame at 22050 Hz, so 500 input samples never make a whole frame.
    ASSERT_EQ(out.encoder()->frame_size, 576);
    // Below one encoder frame, so the converted samples stay in the FIFO for inspection.
    FramePtr mono = MakeSamples(AV_SAMPLE_FMT_FLTP, 1, 22050, 500,
                                [](int i, int) { return (i % 100) / 200.0; });
    ASSERT_EQ(out.Emit(mono.get(), 0), 0);
    EXPECT_EQ(out.ost.resample_audio, 1);
    auto waiting = out.Waiting();
    ASSERT_EQ(waiting.size(), 2u);
    ASSERT_EQ(waiting[0].size(), 500u);
    for (int i : {0, 1, 37, 99, 499}) {
        // The single input channel appears unchanged in both output channels; the values run from
        // 0 to 0.495.
        EXPECT_FLOAT_EQ(waiting[0][i], (i % 100) / 200.0f) << i;
        EXPECT_FLOAT_EQ(waiting[1][i], (i % 100) / 200.0f) << i;
    }
}

TEST_F(AudioPathTest, SixteenBitInputIsConvertedAndCutIntoWholeEncoderFrames) {
    AudioOutput out(44100, 2);
    // 3000 samples give two whole 1152-sample frames (2304), leaving 696 in the FIFO. 16384
    // converts to 16384/32768 = 0.5.
    const int frame = out.encoder()->frame_size;  // 1152
    FramePtr samples = MakeSamples(AV_SAMPLE_FMT_S16, 2, 44100, 3000,
                                   [](int i, int c) { return c ? -16384 : 16384; });
    ASSERT_EQ(out.Emit(samples.get(), 0), 0);
    EXPECT_EQ(out.ost.next_out_pts, 2 * frame);  // two whole frames encoded
    auto waiting = out.Waiting();
    ASSERT_EQ(waiting[0].size(), static_cast<size_t>(3000 - 2 * frame));
    EXPECT_FLOAT_EQ(waiting[0][0], 0.5f);
    EXPECT_FLOAT_EQ(waiting[1][0], -0.5f);
    // The drain encodes the short rest and empties the encoder.
    int packets = 0;
    // Drain returns a positive size per packet written, and 0 or less once nothing is left.
    for (int size; (size = out.Drain()) > 0;) ++packets;
    EXPECT_GT(packets, 0);
    EXPECT_EQ(av_audio_fifo_size(out.ost.sample_fifo.get()), 0);
    EXPECT_EQ(out.ost.next_out_pts, 3000);
}

// What is left at the end of the input, less than a whole frame: MP3 takes it as a short last
// frame; an encoder that takes only whole frames ends with its last whole frame.
TEST_F(AudioPathTest, DrainSendsAShortLastFrameOnlyToEncodersThatTakeOne) {
    struct Case {
        const char* encoder;
        AVSampleFormat format;
        int64_t samplesOut;
    };
    // Of 3000 samples, mp2 (1152 per frame) keeps two whole frames, 2304; ac3 (1536 per frame)
    // keeps one, 1536; MP3 keeps all 3000.
    const Case cases[] = {
        {"libmp3lame", AV_SAMPLE_FMT_FLTP, 3000},
        {"mp2", AV_SAMPLE_FMT_S16, 2 * 1152},
        {"ac3", AV_SAMPLE_FMT_FLTP, 1536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        AudioOutput out(44100, 2, c.encoder, c.format);
        FramePtr samples = MakeSamples(AV_SAMPLE_FMT_S16, 2, 44100, 3000,
                                       [](int i, int) { return (i % 50) * 100; });
        ASSERT_EQ(out.Emit(samples.get(), 0), 0);
        for (int size; (size = out.Drain()) > 0;) {
        }
        EXPECT_EQ(av_audio_fifo_size(out.ost.sample_fifo.get()), 0);
        EXPECT_EQ(out.ost.next_out_pts, c.samplesOut);
    }
}

TEST_F(AudioPathTest, AsyncInsertsSilenceForALateAudioStart) {
    struct Case {
        const char* name;
        int inputChannels;  // 1: through the resampler; 2: straight into the FIFO
    } cases[] = {{"resampled", 1}, {"direct", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioOutput out(22050, 2);
        out.settings.audio_sync_method = 1;
        FramePtr samples = MakeSamples(AV_SAMPLE_FMT_FLTP, c.inputChannels, 22050, 400,
                                       [](int, int) { return 0.25; });
        ASSERT_EQ(out.Emit(samples.get(), 0.5), 0);
        EXPECT_EQ(out.ist.at_start, 0);
        // Starting 0.5 s late at 22050 Hz inserts 0.5 × 22050 = 11025 silent samples before the
        // 400 real ones.
        EXPECT_EQ(out.SamplesOut(), 11025 + 400);
        // The next block arrives on time: nothing more is inserted.
        ASSERT_EQ(out.Emit(samples.get(), 0.5 + 400 / 22050.0), 0);
        EXPECT_EQ(out.SamplesOut(), 11025 + 800);
        auto waiting = out.Waiting();
        const size_t n = waiting[0].size();
        // The newest sample comes from the real block, not from inserted silence.
        EXPECT_FLOAT_EQ(waiting[1][n - 1], 0.25f);
    }
}

TEST_F(AudioPathTest, AsyncDropsSamplesWhenTheOutputIsAhead) {
    AudioOutput out(22050, 2);
    out.settings.audio_sync_method = 1;
    out.ost.next_out_pts = 2000;  // already 2000 samples out, the input restarts at 0
    FramePtr ramp =
        MakeSamples(AV_SAMPLE_FMT_FLTP, 2, 22050, 2300, [](int i, int) { return i / 4096.0; });
    ASSERT_EQ(out.Emit(ramp.get(), 0), 0);
    EXPECT_EQ(out.ist.at_start, 0);
    auto waiting = out.Waiting();
    // With the output 2000 samples ahead and the input at 0, the first 2000 of the 2300 ramp
    // samples are dropped and 300 remain. The first of these is ramp sample 2000.
    ASSERT_EQ(waiting[0].size(), 300u);
    EXPECT_FLOAT_EQ(waiting[0][0], 2000 / 4096.0f);

    // A block dropped entirely emits nothing and keeps waiting for the start.
    AudioOutput second(22050, 2);
    second.settings.audio_sync_method = 1;
    second.ost.next_out_pts = 5000;
    // 5000 ahead is beyond all 2300 samples, so the whole block is dropped and the FIFO stays
    // empty.
    ASSERT_EQ(second.Emit(ramp.get(), 0), 0);
    EXPECT_EQ(second.ist.at_start, 1);
    EXPECT_EQ(second.SamplesOut(), 5000);
}

TEST_F(AudioPathTest, WithoutAsyncTheStreamTimeFollowsTheInputButNeverGoesBack) {
    AudioOutput out(22050, 2);
    FramePtr samples = MakeSamples(AV_SAMPLE_FMT_FLTP, 2, 22050, 100, [](int, int) { return 0; });
    ASSERT_EQ(out.Emit(samples.get(), 1.0), 0);
    // The first block at 1.0 s moves the stream time to 22050 samples; its 100 samples wait in the
    // FIFO.
    EXPECT_EQ(out.ost.next_out_pts, 22050);
    ASSERT_EQ(out.Emit(samples.get(), 0.5), 0);
    // An earlier input time leaves the stream time where it was, though the block's samples are
    // still queued (200 waiting).
    EXPECT_EQ(out.ost.next_out_pts, 22050);
    EXPECT_EQ(out.SamplesOut(), 22050 + 200);
}

// The cases show 512 doubling a sample. U8 scales around 128, so 178 becomes 228. Results past the
// format's range clip: for S16, 20000 becomes 32767; for S32, 1<<30 doubled is clipped, not
// wrapped; floats clip at ±1.
TEST_F(AudioPathTest, VolumeScalesInTheSamplesOwnFormatAndClips) {
    struct Case {
        AVSampleFormat format;
        double in[3];
        double out[3];
    } cases[] = {
        {AV_SAMPLE_FMT_S16, {1000, 20000, -20000}, {2000, 32767, -32768}},
        {AV_SAMPLE_FMT_S16P, {-3, 16383, 16384}, {-6, 32766, 32767}},
        {AV_SAMPLE_FMT_S32,
         {1 << 20, 1 << 30, -(1 << 30) - 1},
         {1 << 21, 2147483647.0, -2147483648.0}},
        {AV_SAMPLE_FMT_FLTP, {0.25, 0.7, -0.9}, {0.5, 1.0, -1.0}},
        {AV_SAMPLE_FMT_FLT, {-0.125, 0.5, 0.75}, {-0.25, 1.0, 1.0}},
        {AV_SAMPLE_FMT_U8, {128 + 50, 250, 0}, {128 + 100, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(av_get_sample_fmt_name(c.format));
        FramePtr frame = MakeSamples(c.format, 2, 44100, 3, [&](int i, int) { return c.in[i]; });
        engine::ApplyVolume(frame.get(), 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 3; ++i)
                EXPECT_FLOAT_EQ(SampleAt(frame.get(), ch, i), c.out[i]) << i;
    }
    // The extreme volumes clip every format without overflowing on the way.
    for (const int volume : {INT_MAX, INT_MIN}) {
        // A negative volume flips the sign, so a full-scale sample goes to the bottom of the
        // range: 0 for U8.
        const bool up = volume > 0;
        for (const AVSampleFormat format :
             {AV_SAMPLE_FMT_U8, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S32}) {
            SCOPED_TRACE(std::string(av_get_sample_fmt_name(format)) + " " +
                         std::to_string(volume));
            const double top = format == AV_SAMPLE_FMT_U8    ? 255
                               : format == AV_SAMPLE_FMT_S16 ? 32767
                                                             : 2147483647.0;
            const double bottom = format == AV_SAMPLE_FMT_U8 ? 0 : -top - 1;
            const double loud = format == AV_SAMPLE_FMT_U8 ? 255 : top;
            FramePtr frame = MakeSamples(format, 1, 44100, 1, [&](int, int) { return loud; });
            engine::ApplyVolume(frame.get(), volume);
            EXPECT_FLOAT_EQ(SampleAt(frame.get(), 0, 0), up ? top : bottom);
        }
    }
}

// For the source's rate, which the worker's line keeps (it gives no -ar).
TEST_F(AudioPathTest, Mp3RatesOutsideTheEncodersListTakeTheNearestListedRate) {
    // Rates off the encoder's list map to the nearest listed one: 96000 and 88200 map to 48000,
    // 11000 to 11025, 7000 to 8000, and 23000 to 22050.
    const AVCodec* mp3 = avcodec_find_encoder_by_name("libmp3lame");
    ASSERT_NE(mp3, nullptr);
    const int cases[][2] = {{44100, 44100}, {96000, 48000}, {88200, 48000},
                            {11000, 11025}, {7000, 8000},   {23000, 22050}};
    for (const auto& c : cases)
        EXPECT_EQ(engine::NearestSupportedSampleRate(mp3, c[0]), c[1]) << c[0];
    // An encoder without a list keeps any rate.
    EXPECT_EQ(engine::NearestSupportedSampleRate(avcodec_find_encoder_by_name("pcm_s16le"), 96000),
              96000);
}

}  // namespace
