// Opening inputs: what "-i" leaves in the run's tables and settings, the probe results it
// publishes, and the message each kind of open failure prints.
#include "ffmpeg/input.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ffmpeg/engine.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/run_report.h"
#include "tests/media/test_media.h"

namespace {

using engine::kFatal;
using engine::kOk;
using engine::OpenInputFile;

const float kUnknownDuration = static_cast<float>(AV_NOPTS_VALUE / 1000000.0);

// A fresh run around each test, so a test can look at the tables an opening fills.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { run_ = std::make_unique<engine::EngineRun>(); }
    void TearDown() override { run_.reset(); }

    std::unique_ptr<engine::EngineRun> run_;

    // Marks every probe field so a test sees which ones an opening wrote.
    void StaleProbeResults() {
        run_->report.probe.duration_seconds = 99;
        run_->report.probe.frame_width = 7;
        run_->report.probe.frame_height = 7;
        run_->report.probe.frame_rate = 7;
        run_->report.probe.total_frames = 7;
        run_->report.probe.audio_channels = 7;
    }

    void ExpectUnknown(const std::string& what) const {
        EXPECT_FLOAT_EQ(run_->report.probe.duration_seconds, kUnknownDuration) << what;
        EXPECT_EQ(run_->report.probe.frame_width, 0) << what;
        EXPECT_EQ(run_->report.probe.frame_height, 0) << what;
        EXPECT_EQ(run_->report.probe.frame_rate, 0) << what;
        EXPECT_EQ(run_->report.probe.total_frames, 0) << what;
        EXPECT_EQ(run_->report.probe.audio_channels, 0) << what;
    }
};

// Every kind of source the file chooser offers: the probe sees what the generator made.
TEST_F(InputTest, ProbeResultsMatchWhatWasMade) {
    for (const testmedia::MediaInfo& info : testmedia::AllMedia()) {
        if (info.kind != testmedia::Kind::Media) continue;
        SCOPED_TRACE(info.name);
        StaleProbeResults();
        ASSERT_EQ(OpenInputFile(*run_, testmedia::MediaPath(info.name).c_str()), kOk);
        ASSERT_EQ(run_->InputFiles.size(), 1u);

        const double duration = run_->report.probe.duration_seconds;
        EXPECT_NEAR(duration, info.Duration(), 0.2);
        EXPECT_EQ(run_->report.probe.audio_channels, info.has_audio ? info.channels : 0);
        if (info.has_video) {
            const double rate = av_q2d(info.frame_rate);
            EXPECT_EQ(run_->report.probe.frame_width, info.width);
            EXPECT_EQ(run_->report.probe.frame_height, info.height);
            EXPECT_NEAR(run_->report.probe.frame_rate, rate, 1e-3);
            // The count is the duration times the rate, truncated; the container's duration
            // may run a little past the last picture when the sound ends later.
            EXPECT_EQ(
                run_->report.probe.total_frames,
                static_cast<int32_t>(static_cast<double>(run_->InputFiles[0].container->duration) *
                                     run_->report.probe.frame_rate / 1000000.0));
            EXPECT_NEAR(run_->report.probe.total_frames, info.Duration() * rate, 0.2 * rate + 1);
        } else {
            EXPECT_EQ(run_->report.probe.frame_width, 0);
            EXPECT_EQ(run_->report.probe.frame_height, 0);
            EXPECT_EQ(run_->report.probe.frame_rate, 0);
            EXPECT_EQ(run_->report.probe.total_frames, 0);
        }
        TearDown();
        SetUp();
    }
}

