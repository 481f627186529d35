// Output set-up as the parser leaves it, seen from inside a run (after the option string is
// parsed, before the transcoding loop): streams, encoder contexts and container fields.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <functional>
#include <string>

#include "ffmpeg/engine_state.h"
#include "ffmpeg/options.h"
#include "ffmpeg/stream_setup.h"
#include "tests/engine/options_fixture.h"
#include "tests/media/test_media.h"
#include "tests/support/recorded_run.h"

namespace engine_test {
namespace {

// The conversion line of the fixed profile for a 15 frames-per-second 480x320 output.
std::string ProfileLine(const std::string& source) {
    // Builds the option string that RunConversion parses. The first test traces -r 15, -s 480x320
    // and -aspect 4:3 into the encoder's time base, size and sample aspect ratio.
    return "-i " + source +
           " -f avi -r 15.000000 -vcodec libxvid -vtag XVID -s 480x320 -aspect 4:3 -qmin 3 "
           "-qmax 5 -bufsize 4096 -mbd 2 -bf 2 -flags +4mv -trellis -aic -cmp 2 -subcmp 2 "
           "-g 300 -acodec libmp3lame -ac 2";
}

// Each test hands an option string to RunConversion and checks the live EngineRun from inside its
// after_parse hook. run_ points at that run only while the inspect callback runs, so run() and
// Encoder() may be called only from inside that callback.
class OutputSetupTest : public ::testing::Test {
protected:
    // Runs the engine and calls `inspect` with the parse result while the run exists (run()).
    void RunAndInspect(const std::string& options, const std::string& output,
                       const std::function<void(int)>& inspect) {
        // Stays false if the run never reaches the hook after parsing, and the EXPECT after the
        // run then fails the test.
        bool inspected = false;
        RunControl control;
        control.hooks.after_parse = [&](int parseResult, engine::EngineRun& run) {
            inspected = true;
            // run_ is set just around the callback and cleared right after it, so no test keeps a
            // pointer to the run beyond the hook.
            run_ = &run;
            inspect(parseResult);
            run_ = nullptr;
        };
        // No progress recorder is passed: the hook does all the checking.
        RunConversion(options, output, nullptr, &control);
        EXPECT_TRUE(inspected);
    }
    // The run being inspected.
    const engine::EngineRun& run() const { return *run_; }
    // Indexes the encoders of the first output file without a bounds check, so callers first
    // assert how many streams exist.
    const AVCodecContext* Encoder(size_t stream) const {
        return run().OutputFiles[0].encoders[stream].get();
    }

