#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>

#include <gtest/gtest.h>

#include "tests/media/test_media.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

using testmedia::Kind;
using testmedia::MediaInfo;

double Seconds(int64_t ts, AVRational tb) { return ts * av_q2d(tb); }

// The demuxer libavformat names for what each muxer writes.
std::string DemuxerFor(const std::string& container) {
    static const std::map<std::string, std::string> names = {
        {"avi", "avi"},   {"mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"flv", "flv"},   {"asf", "asf"},
        {"mpeg", "mpeg"}, {"vcd", "mpeg"},
        {"rm", "rm"},
    };
    return names.at(container);
}

// Every complete file opens, and its streams show what the table says was written; every
// picture and (give or take the codec's delay) every sample decodes without an error.
TEST(TestMediaTest, EveryFileShowsItsTableFacts) {
    int checked = 0;
    for (const MediaInfo& m : testmedia::AllMedia()) {
        if (m.kind != Kind::Media) continue;
        SCOPED_TRACE(m.name);
        ++checked;
        const testmedia::FileFacts f = testmedia::ReadFacts(testmedia::MediaPath(m.name));
        ASSERT_EQ(f.open_error, 0);
        EXPECT_EQ(f.format, DemuxerFor(m.container));
        EXPECT_EQ(f.read_errors, 0);
        EXPECT_EQ(f.streams.size(), size_t(m.has_video) + size_t(m.has_audio));
        // Containers estimate their length from headers; allow one picture and a little more.
        const double picture = m.has_video ? 1 / av_q2d(m.frame_rate) : 0;
        EXPECT_NEAR(f.duration / double(AV_TIME_BASE), m.Duration(), 0.1 + picture);

        const testmedia::StreamFacts* v = f.First(AVMEDIA_TYPE_VIDEO);
        ASSERT_EQ(v != nullptr, m.has_video);
        if (v) {
            EXPECT_EQ(v->codec_id, m.video_codec);
            EXPECT_EQ(v->width, m.width);
            EXPECT_EQ(v->height, m.height);
            EXPECT_EQ(av_cmp_q(v->r_frame_rate, m.frame_rate), 0)
                << v->r_frame_rate.num << "/" << v->r_frame_rate.den;
            EXPECT_EQ(v->packets, m.video_frames);
            EXPECT_EQ(v->decoded_frames, m.video_frames);
            EXPECT_GE(v->key_frames, 1);
            EXPECT_LT(v->key_frames, v->packets);
            EXPECT_EQ(v->decode_errors, 0);
            std::vector<int> want(m.video_frames);
            std::iota(want.begin(), want.end(), 0);
            EXPECT_EQ(testmedia::DecodeFrameNumbers(testmedia::MediaPath(m.name)), want);
        }
        const testmedia::StreamFacts* a = f.First(AVMEDIA_TYPE_AUDIO);
        ASSERT_EQ(a != nullptr, m.has_audio);
        if (a) {
            EXPECT_EQ(a->codec_id, m.audio_codec);
            EXPECT_EQ(a->sample_rate, m.sample_rate);
            EXPECT_EQ(a->channels, m.channels);
            EXPECT_EQ(a->decode_errors, 0);
            // Encoder delay and padding move the decoded count by at most two frames.
            EXPECT_NEAR(double(a->decoded_samples), double(m.audio_samples),
                        2 * m.audio_frame_size);
        }
        if (v && a) {
            // Muxers may shift a stream by an encoder's delay, never by more than a few frames.
            double gap =
                Seconds(a->start_time, a->time_base) - Seconds(v->start_time, v->time_base);
            EXPECT_NEAR(gap, m.audio_start, 0.05);
        }
    }
    EXPECT_GE(checked, 20);
}

// Each channel carries its own tone, strong on its frequency and absent from the others', so
// tests can tell channels apart after a conversion.
TEST(TestMediaTest, EachChannelCarriesItsOwnTone) {
    for (const MediaInfo& m : testmedia::AllMedia()) {
        if (m.kind != Kind::Media || !m.has_audio) continue;
        SCOPED_TRACE(m.name);
        const auto channels = testmedia::DecodeAudio(testmedia::MediaPath(m.name));
        ASSERT_EQ(channels.size(), size_t(m.channels));
        for (int c = 0; c < m.channels; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c));
            const auto& samples = channels[c];
            EXPECT_GT(testmedia::ToneStrength(samples, m.sample_rate, m.tone_hz[c]), 0.8);
            for (int other = 0; other < m.channels; ++other) {
                if (other == c) continue;
                EXPECT_LT(testmedia::ToneStrength(samples, m.sample_rate, m.tone_hz[other]), 0.05);
            }
        }
    }
}

