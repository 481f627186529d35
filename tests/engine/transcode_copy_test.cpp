// Stream copies end to end through RunEngine: what the output file holds, where the copy
// starts, and the -t and -fs limits.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

#include "tests/media/test_media.h"
#include "tests/support/recorded_run.h"

namespace engine_test {
namespace {

using testmedia::FileFacts;
using testmedia::ReadFacts;
using testmedia::StreamFacts;

// Appended after the input options so that both the video and the audio stream are copied as they
// are, without being decoded and encoded again.
constexpr const char* kCopy = " -vcodec copy -acodec copy";

// Gives the first stream of the wanted kind; throwing instead of handing back null ends the test
// with an error rather than reading through a missing stream.
const StreamFacts& Only(const FileFacts& facts, AVMediaType type) {
    const StreamFacts* stream = facts.First(type);
    if (stream == nullptr) throw std::runtime_error("no stream of the wanted kind");
    return *stream;
}

// A copy of the video stream of `source` without its first `skip` packets, so that it starts
// with frames that refer to pictures it does not have.
std::string CutVideo(const std::string& source, const std::string& target, int skip) {
    AVFormatContext* input = nullptr;
    // Any failure to open the source or to start the output gives an empty path instead of the
    // target.
    if (avformat_open_input(&input, source.c_str(), nullptr, nullptr) < 0) return "";
    avformat_find_stream_info(input, nullptr);
    AVFormatContext* output = nullptr;
    avformat_alloc_output_context2(&output, nullptr, "avi", target.c_str());
    AVStream* stream = avformat_new_stream(output, nullptr);
    // Only stream 0 of the source is carried over, with its codec parameters unchanged, so its
    // packets can be written without being encoded again.
    avcodec_parameters_copy(stream->codecpar, input->streams[0]->codecpar);
    // With a time base of 1/25, each dts step below is one picture at 25 a second.
    stream->time_base = AVRational{1, 25};
    if (avio_open(&output->pb, target.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(output, nullptr) < 0) {
        avio_closep(&output->pb);
        avformat_free_context(output);
        avformat_close_input(&input);
        return "";
    }
    AVPacket* packet = av_packet_alloc();
    int index = 0, written = 0;
    while (av_read_frame(input, packet) >= 0) {
        // `index` counts only packets of stream 0, so with skip 5 the first five are dropped and
        // the sixth is the first one written.
        if (packet->stream_index == 0 && index++ >= skip) {
            packet->pts = AV_NOPTS_VALUE;
            // The pts is cleared and the dts numbered 0, 1, 2… from `written`, so the cut file's
            // times start at zero and the skipped packets leave no gap.
            packet->dts = written++;
            packet->duration = 1;
            av_interleaved_write_frame(output, packet);
        }
        // Each packet is released, whether written or not, before the next read fills it again.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    av_write_trailer(output);
    avio_closep(&output->pb);
    avformat_free_context(output);
    avformat_close_input(&input);
    return target;
}

// Each test gets a temporary directory for its outputs and a recorder that keeps the progress
// events of the runs it is given to.
class TranscodeCopyTest : public ::testing::Test {
protected:
    testmedia::TempDir dir_;
    ProgressRecorder recorder_;
};

TEST_F(TranscodeCopyTest, CopyKeepsEveryPacketAndKeyFrameAndTheOutputDecodes) {
    struct Case {
        const char* source;
        const char* output;
    } cases[] = {
        {"avi_mpeg4_mp3.avi", "copy.avi"},
        {"mpg_mpeg2_mp2.mpg", "copy.mpg"},
        // Timestamps of 1/90000 s become AVI frame numbers.
        {"vcd_mpeg1_mp2.dat", "vcd.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string source = testmedia::MediaPath(c.source);
        const std::string output = dir_.File(c.output);
        RunResult result = RunConversion("-i " + source + kCopy, output, &recorder_);
        EXPECT_TRUE(result.completed);
        const FileFacts in = ReadFacts(source);
        const FileFacts out = ReadFacts(output);
        ASSERT_EQ(out.open_error, 0);
        EXPECT_EQ(out.read_errors, 0);
        // Both the video and the audio stream must come through the copy.
        ASSERT_EQ(out.streams.size(), 2u);
        const StreamFacts& inVideo = Only(in, AVMEDIA_TYPE_VIDEO);
        const StreamFacts& outVideo = Only(out, AVMEDIA_TYPE_VIDEO);
        EXPECT_EQ(outVideo.codec_id, inVideo.codec_id);
        EXPECT_EQ(outVideo.packets, inVideo.packets);
        EXPECT_EQ(outVideo.key_frames, inVideo.key_frames);
        EXPECT_EQ(outVideo.decoded_frames, inVideo.decoded_frames);
        EXPECT_EQ(outVideo.decode_errors, 0);
        const StreamFacts& inAudio = Only(in, AVMEDIA_TYPE_AUDIO);
        const StreamFacts& outAudio = Only(out, AVMEDIA_TYPE_AUDIO);
        EXPECT_EQ(outAudio.packets, inAudio.packets);
        EXPECT_EQ(outAudio.decoded_samples, inAudio.decoded_samples);
        EXPECT_EQ(outAudio.decode_errors, 0);
        // Durations are in microseconds; once in seconds, the copy may differ from its source by
        // at most a tenth of a second.
        EXPECT_NEAR(out.duration / 1e6, in.duration / 1e6, 0.1);
        // Progress followed the copied frames; the final report came last.
        ASSERT_FALSE(recorder_.events.empty());
        EXPECT_EQ(recorder_.events.back().current_frame, recorder_.events.back().total_frames);
        // The events are cleared so that the next case checks only the events of its own run.
        recorder_.events.clear();
    }
}

TEST_F(TranscodeCopyTest, CopyStartsAtTheFirstKeyFrameUnlessCopyinkf) {
    // Key frames every 12 pictures: without its first 5 packets the file starts 7 packets
    // before a key frame.
    const std::string cut =
        CutVideo(testmedia::MediaPath("avi_mpeg4_video_only.avi"), dir_.File("cut.avi"), 5);
    const StreamFacts source = Only(ReadFacts(cut, false), AVMEDIA_TYPE_VIDEO);
    // 50 pictures less the 5 skipped; of the key frames at 0, 12, 24, 36 and 48, only the first is
    // lost, leaving 4, at 7, 19, 31 and 43 in the cut file.
    ASSERT_EQ(source.packets, 45);
    ASSERT_EQ(source.key_frames, 4);

    struct Case {
        const char* options;
        int64_t packets;
    } cases[] = {
        {"", 38},
        {" -copyinkf", 45},
    };
    // Without -copyinkf the copy waits for the key frame at packet 7, so 45 − 7 = 38 packets are
    // written; with it, all 45 are.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string output = dir_.File("out.avi");
        RunConversion("-i " + cut + " -vcodec copy" + c.options, output);
        const FileFacts out = ReadFacts(output);
        ASSERT_EQ(out.open_error, 0);
        const StreamFacts& video = Only(out, AVMEDIA_TYPE_VIDEO);
        EXPECT_EQ(video.packets, c.packets);
        // Both outputs keep the same 4 key frames; they differ only in the 7 packets before the
        // first one.
        EXPECT_EQ(video.key_frames, 4);
        // Only the output that starts on a key frame is expected to decode every packet; the other
        // begins with pictures that refer to ones it lacks.
        if (c.packets == 38) {
            EXPECT_EQ(video.decode_errors, 0);
            EXPECT_EQ(video.decoded_frames, 38);
        }
    }
}

TEST_F(TranscodeCopyTest, RecordingTimeEndsTheCopyWithACompleteFile) {
    const std::string output = dir_.File("one_second.avi");
    const RunResult result =
        RunConversion("-i " + testmedia::MediaPath("avi_mpeg4_mp3.avi") + kCopy + " -t 1", output);
    EXPECT_TRUE(result.completed);
    const FileFacts out = ReadFacts(output);
    ASSERT_EQ(out.open_error, 0);
    EXPECT_EQ(out.read_errors, 0);
    const StreamFacts& video = Only(out, AVMEDIA_TYPE_VIDEO);
    // 25 frames a second; the copy stops once the audio has reached a second too.
    EXPECT_GE(video.packets, 25);
    EXPECT_LE(video.packets, 28);
    EXPECT_EQ(video.decode_errors, 0);
    EXPECT_GE(Only(out, AVMEDIA_TYPE_AUDIO).decoded_samples, 44100);
    // The output stops near the limit: well under the source's own length.
    EXPECT_LT(out.duration / 1e6, 1.3);
}

TEST_F(TranscodeCopyTest, SizeLimitEndsTheCopyOnceTheFileIsLarger) {
    const std::string source = testmedia::MediaPath("avi_mpeg4_mp3_long_20s.avi");
    // A quarter of the source's size: the copy ends only once the file has passed it, so the
    // output is larger than the limit but less than twice it.
    const int64_t limit = FileSize(source) / 4;
    const std::string output = dir_.File("limited.avi");
    const RunResult result =
        RunConversion("-i " + source + kCopy + " -fs " + std::to_string(limit), output);
    EXPECT_TRUE(result.completed);
    const int64_t size = FileSize(output);
    EXPECT_GT(size, limit);
    EXPECT_LT(size, limit * 2);
    const FileFacts out = ReadFacts(output);
    ASSERT_EQ(out.open_error, 0);
    EXPECT_EQ(out.read_errors, 0);
    EXPECT_EQ(Only(out, AVMEDIA_TYPE_VIDEO).decode_errors, 0);
    // Fewer than the 500 pictures of the twenty seconds at 25 a second shows that the copy ended
    // before the end of its source.
    EXPECT_LT(Only(out, AVMEDIA_TYPE_VIDEO).packets, 500);
}

TEST_F(TranscodeCopyTest, ShortestEndsWithTheFirstInputToEnd) {
    // Twenty seconds of pictures from one file, two seconds of sound from another.
    const std::string longVideo = "-i " + testmedia::MediaPath("avi_mpeg4_mp3_long_20s.avi") +
                                  " -i " + testmedia::MediaPath("asf_wmav2_audio_only.asf") +
                                  " -map 0:0 -map 1:0" + kCopy;
    struct Case {
        const char* name;
        std::string options;
        double min_seconds, max_seconds;
    } cases[] = {
        {"both inputs to their end", longVideo, 19.5, 20.5},
        {"-shortest", longVideo + " -shortest", 1.9, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir_.File("two_inputs.avi");
        const RunResult result = RunConversion(c.options, output);
        EXPECT_TRUE(result.completed);
        const FileFacts out = ReadFacts(output);
        ASSERT_EQ(out.open_error, 0);
        ASSERT_EQ(out.streams.size(), 2u);
        const StreamFacts& video = Only(out, AVMEDIA_TYPE_VIDEO);
        // Packets over 25 gives seconds of video: 500 packets are 20 s, inside 19.5–20.5, while
        // with -shortest the two seconds of sound make about 50.
        EXPECT_GE(video.packets / 25.0, c.min_seconds);
        EXPECT_LE(video.packets / 25.0, c.max_seconds);
        EXPECT_EQ(video.decode_errors, 0);
        // The WMA codec shows that -map 1:0 took the sound from the second input.
        EXPECT_EQ(Only(out, AVMEDIA_TYPE_AUDIO).codec_id, AV_CODEC_ID_WMAV2);
    }
}

}  // namespace
}  // namespace engine_test
