// The packet writer, the packet copy and the subtitle emitter, each writing into a small
// "framecrc" output (one text line per packet: stream, dts, pts, duration, size, checksum), so
// the tests see exactly which packets reached the container.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/adler32.h>
#include <libavutil/mem.h>
}

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/packets.h"
#include "tests/media/test_media.h"

namespace engine {
namespace {

// One parsed framecrc line, with its fields in the file's column order.
struct WrittenPacket {
    int stream = -1;
    int64_t dts = 0, pts = 0, duration = 0;
    int size = 0;
    uint32_t checksum = 0;
};

// Adler-32 started from 0, so the value can be compared with the checksum column that Finish reads
// back.
uint32_t ChecksumOf(const std::string& bytes) {
    return av_adler32_update(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// One output container with one stream, and the OutputStream record that writes into it.
class OneStreamOutput {
public:
    // Builds the muxer for `format` (framecrc by default) with a single stream. The matching
    // OutputStream points at that stream and at a bare encoder context.
    OneStreamOutput(const std::string& path, AVMediaType type, AVCodecID codec, AVRational timeBase,
                    const std::string& extradata = "", const char* format = "framecrc")
        : path_(path) {
        avformat_alloc_output_context2(&container_, nullptr, format, path.c_str());
        AVStream* stream = avformat_new_stream(container_, nullptr);
        stream->codecpar->codec_type = type;
        stream->codecpar->codec_id = codec;
        // A video stream is given a 16x16 size. The packets written carry no real picture.
        if (type == AVMEDIA_TYPE_VIDEO) {
            stream->codecpar->width = 16;
            stream->codecpar->height = 16;
        }
        if (!extradata.empty()) {
            // The buffer is zeroed and includes AV_INPUT_BUFFER_PADDING_SIZE extra bytes beyond
            // the copied extradata.
            stream->codecpar->extradata =
                static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            std::memcpy(stream->codecpar->extradata, extradata.data(), extradata.size());
            stream->codecpar->extradata_size = static_cast<int>(extradata.size());
        }
        stream->time_base = timeBase;
        // A context with no codec attached, carrying only the type and id. needs_encoding = 0
        // makes the stream one whose packets are written as given.
        encoder_ = avcodec_alloc_context3(nullptr);
        encoder_->codec_type = type;
        encoder_->codec_id = codec;
        ost.stream = stream;
        ost.encoder = encoder_;
        ost.needs_encoding = 0;
    }
    // The filters are closed first. pb is closed only if it is still open, because Finish's
    // avio_closep already sets it to null.
    ~OneStreamOutput() {
        CloseBitstreamFilters(ost);
        if (container_->pb != nullptr) avio_closep(&container_->pb);
        avformat_free_context(container_);
        avcodec_free_context(&encoder_);
    }

    // Opens the file and writes the header (after the filter chain has set the parameters).
    bool Start(const std::vector<std::string>& filters = {}) {
        // A filter chain that fails to open stops Start before the file is created.
        if (OpenBitstreamFilters(ost, filters) != 0) return false;
        return avio_open(&container_->pb, path_.c_str(), AVIO_FLAG_WRITE) >= 0 &&
               avformat_write_header(container_, nullptr) >= 0;
    }

    std::vector<WrittenPacket> Finish() {
        // The trailer is written and the file closed before the text is read back, so every packet
        // line is on disk.
        av_write_trailer(container_);
        avio_closep(&container_->pb);
        std::vector<WrittenPacket> packets;
        std::ifstream in(path_);
        std::string line;
        while (std::getline(in, line)) {
            // Skips blank lines and the lines starting with '#'.
            if (line.empty() || line[0] == '#') continue;
            WrittenPacket p;
            long long dts, pts, duration;
            // Lines without all six fields are ignored. The times are read through long long to
            // match %lld, then stored as int64_t.
            if (std::sscanf(line.c_str(), "%d, %lld, %lld, %lld, %d, 0x%x", &p.stream, &dts, &pts,
                            &duration, &p.size, &p.checksum) == 6) {
                p.dts = dts;
                p.pts = pts;
                p.duration = duration;
                packets.push_back(p);
            }
        }
        return packets;
    }

    AVFormatContext* container() { return container_; }
    OutputStream ost;

private:
    std::string path_;
    AVFormatContext* container_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
};

using engine::PacketPtr;

// Copies `bytes` into a new packet with pts equal to dts and a duration of 1 in the stream's time
// base.
PacketPtr MakePacket(const std::string& bytes, int64_t pts, bool key) {
    PacketPtr packet(av_packet_alloc());
    av_new_packet(packet.get(), static_cast<int>(bytes.size()));
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->pts = packet->dts = pts;
    packet->duration = 1;
    if (key) packet->flags |= AV_PKT_FLAG_KEY;
    return packet;
}

class PacketsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the engine's own messages reach standard error.
        logLevel_ = av_log_get_level();
        av_log_set_level(AV_LOG_QUIET);
    }
    void TearDown() override { av_log_set_level(logLevel_); }
    EngineSettings settings_;  // the run's settings the stages read
    int logLevel_ = 0;
    testmedia::TempDir dir_;
};

// "mjpeg2jpeg" refuses any packet that does not start a JPEG picture; "dump_extra" puts the
// stream's extradata in front of every key packet.
TEST_F(PacketsTest, FilterChainIsAppliedAndAFailingFilterPassesThePacketOnUnlessXerror) {
    // dump_extra puts these bytes in front of the key packet, so a working filter writes extradata
    // followed by data.
    const std::string extradata = "EXTRA";
    const std::string data = "not a jpeg picture at all";
    // A failing filter hands its input on unchanged. In the chain case, dump_extra therefore still
    // prefixes the original data. Only with exit_on_error does the failure return kFatal and write
    // nothing.
    struct Case {
        const char* name;
        std::vector<std::string> filters;
        int exit_on_error;
        int result;
        std::vector<std::string> written;
    } cases[] = {
        {"no filter", {}, 0, 0, {data}},
        {"working filter", {"dump_extra"}, 0, 0, {extradata + data}},
        {"failing filter", {"mjpeg2jpeg"}, 0, 0, {data}},
        {"failing then working", {"mjpeg2jpeg", "dump_extra"}, 0, 0, {extradata + data}},
        {"failing filter with -xerror", {"mjpeg2jpeg"}, 1, kFatal, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneStreamOutput out(dir_.File(std::string(c.name) + ".crc"), AVMEDIA_TYPE_VIDEO,
                            AV_CODEC_ID_MJPEG, AVRational{1, 25}, extradata);
        out.ost.exit_on_error = c.exit_on_error != 0;  // as the stream's set-up notes -xerror
        ASSERT_TRUE(out.Start(c.filters));
        PacketPtr packet = MakePacket(data, 7, true);
        testing::internal::CaptureStderr();
        // Returns 0, or kFatal when a filter fails and exit_on_error is set.
        EXPECT_EQ(WriteOutputPacket(out.container(), packet.get(), out.ost), c.result);
        const std::string messages = testing::internal::GetCapturedStderr();
        // A message is printed exactly when mjpeg2jpeg leads the chain and refuses the packet.
        EXPECT_EQ(messages.empty(), c.filters.empty() || c.filters[0] != "mjpeg2jpeg");

        const std::vector<WrittenPacket> written = out.Finish();
        ASSERT_EQ(written.size(), c.written.size());
        for (size_t i = 0; i < written.size(); ++i) {
            EXPECT_EQ(written[i].size, static_cast<int>(c.written[i].size()));
            EXPECT_EQ(written[i].checksum, ChecksumOf(c.written[i]));
            // Every case keeps the pts of 7 that MakePacket set.
            EXPECT_EQ(written[i].pts, 7);
        }
        if (c.result == 0) {
            // last_written_pts is read only after a successful write, and only while a
            // WritingClaim on the stream is held.
            const WritingClaim claim(out.ost);
            EXPECT_EQ(out.ost.writing.last_written_pts, 7);
        }
    }
}

TEST_F(PacketsTest, ContainerThatRefusesThePacketIsFatalAndReported) {
    if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no full device";
    OneStreamOutput out("/dev/full", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MJPEG, AVRational{1, 25}, "",
                        "mjpeg");
    ASSERT_TRUE(out.Start());
    // The byte writer holds some data back; the failure shows once it has to write.
    const std::string big(256 * 1024, 'x');
    int result = 0;
    testing::internal::CaptureStderr();
    // Up to 8 packets of 256 KiB, 2 MiB in all, stopping at the first non-zero result.
    for (int i = 0; i < 8 && result == 0; ++i) {
        PacketPtr packet = MakePacket(big, i, true);
        result = WriteOutputPacket(out.container(), packet.get(), out.ost);
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, kFatal);
    EXPECT_NE(messages.find("/dev/full: could not write a packet: the disk is full"),
              std::string::npos)
        << messages;
}

// A video input at 1/90000 copied into an output at 1/25.
class CopyTest : public PacketsTest {
protected:
    // Only the time base and type of the input stream are set. ist_ points at that stream, so
    // CopyPacket can rescale from 1/90000.
    void SetUp() override {
        PacketsTest::SetUp();
        input_ = avformat_alloc_context();
        inputStream_ = avformat_new_stream(input_, nullptr);
        inputStream_->time_base = AVRational{1, 90000};
        inputStream_->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        ist_.stream = inputStream_;
    }
    void TearDown() override {
        avformat_free_context(input_);
        PacketsTest::TearDown();
    }
    AVFormatContext* input_ = nullptr;
    AVStream* inputStream_ = nullptr;
    InputStream ist_;
};

TEST_F(CopyTest, CopyStartsAtTheFirstKeyFrameUnlessCopyinkf) {
    struct Case {
        const char* name;
        int copyinkf;
        std::vector<bool> keys;
        // The number of packets expected in the output, always the last ones of `keys`.
        int written;
    } cases[] = {
        {"starts with a key frame", 0, {true, false, false}, 3},
        {"skips until the first key frame", 0, {false, false, true, false}, 2},
        {"no key frame at all", 0, {false, false}, 0},
        {"-copyinkf keeps the earlier packets", 1, {false, false, true, false}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every case, since settings_ lives for the whole test.
        settings_.copy_initial_nonkeyframes = c.copyinkf;
        OneStreamOutput out(dir_.File("copy.crc"), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4,
                            AVRational{1, 25});
        ASSERT_TRUE(out.Start());
        for (size_t i = 0; i < c.keys.size(); ++i) {
            // Packet i has pts 3600 * i at 1/90000, which is i twenty-fifths of a second.
            PacketPtr packet = MakePacket("frame" + std::to_string(i), 3600 * i, c.keys[i]);
            ASSERT_EQ(CopyPacket(settings_, out.container(), out.ost, ist_, packet.get()), 0);
        }
        EXPECT_EQ(out.ost.frames_out, c.written);
        // Both counters advance only for written packets. In the case that skips two, they end at
        // 2 even though the last packet's time is 3/25 s.
        EXPECT_EQ(out.ost.next_out_pts, c.written);
        const std::vector<WrittenPacket> written = out.Finish();
        ASSERT_EQ(static_cast<int>(written.size()), c.written);
        // The skipped packets lead the case, so the first written index equals their count: for
        // example 4 - 2 = 2.
        const size_t first = c.keys.size() - c.written;
        for (size_t i = 0; i < written.size(); ++i) {
            EXPECT_EQ(written[i].checksum, ChecksumOf("frame" + std::to_string(first + i)));
            EXPECT_EQ(written[i].dts, static_cast<int64_t>(first + i));  // 3600 / 90000 s = 1/25
        }
    }
}

TEST_F(CopyTest, PacketWithoutTimesTakesTheInputsCurrentTime) {
    OneStreamOutput out(dir_.File("times.crc"), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4,
                        AVRational{1, 25});
    ASSERT_TRUE(out.Start());
    PacketPtr packet = MakePacket("frame", AV_NOPTS_VALUE, true);
    packet->duration = 3600;
    // A packet without times takes ist_.current_pts, in AV_TIME_BASE units. Two seconds rescaled
    // to 1/25 gives dts 50, and the duration of 3600 at 1/90000 rescales to 1.
    ist_.current_pts = 2 * AV_TIME_BASE;
    ASSERT_EQ(CopyPacket(settings_, out.container(), out.ost, ist_, packet.get()), 0);
    const std::vector<WrittenPacket> written = out.Finish();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].dts, 50);
    EXPECT_EQ(written[0].duration, 1);
}

// A 8x2 bitmap subtitle shown from `start` to `end` milliseconds after its packet.
struct BitmapSubtitle {
    // Value-initialised, so any field not set below is zero or null.
    AVSubtitle subtitle{};
    BitmapSubtitle(uint32_t start, uint32_t end) {
        auto* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
        rect->type = SUBTITLE_BITMAP;
        rect->x = 10;
        rect->y = 10;
        rect->w = 8;
        rect->h = 2;
        rect->nb_colors = 4;
        rect->data[0] = static_cast<uint8_t*>(av_malloc(rect->w * rect->h));
        // The 16 pixels cycle through palette indexes 0 to 3, all within nb_colors.
        for (int i = 0; i < rect->w * rect->h; ++i) rect->data[0][i] = i % 4;
        rect->linesize[0] = rect->w;
        // AVPALETTE_SIZE zeroed bytes, of which only the first four entries are set below.
        rect->data[1] = static_cast<uint8_t*>(av_mallocz(AVPALETTE_SIZE));
        auto* palette = reinterpret_cast<uint32_t*>(rect->data[1]);
        palette[0] = 0x00000000;
        palette[1] = 0xffffffff;
        palette[2] = 0xff000000;
        palette[3] = 0xff808080;
        subtitle.rects = static_cast<AVSubtitleRect**>(av_malloc(sizeof(AVSubtitleRect*)));
        subtitle.rects[0] = rect;
        subtitle.num_rects = 1;
        subtitle.start_display_time = start;
        subtitle.end_display_time = end;
    }
    // avsubtitle_free releases the rects array, the rect, and both of its data buffers allocated
    // above.
    ~BitmapSubtitle() { avsubtitle_free(&subtitle); }
};

// Derives from CopyTest to reuse ist_ and its 1/90000 input stream.
class SubtitleTest : public CopyTest {
protected:
    // Opens `encoderName` for a 720x576 picture.
    AVCodecContext* OpenEncoder(OneStreamOutput& out, const char* encoderName) {
        const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
        if (codec == nullptr) return nullptr;
        AVCodecContext* encoder = avcodec_alloc_context3(codec);
        encoder->width = 720;
        encoder->height = 576;
        encoder->time_base = AV_TIME_BASE_Q;
        // On a failed open, avcodec_free_context nulls `encoder`, so the caller sees nullptr and
        // ost.encoder is set to null as well.
        if (avcodec_open2(encoder, codec, nullptr) < 0) avcodec_free_context(&encoder);
        // Replaces the fixture's context in ost.encoder. The test frees the context returned here,
        // while the OneStreamOutput destructor frees its own.
        out.ost.encoder = encoder;
        return encoder;
    }
};

TEST_F(SubtitleTest, DvbSubtitlesTakeTwoPacketsAtTheDisplayStartAndEnd) {
    // dvbsub writes one packet at the display start and one at the end. Each packet's pts is 90000
    // plus the display time in 90 kHz ticks: 500 ms gives 90000 + 45000 = 135000, and 2500 ms
    // gives 90000 + 225000 = 315000. dvdsub writes a single packet at 90000.
    struct Case {
        const char* encoder;
        AVCodecID codec;
        std::vector<int64_t> pts;  // 90 kHz
    } cases[] = {
        {"dvbsub", AV_CODEC_ID_DVB_SUBTITLE, {90000 + 90 * 500, 90000 + 90 * 2500}},
        {"dvdsub", AV_CODEC_ID_DVD_SUBTITLE, {90000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        OneStreamOutput out(dir_.File("subtitles.crc"), AVMEDIA_TYPE_SUBTITLE, c.codec,
                            AVRational{1, 90000});
        AVCodecContext* encoder = OpenEncoder(out, c.encoder);
        ASSERT_NE(encoder, nullptr);
        ASSERT_TRUE(out.Start());
        BitmapSubtitle shown(500, 2500);
        EXPECT_EQ(EmitSubtitle(out.container(), out.ost, ist_, &shown.subtitle, 90000), 0);
        // The subtitle is handed back as it came.
        EXPECT_EQ(shown.subtitle.num_rects, 1u);
        EXPECT_EQ(shown.subtitle.start_display_time, 500u);
        const std::vector<WrittenPacket> written = out.Finish();
        ASSERT_EQ(written.size(), c.pts.size());
        for (size_t i = 0; i < written.size(); ++i) {
            EXPECT_EQ(written[i].pts, c.pts[i]);
            EXPECT_GT(written[i].size, 0);
        }
        // Freed here because this context is not owned by OneStreamOutput.
        avcodec_free_context(&encoder);
    }
}

TEST_F(SubtitleTest, SubtitleWithoutTimeGivesNoPacketAndIsFatalWithXerror) {
    for (int exitOnError : {0, 1}) {
        SCOPED_TRACE(exitOnError);
        OneStreamOutput out(dir_.File("untimed.crc"), AVMEDIA_TYPE_SUBTITLE,
                            AV_CODEC_ID_DVB_SUBTITLE, AVRational{1, 90000});
        out.ost.exit_on_error = exitOnError != 0;  // as the stream's set-up notes -xerror
        AVCodecContext* encoder = OpenEncoder(out, "dvbsub");
        ASSERT_NE(encoder, nullptr);
        ASSERT_TRUE(out.Start());
        BitmapSubtitle shown(0, 1000);
        // With no time for the subtitle, no packet is written either way. Only with exit_on_error
        // is the result kFatal.
        EXPECT_EQ(EmitSubtitle(out.container(), out.ost, ist_, &shown.subtitle, AV_NOPTS_VALUE),
                  exitOnError ? kFatal : 0);
        EXPECT_TRUE(out.Finish().empty());
        avcodec_free_context(&encoder);
    }
}

}  // namespace
}  // namespace engine