// The frame number survives the scaling a conversion does, up and down, and a picture without
// the mark reads as unknown rather than as some number.
TEST(TestMediaTest, FrameNumberSurvivesScaling) {
    auto frame_free = [](AVFrame* f) { av_frame_free(&f); };
    const struct { int width, height; } sizes[] = {{480, 320}, {352, 288}, {88, 49}};
    int decoded = 0;
    const int errors = testmedia::ForEachPicture(
        testmedia::MediaPath("avi_mpeg4_mp3_175x97.avi"), [&](const AVFrame* picture) {
            for (const auto& size : sizes) {
                std::unique_ptr<AVFrame, decltype(frame_free)> scaled(av_frame_alloc(), frame_free);
                scaled->format = AV_PIX_FMT_YUV420P;
                scaled->width = size.width;
                scaled->height = size.height;
                ASSERT_GE(av_frame_get_buffer(scaled.get(), 0), 0);
                SwsContext* sws = sws_getContext(
                    picture->width, picture->height, AVPixelFormat(picture->format), size.width,
                    size.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
                ASSERT_NE(sws, nullptr);
                sws_scale(sws, picture->data, picture->linesize, 0, picture->height, scaled->data,
                          scaled->linesize);
                sws_freeContext(sws);
                EXPECT_EQ(testmedia::ReadFrameNumber(scaled.get()), decoded)
                    << size.width << "x" << size.height;
            }
            ++decoded;
        });
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(decoded, 50);

    // A flat grey picture carries no mark.
    std::unique_ptr<AVFrame, decltype(frame_free)> grey(av_frame_alloc(), frame_free);
    grey->format = AV_PIX_FMT_YUV420P;
    grey->width = 160;
    grey->height = 120;
    ASSERT_GE(av_frame_get_buffer(grey.get(), 0), 0);
    for (int y = 0; y < 120; ++y) std::fill_n(grey->data[0] + y * grey->linesize[0], 160, 128);
    EXPECT_EQ(testmedia::ReadFrameNumber(grey.get()), -1);
}

TEST(TestMediaTest, DamagedAndForeignFiles) {
    // Cut in the middle of the data: the AVI header survives, about half the pictures remain.
    const MediaInfo& avi = testmedia::Info("truncated_avi_mpeg4_mp3.avi");
    ASSERT_EQ(avi.kind, Kind::Truncated);
    const auto cut = testmedia::ReadFacts(testmedia::MediaPath(avi.name));
    ASSERT_EQ(cut.open_error, 0);
    const testmedia::StreamFacts* v = cut.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_GT(v->decoded_frames, avi.video_frames / 4);
    EXPECT_LT(v->decoded_frames, avi.video_frames);

    // An MP4 whose index sat at the end cannot be opened once cut.
    EXPECT_EQ(testmedia::ReadFacts(testmedia::MediaPath("truncated_mp4_h264_aac.mp4")).open_error,
              AVERROR_INVALIDDATA);

    for (const char* name : {"not_media.avi", "not_media.wmv"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(testmedia::Info(name).kind, Kind::NotMedia);
        const auto facts = testmedia::ReadFacts(testmedia::MediaPath(name));
        EXPECT_NE(facts.open_error, 0);
        EXPECT_TRUE(facts.streams.empty());
    }
    EXPECT_EQ(testmedia::ReadFacts(testmedia::MediaDir() + "/no such file.avi").open_error,
              AVERROR(ENOENT));
    EXPECT_THROW(testmedia::MediaPath("no such entry.avi"), std::out_of_range);
}

// Each hostile file is the fault it stands for: the decoders cannot get a picture out of the
// damaged AVIs, and the files with an empty video stream hold their pictures in exactly one
// video stream, the one the table names.
TEST(TestMediaTest, HostileFilesHoldTheirFault) {
    testmedia::TempDir dir;
    for (const testmedia::HostileInfo& h : testmedia::AllHostileMedia()) {
        SCOPED_TRACE(h.name);
        const std::string path = testmedia::MakeHostileMedia(h.kind, dir.path().string());
        EXPECT_EQ(path, dir.File(h.name));
        const testmedia::FileFacts f = testmedia::ReadFacts(path);
        ASSERT_EQ(f.open_error, 0);
        int64_t pictures = 0, video_streams = 0;
        for (const testmedia::StreamFacts& s : f.streams) {
            if (s.type != AVMEDIA_TYPE_VIDEO) continue;
            ++video_streams;
            pictures += s.decoded_frames;
            if (h.pictures) {
                EXPECT_EQ(s.decoded_frames > 0, s.index == h.picture_stream) << s.index;
            }
        }
        EXPECT_GE(video_streams, 1);
        if (h.kind == testmedia::Hostile::EmptyFirstVideo ||
            h.kind == testmedia::Hostile::EmptySecondVideo) {
            EXPECT_GE(video_streams, 2);
        }
        if (h.pictures) {
            EXPECT_GT(pictures, 10);
        } else {
            // At most the decoder's concealment of a picture cut short.
            EXPECT_LE(pictures, 1);
        }
    }
    // The unknown fourcc leaves a video stream that no decoder takes.
    const auto unknown = testmedia::ReadFacts(
        testmedia::MakeHostileMedia(testmedia::Hostile::UnknownFourcc, dir.path().string()));
    ASSERT_NE(unknown.First(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(unknown.First(AVMEDIA_TYPE_VIDEO)->codec_id, AV_CODEC_ID_NONE);
}

TEST(TestMediaTest, TempDirIsFreshAndRemoved) {
    std::filesystem::path kept;
    {
        testmedia::TempDir one, two;
        EXPECT_NE(one.path(), two.path());
        EXPECT_TRUE(std::filesystem::is_empty(one.path()));
        std::filesystem::create_directories(one.path() / "sub");
        std::ofstream(one.File("sub/x.avi")) << "x";
        kept = one.path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