    testmedia::TempDir dir_;
    engine::EngineRun* run_ = nullptr;
};

TEST_F(OutputSetupTest, ProfileLineGivesXvidVideoAndStereoMp3) {
    if (avcodec_find_encoder_by_name("libxvid") == nullptr) GTEST_SKIP() << "no libxvid";
    const std::string output = dir_.File("profile.avi");
    RunAndInspect(ProfileLine(testmedia::MediaPath("avi_mpeg4_mp3.avi")), output, [&](int result) {
        ASSERT_EQ(result, engine::kOk);
        ASSERT_EQ(run().OutputFiles.size(), 1u);
        const AVFormatContext* container = run().OutputFiles[0].container.get();
        EXPECT_STREQ(container->oformat->name, "avi");
        ASSERT_EQ(container->nb_streams, 2u);

        const AVCodecContext* video = Encoder(0);
        EXPECT_EQ(video->codec_type, AVMEDIA_TYPE_VIDEO);
        EXPECT_EQ(video->codec_id, AV_CODEC_ID_MPEG4);
        EXPECT_STREQ(run().OutputCodecs[0]->name, "libxvid");
        EXPECT_EQ(video->codec_tag, 0x44495658u);
        // -r 15 gives a time base of 1/15.
        EXPECT_EQ(video->time_base.num, 1);
        EXPECT_EQ(video->time_base.den, 15);
        EXPECT_EQ(video->width, 480);
        EXPECT_EQ(video->height, 320);
        // Follows from -aspect 4:3 on a 480x320 picture: (4/3) / (480/320) = (4/3) / (3/2) = 8/9.
        // The container's stream carries the same value.
        EXPECT_EQ(video->sample_aspect_ratio.num, 8);
        EXPECT_EQ(video->sample_aspect_ratio.den, 9);
        EXPECT_EQ(container->streams[0]->sample_aspect_ratio.num, 8);
        EXPECT_EQ(video->pix_fmt, AV_PIX_FMT_YUV420P);
        // The generic options reached the encoder.
        EXPECT_EQ(video->gop_size, 300);
        // -qmin 3, -qmax 5 and -bf 2 of the profile land in qmin, qmax and max_b_frames.
        EXPECT_EQ(video->qmin, 3);
        EXPECT_EQ(video->qmax, 5);
        EXPECT_EQ(video->max_b_frames, 2);

        const AVCodecContext* audio = Encoder(1);
        EXPECT_EQ(audio->codec_type, AVMEDIA_TYPE_AUDIO);
        EXPECT_STREQ(run().OutputCodecs[1]->name, "libmp3lame");
        EXPECT_EQ(audio->ch_layout.nb_channels, 2);
        // The profile gives no sample rate, yet the encoder is set to 44100 Hz, and its time base
        // matches that rate.
        EXPECT_EQ(audio->sample_rate, 44100);
        EXPECT_EQ(audio->time_base.den, 44100);
        EXPECT_NE(audio->sample_fmt, AV_SAMPLE_FMT_NONE);

        EXPECT_EQ(container->max_delay, 699999);
        // Zero for both streams: each is encoded, none copied.
        EXPECT_EQ(run().OutputFiles[0].stream_copy, (std::vector<int>{0, 0}));
    });
    // Checked after RunAndInspect has returned, once the whole run has written the file.
    EXPECT_EQ(FileSize(output) > 0, true);
}

TEST_F(OutputSetupTest, StreamKindsFollowTheInputsAndTheOptions) {
    // forced_encoder tells whether OutputCodecs holds an encoder for the stream. A named codec
    // other than copy forces one; copy, no name, or a stream taken from the source without a codec
    // option leaves it null.
    struct Case {
        const char* name;
        std::string options;
        std::vector<AVMediaType> kinds;
        std::vector<int> stream_copy;
        std::vector<bool> forced_encoder;
    } cases[] = {
        {"no audio in the source",
         "-i " + testmedia::MediaPath("avi_mpeg4_video_only.avi") +
             " -vcodec mpeg4 -acodec libmp3lame",
         {AVMEDIA_TYPE_VIDEO},
         {0},
         {true}},
        {"copy",
         "-i " + testmedia::MediaPath("avi_mpeg4_mp3.avi") + " -vcodec copy -acodec copy",
         {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO},
         {1, 1},
         {false, false}},
        {"no codec names: the format's own",
         "-i " + testmedia::MediaPath("avi_mpeg4_mp3.avi"),
         {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO},
         {0, 0},
         {false, false}},
        {"-vn",
         "-i " + testmedia::MediaPath("avi_mpeg4_mp3.avi") + " -vn",
         {AVMEDIA_TYPE_AUDIO},
         {0},
         {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses the same output name, so each run overwrites the file of the case
        // before it.
        RunAndInspect(c.options, dir_.File("kinds.avi"), [&](int result) {
            ASSERT_EQ(result, engine::kOk);
            const AVFormatContext* container = run().OutputFiles[0].container.get();
            // With no audio in the source, -acodec adds no audio stream, and -vn removes the video
            // stream, so the count follows the source and the options together.
            ASSERT_EQ(container->nb_streams, c.kinds.size());
            for (size_t i = 0; i < c.kinds.size(); ++i) {
                EXPECT_EQ(Encoder(i)->codec_type, c.kinds[i]);
                EXPECT_EQ(run().OutputCodecs[i] != nullptr, c.forced_encoder[i]);
            }
            EXPECT_EQ(run().OutputFiles[0].stream_copy, c.stream_copy);
        });
    }
}

TEST_F(OutputSetupTest, FailuresOfTheSetUp) {
    const std::string source = testmedia::MediaPath("avi_mpeg4_mp3.avi");
    struct Case {
        const char* name;
        std::string options;
        std::string output;
        int64_t file_size;    // -1: no file
        std::string message;  // the whole of standard error, the libraries' log aside
    } cases[] = {
        {"encoder that does not exist", "-i " + source + " -vcodec nosuch", "nosuch.avi", -1, ""},
        {"encoder of another kind", "-i " + source + " -vcodec libmp3lame", "kind.avi", -1, ""},
        {"format unknown from the name", "-i " + source, "name.nosuchformat", -1,
         "Unable to find a suitable output format for '" + dir_.File("name.nosuchformat") + "'\n"},
        {"image sequence without a number", "-i " + source + " -f image2", "frame.png", -1,
         dir_.File("frame.png") +
             ": Incorrect image filename syntax.\nUse '%d' to specify the image number:\n"
             "  for img1.jpg, img2.jpg, ..., use 'img%d.jpg';\n"
             "  for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'.\n"},
        {"source that does not open", "-i " + dir_.File("missing.avi"), "empty.avi", 0,
         dir_.File("missing.avi") + ": no such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir_.File(c.output);
        testing::internal::CaptureStderr();
        RunAndInspect(c.options, output, [&](int result) {
            // kFatal is checked only for the cases that leave no file. A source that fails to open
            // still leaves an empty output file, whose size is 0.
            if (c.file_size < 0) {
                EXPECT_EQ(result, engine::kFatal);
            }
        });
        // Read after the run, so the capture also holds what was printed after the hook.
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(optionstest::WithoutLibraryLog(messages), c.message);
        EXPECT_EQ(FileSize(output), c.file_size);
    }
}

TEST_F(OutputSetupTest, ContainerFieldsAndMuxerOptions) {
    const std::string source = testmedia::MediaPath("mpg_mpeg2_mp2.mpg");
    RunAndInspect("-i " + source +
                      " -vcodec copy -acodec copy -title Clip -author Someone -genre Rock"
                      " -muxdelay 0.25 -muxpreload 0.44",
                  dir_.File("fields.mpg"), [&](int result) {
                      ASSERT_EQ(result, engine::kOk);
                      AVFormatContext* container = run().OutputFiles[0].container.get();
                      const auto text = [&](const char* key) {
                          const AVDictionaryEntry* e =
                              av_dict_get(container->metadata, key, nullptr, 0);
                          return std::string(e != nullptr ? e->value : "");
                      };
                      EXPECT_EQ(text("title"), "Clip");
                      // The value given to -author is stored under the metadata key "artist".
                      EXPECT_EQ(text("artist"), "Someone");
                      EXPECT_EQ(text("genre"), "Rock");
                      // -muxdelay 0.25 s in microseconds: 0.25 * 1000000 = 250000.
                      EXPECT_EQ(container->max_delay, 250000);
                      int64_t preload = 0;
                      // The preload is read as the muxer's private option, since it is not a field
                      // of the container.
                      ASSERT_GE(av_opt_get_int(container->priv_data, "preload", 0, &preload), 0);
                      EXPECT_EQ(preload, 439999);
                  });
}

// The initial buffer fill is three quarters of the buffer, also for the largest buffer size
// (computed without overflowing the product).
TEST_F(OutputSetupTest, InitialBufferFillOfTheLargestBuffer) {
    // -an leaves the video as the only stream, so Encoder(0) is its encoder.
    RunAndInspect("-i " + testmedia::MediaPath("avi_mpeg4_mp3.avi") +
                      " -vcodec mpeg4 -an -bufsize 2147483647",
                  dir_.File("buffer.avi"), [&](int result) {
                      ASSERT_EQ(result, engine::kOk);
                      EXPECT_EQ(Encoder(0)->rc_buffer_size, 2147483647);
                      // Three quarters of 2147483647 is 1610612735.25, which is truncated to
                      // 1610612735.
                      EXPECT_EQ(Encoder(0)->rc_initial_buffer_occupancy, 1610612735);
                  });
}

TEST_F(OutputSetupTest, SecondRunDoesNotInheritTheVideoEncoder) {
    const std::string source = testmedia::MediaPath("avi_mpeg4_mp3.avi");
    // The first run forces mpeg4, and -t 0.2 keeps both runs short.
    RunAndInspect("-i " + source + " -vcodec mpeg4 -t 0.2", dir_.File("first.avi"),
                  [&](int) { EXPECT_NE(run().OutputCodecs[0], nullptr); });
    RunAndInspect("-i " + source + " -t 0.2", dir_.File("second.avi"), [&](int) {
        ASSERT_FALSE(run().OutputCodecs.empty());
        // The second run names no video codec, so a null entry shows that nothing was carried over
        // from the first run.
        EXPECT_EQ(run().OutputCodecs[0], nullptr);
    });
}

// A run of our own, parsed and set up without the loop: each output stream notes what the
// stages that write it take from the settings (also on the writer thread, which reads nothing
// else of the run).
TEST_F(OutputSetupTest, StreamsNoteWhatTheirWritersTakeFromTheSettings) {
    struct Case {
        const char* options;
        int scalerFlags;
        bool interlaced, exitOnError;
    };
    // Without -sws_flags the flags are SWS_BICUBIC. Either +ildct or +ilme marks interlaced
    // coding, and -xerror sets exit_on_error.
    const Case cases[] = {
        {"", SWS_BICUBIC, false, false},
        {"-sws_flags lanczos -flags +ildct -xerror", SWS_LANCZOS, true, true},
        {"-flags +ilme", SWS_BICUBIC, true, false},
    };
    const std::string source = testmedia::MediaPath("avi_mpeg4_mp3.avi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // A fresh EngineRun set up by hand: ParseOptionText comes first, then SetUpStreams, and
        // the transcoding loop never starts.
        engine::EngineRun run;
        const std::string options =
            std::string(c.options) + " -i " + source + " -vcodec mpeg4 -acodec libmp3lame";
        const std::string output = dir_.File("noted.avi");
        ASSERT_EQ(engine::ParseOptionText(run, options, output.c_str()), engine::kOk);
        ASSERT_EQ(engine::SetUpStreams(run), engine::kOk);
        ASSERT_EQ(run.streams.outputs.size(), 2u);
        for (const engine::OutputStream& ost : run.streams.outputs) {
            // Every output stream, audio as well as video, must carry the same noted values.
            EXPECT_EQ(ost.scaler_flags, c.scalerFlags);
            EXPECT_EQ(ost.interlaced_coding, c.interlaced);
            EXPECT_EQ(ost.exit_on_error, c.exitOnError);
        }
    }
}

}  // namespace
}  // namespace engine_test