// An output made later inherits the source's properties; the input keeps them as it found them.
TEST_F(InputTest, SourcePropertiesReplaceTheInheritedValues) {
    run_->next_output.frame_width = 640;
    run_->next_output.audio_channels = 1;
    run_->next_output.audio_sample_rate = 8000;
    const auto& info = testmedia::Info("avi_mpeg4_mp3_175x97.avi");
    ASSERT_EQ(OpenInputFile(*run_, testmedia::MediaPath(info.name).c_str()), kOk);

    EXPECT_EQ(run_->next_output.frame_width, 175);
    EXPECT_EQ(run_->next_output.frame_height, 97);
    EXPECT_EQ(av_cmp_q(run_->next_output.frame_rate, AVRational{25, 1}), 0);
    EXPECT_NEAR(run_->next_output.frame_aspect_ratio, 175.0 / 97.0, 1e-4);
    EXPECT_EQ(run_->next_output.frame_pix_fmt, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(run_->next_output.audio_channels, 2);
    EXPECT_EQ(run_->next_output.channel_layout, static_cast<int64_t>(AV_CH_LAYOUT_STEREO));
    EXPECT_EQ(run_->next_output.audio_sample_rate, 44100);
    const engine::SourceProperties& source = run_->InputFiles[0].properties;
    EXPECT_TRUE(source.has_video && source.has_audio);
    EXPECT_EQ(source.frame_width, 175);
    EXPECT_EQ(source.frame_height, 97);
    EXPECT_EQ(source.audio_channels, 2);
    EXPECT_EQ(source.audio_sample_rate, 44100);
    EXPECT_GE(run_->next_output.audio_sample_fmt, 0);

    const engine::InputFileEntry& input = run_->InputFiles[0];
    ASSERT_EQ(input.container->nb_streams, 2u);
    ASSERT_EQ(input.decoders.size(), 2u);
    EXPECT_EQ(input.decoders[0]->codec_type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(input.decoders[0]->codec_id, AV_CODEC_ID_MPEG4);
    EXPECT_EQ(av_cmp_q(input.decoders[0]->time_base, AVRational{1, 25}), 0);
    EXPECT_EQ(input.decoders[1]->codec_type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(run_->InputCodecs.size(), 2u);
    EXPECT_EQ(run_->InputCodecs[0], nullptr);
    EXPECT_EQ(run_->InputCodecs[1], nullptr);
    EXPECT_FALSE(input.left_channel_only);
}

// Two inputs: tables grow in "-i" order, and the probe results are the last input's, with
// fields it does not supply kept from the first.
TEST_F(InputTest, SecondInputAppendsAndOverridesWhatItSupplies) {
    ASSERT_EQ(OpenInputFile(*run_, testmedia::MediaPath("avi_mpeg4_ac3_5.1.avi").c_str()), kOk);
    ASSERT_EQ(OpenInputFile(*run_, testmedia::MediaPath("avi_mpeg4_video_only.avi").c_str()), kOk);
    EXPECT_EQ(run_->InputFiles.size(), 2u);
    EXPECT_EQ(run_->InputCodecs.size(), 3u);
    EXPECT_EQ(run_->report.probe.audio_channels, 6);
    EXPECT_EQ(run_->report.probe.frame_width, 160);
}

// Decoders named before "-i" are forced; a name that is no decoder of the right kind stops
// the opening before anything is read, silently.
TEST_F(InputTest, ForcedDecoderNames) {
    struct Case {
        const char* what;
        std::string engine::EngineSettings::*name;
        const char* value;
        bool opens;
    };
    const Case cases[] = {
        {"no such video decoder", &engine::EngineSettings::video_codec_name, "nosuch", false},
        {"audio decoder as video", &engine::EngineSettings::video_codec_name, "mp3", false},
        {"video decoder as audio", &engine::EngineSettings::audio_codec_name, "mpeg4", false},
        {"video decoder as subtitle", &engine::EngineSettings::subtitle_codec_name, "mpeg4", false},
        {"encoder-only name", &engine::EngineSettings::video_codec_name, "libxvid", false},
        {"a real video decoder", &engine::EngineSettings::video_codec_name, "mpeg4", true},
    };
    const std::string path = testmedia::MediaPath("avi_mpeg4_mp3.avi");
    for (const Case& c : cases) {
        run_->settings.*c.name = c.value;
        testing::internal::CaptureStderr();
        const int result = OpenInputFile(*run_, path.c_str());
        const std::string printed = testing::internal::GetCapturedStderr();
        if (c.opens) {
            EXPECT_EQ(result, kOk) << c.what;
            ASSERT_EQ(run_->InputFiles.size(), 1u) << c.what;
            ASSERT_EQ(run_->InputCodecs.size(), 2u) << c.what;
            EXPECT_EQ(run_->InputCodecs[0], avcodec_find_decoder_by_name(c.value)) << c.what;
            EXPECT_EQ(run_->InputCodecs[1], nullptr) << c.what;
            EXPECT_TRUE(run_->settings.video_codec_name.empty()) << "names are used up by an input";
        } else {
            EXPECT_EQ(result, kFatal) << c.what;
            EXPECT_TRUE(run_->InputFiles.empty()) << c.what;
            EXPECT_TRUE(run_->InputCodecs.empty()) << c.what;
            EXPECT_EQ(printed, "") << c.what;
        }
        TearDown();
        SetUp();
    }
}

// -ss positions the input at the key frame before the start and the input's offset takes the
// seek position away, so output timestamps start at 0; -copyts keeps the input's own times.
TEST_F(InputTest, StartTimeSeeksAndLeavesItsOffset) {
    struct Case {
        const char* what;
        int64_t start, offset;
        int copyTs;
        int64_t wantOffset;
    };
    const Case cases[] = {
        {"no -ss", 0, 0, 0, 0},
        {"-ss 1", 1000000, 0, 0, -1000000},
        {"-ss 1 -itsoffset 0.5", 1000000, 500000, 0, -500000},
        {"-ss 1 -copyts", 1000000, 0, 1, 0},
    };
    const std::string path = testmedia::MediaPath("avi_mpeg4_mp3.avi");
    for (const Case& c : cases) {
        run_->settings.start_time = c.start;
        run_->settings.input_ts_offset = c.offset;
        run_->settings.copy_ts = c.copyTs;
        ASSERT_EQ(OpenInputFile(*run_, path.c_str()), kOk) << c.what;
        AVFormatContext* container = run_->InputFiles[0].container.get();
        const int64_t own = container->start_time == AV_NOPTS_VALUE ? 0 : container->start_time;
        EXPECT_EQ(run_->InputTimestampOffsets[0], c.wantOffset - (c.copyTs ? 0 : own)) << c.what;
        EXPECT_EQ(run_->settings.start_time, 0) << c.what;

        // The first video packet read is the key frame at or before the start.
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(container, packet) >= 0 &&
               container->streams[packet->stream_index]->codecpar->codec_type !=
                   AVMEDIA_TYPE_VIDEO) {
            av_packet_unref(packet);
        }
        const AVStream* video = container->streams[packet->stream_index];
        const double seconds = packet->pts * av_q2d(video->time_base);
        EXPECT_LE(seconds, c.start / 1e6 + 1e-6) << c.what;
        EXPECT_GT(seconds, c.start / 1e6 - 0.5) << c.what;
        EXPECT_TRUE(packet->flags & AV_PKT_FLAG_KEY) << c.what;
        av_packet_free(&packet);
        TearDown();
        SetUp();
    }
}

// Before -i, picture and sound settings describe a raw source that carries no header.
TEST_F(InputTest, SettingsBeforeInputDescribeARawSource) {
    testmedia::TempDir dir;
    const std::string path = dir.File("pictures.yuv");
    {
        std::ofstream raw(path, std::ios::binary);
        const std::string frame(64 * 48, '\x80');  // gray, 8 bits per pixel
        for (int i = 0; i < 20; ++i) raw << frame;
    }
    run_->settings.ForcedInputFormat = av_find_input_format("rawvideo");
    run_->next_output.frame_width = 64;
    run_->next_output.frame_height = 48;
    run_->next_output.frame_pix_fmt = AV_PIX_FMT_GRAY8;
    run_->next_output.frame_rate = {10, 1};
    ASSERT_EQ(OpenInputFile(*run_, path.c_str()), kOk);
    EXPECT_EQ(run_->report.probe.frame_width, 64);
    EXPECT_EQ(run_->report.probe.frame_height, 48);
    EXPECT_FLOAT_EQ(run_->report.probe.frame_rate, 10);
    EXPECT_EQ(run_->report.probe.total_frames, 20);
    EXPECT_EQ(run_->settings.ForcedInputFormat, nullptr) << "a forced format serves one input";
    EXPECT_EQ(run_->next_output.frame_pix_fmt, AV_PIX_FMT_GRAY8);
}

// Standard input: "-" reads a stream whose length nobody knows, so its duration is unknown
// and neither the rate nor the frame count is published; the picture size still is.
TEST_F(InputTest, StandardInputHasNoKnownDuration) {
    const int source = open(testmedia::MediaPath("mpg_mpeg2_mp2.mpg").c_str(), O_RDONLY);
    ASSERT_GE(source, 0);
    const int savedInput = dup(0);
    dup2(source, 0);
    close(source);
    StaleProbeResults();
    const int result = OpenInputFile(*run_, "-");
    dup2(savedInput, 0);
    close(savedInput);

    ASSERT_EQ(result, kOk);
    EXPECT_STREQ(run_->InputFiles[0].container->url, "pipe:");
    EXPECT_FLOAT_EQ(run_->report.probe.duration_seconds, kUnknownDuration);
    EXPECT_EQ(run_->report.probe.frame_width, 160);
    EXPECT_EQ(run_->report.probe.frame_height, 120);
    EXPECT_EQ(run_->report.probe.frame_rate, 0);
    EXPECT_EQ(run_->report.probe.total_frames, 0);
    EXPECT_EQ(run_->report.probe.audio_channels, 2);
}

// With a negative verbosity the input opens but publishes nothing; the run's results are
// the cleared ones, not an earlier source's.
TEST_F(InputTest, NegativeVerbosityPublishesNothing) {
    run_->settings.verbose = -1;
    StaleProbeResults();
    ASSERT_EQ(OpenInputFile(*run_, testmedia::MediaPath("avi_mpeg4_mp3.avi").c_str()), kOk);
    EXPECT_EQ(run_->InputFiles.size(), 1u);
    ExpectUnknown("-v -1");
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each failure that the libraries report on opening prints its own message (after whatever
// the library logs itself), and leaves the probe results unknown rather than the previous
// source's.
TEST_F(InputTest, OpenFailuresPrintTheirMessage) {
    testmedia::TempDir dir;
    const std::string truncatedMessage =
        ": I/O error occurred\nUsually that means that input file is truncated and/or "
        "corrupted.\n";
    // An AVI that ends inside its header, an empty one (nothing but its name says AVI), a WMV whose
    // first header object has a size that cannot be, and a folder.
    const std::string avi = ReadBytes(testmedia::MediaPath("avi_mpeg4_mp3.avi"));
    std::ofstream(dir.File("cut_header.avi"), std::ios::binary) << avi.substr(0, 200);
    std::ofstream(dir.File("empty.avi"), std::ios::binary);
    std::string wmv = ReadBytes(testmedia::MediaPath("wmv_wmv2_wmav2.wmv"));
    wmv[46] = 0;
    std::ofstream(dir.File("damaged.wmv"), std::ios::binary) << wmv;

    struct Case {
        std::string path;
        std::string message;
    };
    const std::string notMedia = testmedia::MediaPath("not_media.avi");
    const std::string cutMp4 = testmedia::MediaPath("truncated_mp4_h264_aac.mp4");
    const Case cases[] = {
        {dir.File("missing.avi"), ": no such file or directory\n"},
        {"nosuchprotocol://host/clip.avi", ": no such file or directory\n"},
        {notMedia, ": Unknown format\n"},
        {cutMp4, truncatedMessage},
        {dir.File("cut_header.avi"), truncatedMessage},
        {dir.File("empty.avi"), ": Unknown format\n"},
        {dir.File("damaged.wmv"), ": Error while parsing header\n"},
        {dir.path().string(), ": not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(OpenInputFile(*run_, testmedia::MediaPath("avi_mpeg4_mp3.avi").c_str()), kOk);
        TearDown();
        SetUp();
        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenInputFile(*run_, c.path.c_str()), kFatal);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(EndsWith(printed, c.path + c.message)) << printed;
        EXPECT_TRUE(run_->InputFiles.empty());
        ExpectUnknown(c.path);
        TearDown();
        SetUp();
    }
}

// A file cut in the middle of its data still opens: the reader takes what is there.
TEST_F(InputTest, FileCutAfterItsHeaderStillOpens) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenInputFile(*run_, testmedia::MediaPath("truncated_avi_mpeg4_mp3.avi").c_str()),
              kOk);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(run_->report.probe.frame_width, 160);
}

// Copies the streams of `sources` into one MPEG transport stream, source i becoming the
// program (service) with id `firstId + i`.
void WriteTransportStream(const std::vector<std::string>& sources, int firstId,
                          const std::string& path) {
    AVFormatContext* out = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "mpegts", path.c_str()), 0);
    std::vector<AVFormatContext*> inputs;
    std::vector<int> firstOutput;
    for (size_t i = 0; i < sources.size(); ++i) {
        AVFormatContext* in = nullptr;
        ASSERT_GE(avformat_open_input(&in, sources[i].c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
        inputs.push_back(in);
        firstOutput.push_back(static_cast<int>(out->nb_streams));
        AVProgram* program = av_new_program(out, firstId + static_cast<int>(i));
        ASSERT_NE(program, nullptr);
        for (unsigned k = 0; k < in->nb_streams; ++k) {
            AVStream* stream = avformat_new_stream(out, nullptr);
            avcodec_parameters_copy(stream->codecpar, in->streams[k]->codecpar);
            stream->codecpar->codec_tag = 0;
            stream->time_base = in->streams[k]->time_base;
            av_program_add_stream_index(out, firstId + static_cast<int>(i), stream->index);
        }
    }
    ASSERT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    for (size_t i = 0; i < inputs.size(); ++i) {
        while (av_read_frame(inputs[i], packet) >= 0) {
            const AVRational from = inputs[i]->streams[packet->stream_index]->time_base;
            packet->stream_index += firstOutput[i];
            av_packet_rescale_ts(packet, from, out->streams[packet->stream_index]->time_base);
            packet->pos = -1;
            av_interleaved_write_frame(out, packet);
        }
        avformat_close_input(&inputs[i]);
    }
    av_packet_free(&packet);
    av_write_trailer(out);
    avio_closep(&out->pb);
    avformat_free_context(out);
}

// -programid keeps one program and the library discards the others, which then list no
// streams of their own: the probe still visits every program, so the kept one decides.
// Without it the last program decides.
TEST_F(InputTest, ProgramIdKeepsOneProgram) {
    testmedia::TempDir dir;
    const std::string path = dir.File("two_programs.ts");
    WriteTransportStream({testmedia::MediaPath("mpg_mpeg2_mp2.mpg"),
                          testmedia::MediaPath("mpg_mpeg2_mp2_720x576.mpg")},
                         5, path);
    struct Case {
        int programId;
        int wantWidth;
    };
    for (const Case& c : {Case{0, 720}, Case{5, 160}, Case{6, 720}}) {
        SCOPED_TRACE(c.programId);
        run_->settings.opt_programid = c.programId;
        ASSERT_EQ(OpenInputFile(*run_, path.c_str()), kOk);
        const AVFormatContext* container = run_->InputFiles[0].container.get();
        ASSERT_EQ(container->nb_programs, 2u);
        for (unsigned p = 0; p < container->nb_programs; ++p) {
            const AVProgram* program = container->programs[p];
            EXPECT_EQ(program->discard == AVDISCARD_ALL,
                      c.programId != 0 && program->id != c.programId)
                << program->id;
        }
        EXPECT_EQ(run_->report.probe.frame_width, c.wantWidth);
        TearDown();
        SetUp();
    }
}

// Whole engine runs with an option string, as the probe and the worker start them.
class InputRunTest : public ::testing::Test {
protected:
    // Runs the engine on `options` without an output (its result in last_); returns what it
    // printed on stderr.
    std::string RunOptions(const std::string& options) {
        testing::internal::CaptureStderr();
        last_ = RunEngine(RunRequest::FromText(options), control_);
        return testing::internal::GetCapturedStderr();
    }

    RunControl control_;
    RunResult last_;
};

TEST_F(InputRunTest, UnknownDecoderNameLeavesNoInput) {
    const std::string path = testmedia::MediaPath("avi_mpeg4_mp3.avi");
    RunOptions("-i " + path);
    ASSERT_TRUE(last_.opened_input);
    ASSERT_EQ(last_.probe.frame_width, 160);

    EXPECT_EQ(RunOptions("-vcodec nosuch -i " + path), "");
    EXPECT_FALSE(last_.opened_input);
    EXPECT_FLOAT_EQ(last_.probe.duration_seconds, kUnknownDuration);
    EXPECT_EQ(last_.probe.frame_width, 0);
    EXPECT_EQ(last_.probe.audio_channels, 0);
}

TEST_F(InputRunTest, NegativeVerbosityOpensWithoutPublishing) {
    const std::string path = testmedia::MediaPath("avi_mpeg4_mp3.avi");
    RunOptions("-i " + path);
    RunOptions("-v -1 -i " + path);
    EXPECT_TRUE(last_.opened_input);
    EXPECT_FLOAT_EQ(last_.probe.duration_seconds, kUnknownDuration);
    EXPECT_EQ(last_.probe.frame_width, 0);
    EXPECT_EQ(last_.probe.total_frames, 0);
}

// A failed probe after a good one shows unknown values; the message names the file.
TEST_F(InputRunTest, FailedProbeAfterAGoodOneShowsUnknownValues) {
    testmedia::TempDir dir;
    RunOptions("-i " + testmedia::MediaPath("rm_rv10_ac3_5.1.rm"));
    ASSERT_EQ(last_.probe.audio_channels, 6);
    const std::string missing = dir.File("gone.rmvb");
    EXPECT_EQ(RunOptions("-i " + missing), missing + ": no such file or directory\n");
    EXPECT_FALSE(last_.opened_input);
    EXPECT_FLOAT_EQ(last_.probe.duration_seconds, kUnknownDuration);
    EXPECT_EQ(last_.probe.frame_width, 0);
    EXPECT_EQ(last_.probe.frame_height, 0);
    EXPECT_EQ(last_.probe.frame_rate, 0);
    EXPECT_EQ(last_.probe.total_frames, 0);
    EXPECT_EQ(last_.probe.audio_channels, 0);
}

// The values an output inherits come from whichever wrote them last: an option, or a source
// with a stream of that kind. The sources' own properties never change.
TEST_F(InputRunTest, TheLastOptionOrSourceDecidesWhatTheOutputInherits) {
    const std::string small = testmedia::MediaPath("avi_mpeg4_mp3_175x97.avi");   // stereo
    const std::string silent = testmedia::MediaPath("avi_mpeg4_video_only.avi");  // 160x120
    const std::string sound = testmedia::MediaPath("asf_wmav2_audio_only.asf");   // stereo
    struct Case {
        std::string options;
        int width, height, channels, rate;
        bool rateGiven;
        int firstSourceWidth;  // the first input's own width, whatever came after it
    };
    const Case cases[] = {
        {"-s 320x240 -ac 1 -ar 8000 -i " + small, 175, 97, 2, 44100, false, 175},
        {"-i " + small + " -s 64x48 -ac 1 -ar 8000", 64, 48, 1, 8000, true, 175},
        {"-s 320x240 -ac 1 -ar 8000 -i " + silent, 160, 120, 1, 8000, true, 160},
        {"-s 320x240 -ac 1 -i " + sound, 320, 240, 2, 44100, false, 0},
        {"-i " + small + " -s 64x48 -ar 8000 -i " + silent, 160, 120, 2, 8000, true, 175},
        {"-i " + small + " -croptop 10", 175, 87, 2, 44100, false, 175},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        bool inspected = false;
        control_.hooks.after_parse = [&](int, engine::EngineRun& run) {
            inspected = true;
            EXPECT_EQ(run.next_output.frame_width, c.width);
            EXPECT_EQ(run.next_output.frame_height, c.height);
            EXPECT_EQ(run.next_output.audio_channels, c.channels);
            EXPECT_EQ(run.next_output.audio_sample_rate, c.rate);
            EXPECT_EQ(run.next_output.audio_sample_rate_given, c.rateGiven);
            ASSERT_FALSE(run.InputFiles.empty());
            EXPECT_EQ(run.InputFiles[0].properties.frame_width, c.firstSourceWidth);
        };
        RunOptions(c.options);
        EXPECT_TRUE(inspected);
    }
}

// "-ss" before "-i" positions the input and is used up; the offset removes the position.
// Options after "-i" override what the source put into the settings.
TEST_F(InputRunTest, StartTimeAndLaterOptionsInARun) {
    int64_t offset = 1, startAfter = 1;
    int width = 0;
    control_.hooks.after_parse = [&](int, engine::EngineRun& run) {
        offset = run.InputTimestampOffsets[0];
        startAfter = run.settings.start_time;
        width = run.next_output.frame_width;
    };
    RunOptions("-ss 1.5 -i " + testmedia::MediaPath("avi_mpeg4_mp3.avi") + " -s 64x48");
    EXPECT_EQ(offset, -1500000);
    EXPECT_EQ(startAfter, 0);
    EXPECT_EQ(width, 64);
}

// A container built in memory: what each visiting order and rate source publishes.
class PublishTest : public ::testing::Test {
protected:
    void SetUp() override { container_ = avformat_alloc_context(); }
    void TearDown() override { avformat_free_context(container_); }

    ProbeValues probe_;

    AVStream* AddVideo(int width, int height, AVRational realRate, AVRational timeBase) {
        AVStream* stream = avformat_new_stream(container_, nullptr);
        stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        stream->codecpar->width = width;
        stream->codecpar->height = height;
        stream->r_frame_rate = realRate;
        stream->avg_frame_rate = {0, 1};
        stream->time_base = timeBase;
        return stream;
    }
    AVStream* AddAudio(int channels) {
        AVStream* stream = avformat_new_stream(container_, nullptr);
        stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        av_channel_layout_default(&stream->codecpar->ch_layout, channels);
        return stream;
    }
    void AddProgram(int id, std::initializer_list<unsigned> streams) {
        av_new_program(container_, id);
        for (unsigned index : streams) av_program_add_stream_index(container_, id, index);
    }

    AVFormatContext* container_ = nullptr;
};

// Without programs the last video and audio streams decide; a real rate of 0/0 falls back to
// the frame duration the stream's time base gives.
TEST_F(PublishTest, LastStreamsDecideAndTimeBaseStandsInForAMissingRate) {
    container_->duration = 4 * AV_TIME_BASE;
    AddVideo(320, 240, {30, 1}, {1, 30});
    AddAudio(6);
    AddVideo(176, 144, {0, 0}, {1, 25});
    AddAudio(1);
    engine::PublishProbeResults(probe_, container_);
    EXPECT_FLOAT_EQ(probe_.duration_seconds, 4);
    EXPECT_EQ(probe_.frame_width, 176);
    EXPECT_EQ(probe_.frame_height, 144);
    EXPECT_FLOAT_EQ(probe_.frame_rate, 25);
    EXPECT_EQ(probe_.total_frames, 100);
    EXPECT_EQ(probe_.audio_channels, 1);

    // Sound taken as its left channel alone counts as one channel.
    engine::PublishProbeResults(probe_, container_, true);
    EXPECT_EQ(probe_.audio_channels, 1);
}

// With programs, streams are visited program by program in each program's own order.
TEST_F(PublishTest, ProgramsAreVisitedInTheirOwnOrder) {
    container_->duration = 2 * AV_TIME_BASE;
    AddVideo(720, 576, {25, 1}, {1, 90000});        // 0
    AddAudio(2);                                    // 1
    AddVideo(160, 120, {30000, 1001}, {1, 90000});  // 2
    AddAudio(6);                                    // 3
    AddProgram(1, {2, 3});
    AddProgram(2, {1, 0});
    engine::PublishProbeResults(probe_, container_);
    EXPECT_EQ(probe_.frame_width, 720);
    EXPECT_FLOAT_EQ(probe_.frame_rate, 25);
    EXPECT_EQ(probe_.total_frames, 50);
    EXPECT_EQ(probe_.audio_channels, 2);
}

// An unknown duration: the no-value marker in seconds, and neither rate nor count written.
TEST_F(PublishTest, UnknownDurationWritesNoRateOrCount) {
    container_->duration = AV_NOPTS_VALUE;
    AddVideo(320, 240, {25, 1}, {1, 25});
    probe_.frame_rate = 3;
    probe_.total_frames = 3;
    engine::PublishProbeResults(probe_, container_);
    EXPECT_FLOAT_EQ(probe_.duration_seconds, kUnknownDuration);
    EXPECT_NEAR(probe_.duration_seconds, -9.22e12, 0.01e12);
    EXPECT_EQ(probe_.frame_width, 320);
    EXPECT_EQ(probe_.frame_rate, 3);
    EXPECT_EQ(probe_.total_frames, 3);
}

TEST(ReportOpenErrorTest, MessageForEachMeaning) {
    struct Case {
        int error;
        const char* message;
    };
    const Case cases[] = {
        {AVERROR(EILSEQ), "f: Unknown format\n"},
        {AVERROR_DEMUXER_NOT_FOUND, "f: Unknown format\n"},
        {AVERROR(EDOM),
         "f: Incorrect image filename syntax.\nUse '%d' to specify the image number:\n  for "
         "img1.jpg, img2.jpg, ..., use 'img%d.jpg';\n  for img001.jpg, img002.jpg, ..., use "
         "'img%03d.jpg'.\n"},
        {AVERROR(EINVAL), "f: Error while parsing header\n"},
        {AVERROR_INVALIDDATA, "f: Error while parsing header\n"},
        {AVERROR(ENOMEM), "f: memory allocation error occurred\n"},
        {AVERROR(EIO),
         "f: I/O error occurred\nUsually that means that input file is truncated and/or "
         "corrupted.\n"},
        {AVERROR_EOF,
         "f: I/O error occurred\nUsually that means that input file is truncated and/or "
         "corrupted.\n"},
        {AVERROR(ENOENT), "f: no such file or directory\n"},
        {AVERROR(EACCES), "f: Error while opening file\n"},
    };
    for (const Case& c : cases) {
        engine::RunReport report;
        testing::internal::CaptureStderr();
        engine::ReportOpenError(&report, c.error, "f");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.error;
        // The run keeps the first line as its last error.
        const std::string message = c.message;
        EXPECT_EQ(report.LastError(), message.substr(0, message.find('\n'))) << c.error;
    }
}

// A frame-server script that cannot be read is an unknown format under the script's name.
TEST_F(InputTest, UnreadableScriptIsAnUnknownFormat) {
    testmedia::TempDir dir;
    const std::string script = dir.File("convert.avs");
    std::ofstream(script) << "Version()\n";
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenInputFile(*run_, script.c_str()), kFatal);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), script + ": Unknown format\n");
    EXPECT_TRUE(run_->InputFiles.empty());
}

}  // namespace
