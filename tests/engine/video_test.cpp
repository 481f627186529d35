// The video path on its own: a real encoder and an AVI output in a temporary folder, fed with
// synthetic pictures at chosen input times, as the transcoding loop would feed it.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/picture_ops.h"
#include "ffmpeg/transcode.h"
#include "ffmpeg/video.h"
#include "tests/media/test_media.h"

namespace {

using engine::FramePtr;

// Allocates the frame and lets av_frame_get_buffer pick the alignment, so linesize may exceed the
// width. Every helper below therefore indexes rows by linesize[plane], never by width.
FramePtr MakePicture(int width, int height, AVPixelFormat format = AV_PIX_FMT_YUV420P) {
    FramePtr picture(av_frame_alloc());
    picture->format = format;
    picture->width = width;
    picture->height = height;
    EXPECT_EQ(av_frame_get_buffer(picture.get(), 0), 0);
    return picture;
}

// Y = x + 2y (mod 256), U = 60 + x, V = 90 + y: every sample tells where it came from.
void FillPattern(AVFrame* picture) {
    // The luma value wraps through the uint8_t cast. For example, (159, 119) gives 159 + 238 =
    // 397, which is stored as 141.
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x)
            picture->data[0][y * picture->linesize[0] + x] = static_cast<uint8_t>(x + 2 * y);
    // These chroma loops assume 4:2:0 planes of width/2 by height/2. U depends only on the column
    // and V only on the row, so a chroma sample shows which column or row it was taken from; for
    // 160x120, U at column 79 is 139.
    for (int y = 0; y < picture->height / 2; ++y)
        for (int x = 0; x < picture->width / 2; ++x) {
            picture->data[1][y * picture->linesize[1] + x] = static_cast<uint8_t>(60 + x);
            picture->data[2][y * picture->linesize[2] + x] = static_cast<uint8_t>(90 + y);
        }
}

// No bounds check: x and y must lie inside the plane, whose chroma planes are halved for 4:2:0.
uint8_t At(const AVFrame* f, int plane, int x, int y) {
    return f->data[plane][y * f->linesize[plane] + x];
}

// One video output stream of an AVI file, its encoder open, its header written.
class VideoOutput {
public:
    // `settings`: the run's settings the video path reads; they must outlive the output.
    VideoOutput(const engine::EngineSettings& settings, const char* encoderName, int width,
                int height, AVRational timeBase, int maxBFrames = 0)
        : settings_(settings), path_(dir_.File("out.avi")) {
        // The "avi" name picks the muxer. path_ is already set here because dir_ and path_ are
        // initialised before the body runs.
        EXPECT_GE(avformat_alloc_output_context2(&container_, nullptr, "avi", path_.c_str()), 0);
        const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
        EXPECT_NE(codec, nullptr);
        encoder_ = avcodec_alloc_context3(codec);
        encoder_->width = width;
        encoder_->height = height;
        encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder_->time_base = timeBase;
        // With B-frames the encoder holds pictures back, which is why Finish has to drain it
        // before the trailer.
        encoder_->max_b_frames = maxBFrames;
        // A narrow quantiser range, and a GOP longer than any run in this file, which emits at
        // most 60 frames.
        encoder_->qmin = 3;
        encoder_->qmax = 5;
        encoder_->gop_size = 300;
        // The encoder is opened before its parameters are copied to the stream, so the stream gets
        // the values the open settled on.
        EXPECT_EQ(avcodec_open2(encoder_, codec, nullptr), 0);
        AVStream* stream = avformat_new_stream(container_, nullptr);
        avcodec_parameters_from_context(stream->codecpar, encoder_);
        stream->time_base = timeBase;
        // AVI writes to a real file, so the I/O context has to exist before avformat_write_header.
        EXPECT_GE(avio_open(&container_->pb, path_.c_str(), AVIO_FLAG_WRITE), 0);
        EXPECT_EQ(avformat_write_header(container_, nullptr), 0);
        ost.stream = stream;
        ost.encoder = encoder_;
        // The video step reads the input clock through sync_source, so Emit sets ist.current_pts
        // before each call.
        ost.sync_source = &ist;
        ost.source = 0;
    }
    // pb is still set only if Finish was never called, because avio_closep in Finish nulls it.
    ~VideoOutput() {
        if (container_->pb) avio_closep(&container_->pb);
        avcodec_free_context(&encoder_);
        avformat_free_context(container_);
    }

    // One decoded picture at `seconds` of input time; returns the frames it became.
    int Emit(const AVFrame* picture, double seconds) {
        // Input time is in microseconds, rounded to the nearest one. For example, picture 7 at 25
        // fps is 0.28 s, which becomes 280000.
        ist.current_pts = static_cast<int64_t>(seconds * 1000000 + 0.5);
        const int before = ost.frames_out;
        int size = -1;
        // The settings are re-read on every call, so changes a test makes between Emit calls take
        // effect.
        ost.emit = engine::EmitSettingsOf(settings_);  // as the stream's set-up copies them
        EXPECT_EQ(engine::EmitVideoFrame(container_, ost, ist, picture, &size), 0);
        // The difference in frames_out is 0 for a dropped picture and more than 1 for a repeated
        // one.
        return ost.frames_out - before;
    }

    void Finish() {
        // The guard stops the drain after 999 rounds even if DrainVideoEncoder keeps reporting
        // output.
        int guard = 0;
        while (engine::DrainVideoEncoder(container_, ost) > 0 && ++guard < 1000) {
        }
        // The trailer writes the AVI index and frame counts, and closing pb lets the file be read
        // back afterwards.
        EXPECT_EQ(av_write_trailer(container_), 0);
        avio_closep(&container_->pb);
    }

    const std::string& path() const { return path_; }
    AVCodecContext* encoder() const { return encoder_; }

    // Public, so tests can set crop, pad and rescale fields on ost and read its counters directly.
    engine::InputStream ist;
    engine::OutputStream ost;

private:
    // This is a reference, so the settings object has to outlive the output.
    const engine::EngineSettings& settings_;
    // Declared before path_ because path_'s initialiser asks dir_ for a file name.
    testmedia::TempDir dir_;
    std::string path_;
    // Owned raw pointers, freed in the destructor.
    AVFormatContext* container_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
};

class VideoPathTest : public ::testing::Test {
protected:
    // Default-initialised afresh for each test; tests change fields before building a VideoOutput.
    engine::EngineSettings settings;  // the run's settings, at their defaults
};

// One input rate and sync method fed into a 15 fps output. expectedPerPicture is compared against
// a copy of the actual list cut to the same length, so only that prefix is checked.
struct SyncCase {
    const char* name;
    double inputFps;
    int pictures;
    int vsync;
    int expectedFrames;
    std::vector<int> expectedPerPicture;  // frames for the first pictures
};

// Each case builds its own output, so frame counters never carry over between cases. The 5 fps
// case gives 1 + 2 + 13 × 3 = 42 frames for 15 pictures.
TEST_F(VideoPathTest, FrameRateSyncDropsAndRepeatsPicturesAt15Fps) {
    const SyncCase cases[] = {
        // 3 of every 5 pictures survive: pictures 3, 6, 8, 11, 13, 16 and 18 are dropped.
        {"25fps", 25, 60, -1, 37, {1, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1}},
        {"30fps", 30, 60, -1, 31, {1, 1, 1, 0, 1, 0, 1, 0, 1, 0}},
        {"5fps repeats", 5, 15, -1, 42, {1, 2, 3, 3, 3}},
        {"vsync 0", 25, 60, 0, 60, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"vsync 1", 25, 60, 1, 37, {1, 1, 1, 0, 1, 1, 0}},
        // -vsync 2 re-bases the output on every picture, so a slower output drops nothing.
        {"vsync 2", 25, 60, 2, 60, {1, 1, 1, 1, 1, 1, 1}},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A vsync of -1 is the value used by the three cases that leave the method at its default
        // behaviour.
        settings.video_sync_method = c.vsync;
        // The picture matches the output's 160x120, so no scaler gets involved and only timing
        // decides the counts.
        VideoOutput out(settings, "libxvid", 160, 120, {1, 15}, 2);
        FramePtr picture = MakePicture(160, 120);
        FillPattern(picture.get());
        std::vector<int> perPicture;
        for (int k = 0; k < c.pictures; ++k)
            perPicture.push_back(out.Emit(picture.get(), k / c.inputFps));
        out.Finish();
        EXPECT_EQ(out.ost.frames_out, c.expectedFrames);
        // ost.writing is read while a WritingClaim on the stream is held.
        const engine::WritingClaim claim(out.ost);
        // After Finish, every frame the video step emitted has reached the encoder's count as
        // well.
        EXPECT_EQ(out.ost.writing.frames_encoded, c.expectedFrames);
        perPicture.resize(c.expectedPerPicture.size());
        EXPECT_EQ(perPicture, c.expectedPerPicture);
    }
}

TEST_F(VideoPathTest, VsyncZeroFollowsTheInputTime) {
    settings.video_sync_method = 0;
    VideoOutput out(settings, "libxvid", 160, 120, {1, 15}, 2);
    FramePtr picture = MakePicture(160, 120);
    FillPattern(picture.get());
    // The only picture arrives at 2.0 s, not at 0, so the output clock has to jump to it.
    out.Emit(picture.get(), 2.0);
    EXPECT_EQ(out.ost.next_out_pts, 31);  // re-based on the picture's time (tick 30), then +1
    out.Finish();
}

TEST_F(VideoPathTest, VframesLimitsTheFramesEmitted) {
    // Caps the frames emitted over the run. Eight pictures at 5 fps would otherwise yield far more
    // than 10.
    settings.max_video_frames = 10;
    VideoOutput out(settings, "libxvid", 160, 120, {1, 15}, 2);
    FramePtr picture = MakePicture(160, 120);
    FillPattern(picture.get());
    // 5 fps repeats each picture 3 times: the limit cuts the fourth picture short.
    for (int k = 0; k < 8; ++k) out.Emit(picture.get(), k / 5.0);
    out.Finish();
    EXPECT_EQ(out.ost.frames_out, 10);
}

TEST_F(VideoPathTest, CropAndPadWithoutScalingPlaceThePictureInsideColouredBands) {
    // The pad colour is given as Y, U, V. Right and bottom crops come from the settings, while top
    // and left are set on the stream below.
    settings.padcolor[0] = 200;
    settings.padcolor[1] = 50;
    settings.padcolor[2] = 30;
    settings.crop_right = 8;
    settings.crop_bottom = 4;
    // 160x120 cropped by 16 left, 8 right, 6 top, 4 bottom = 136x110; padded by 10 left,
    // 14 right, 4 top, 2 bottom = 160x116.
    VideoOutput out(settings, "mpeg4", 160, 116, {1, 25});
    out.ost.crop = 1;
    out.ost.crop_top = 6;
    out.ost.crop_left = 16;
    out.ost.pad = 1;
    out.ost.pad_top = 4;
    out.ost.pad_bottom = 2;
    out.ost.pad_left = 10;
    out.ost.pad_right = 14;
    FramePtr picture = MakePicture(160, 120);
    FillPattern(picture.get());
    // The first picture at time 0 becomes exactly one frame.
    EXPECT_EQ(out.Emit(picture.get(), 0), 1);
    EXPECT_EQ(out.ost.rescale, 0);  // the sizes fit: no scaler
    EXPECT_EQ(out.ost.scaler, nullptr);
    // work_picture holds the cropped and padded picture that the stream handed to the encoder.
    const AVFrame* result = out.ost.work_picture.get();
    ASSERT_NE(result, nullptr);
    // Bands: every row above and below, the columns left and right of the inner area.
    for (int x : {0, 80, 159}) {
        // The top band is rows 0 to 3 and the bottom band is rows 114 and 115 (116 - 2).
        EXPECT_EQ(At(result, 0, x, 0), 200);
        EXPECT_EQ(At(result, 0, x, 3), 200);
        EXPECT_EQ(At(result, 0, x, 114), 200);
        EXPECT_EQ(At(result, 0, x, 115), 200);
    }
    for (int y : {4, 50, 113}) {
        // The left band is columns 0 to 9; the right band starts at 160 - 14 = 146.
        EXPECT_EQ(At(result, 0, 0, y), 200);
        EXPECT_EQ(At(result, 0, 9, y), 200);
        EXPECT_EQ(At(result, 0, 146, y), 200);
        EXPECT_EQ(At(result, 0, 159, y), 200);
    }
    // Chroma (0, 0) lies in the top-left corner band, so it holds U = 50.
    EXPECT_EQ(At(result, 1, 0, 0), 50);
    // (79, 57) is the last chroma sample: 160/2 - 1 and 116/2 - 1, inside the bottom band.
    EXPECT_EQ(At(result, 2, 79, 57), 30);
    // Inside: the source from row 6, column 16 on.
    for (auto [x, y] : {std::pair{10, 4}, {11, 5}, {145, 113}, {60, 40}}) {
        // The inner area maps result (x, y) to source (x - 10 + 16, y - 4 + 6). For example, (10,
        // 4) reads source (16, 6).
        EXPECT_EQ(At(result, 0, x, y), At(picture.get(), 0, x - 10 + 16, y - 4 + 6))
            << x << "," << y;
    }
    // At chroma resolution every offset halves: pad left 5, pad top 2, crop left 8, crop top 3. So
    // U at (5, 2) comes from source U (8, 3).
    EXPECT_EQ(At(result, 1, 5, 2), At(picture.get(), 1, 5 - 5 + 8, 2 - 2 + 3));
    EXPECT_EQ(At(result, 2, 40, 30), At(picture.get(), 2, 40 - 5 + 8, 30 - 2 + 3));
    out.Finish();
}

TEST_F(VideoPathTest, ScalingFillsOnlyTheInnerAreaOfAPaddedPicture) {
    // The output is 96x80 with 8-row bands above and below, leaving a 96x64 inner area for the
    // scaled 160x120 source.
    VideoOutput out(settings, "mpeg4", 96, 80, {1, 25});
    out.ost.pad = 1;
    out.ost.pad_top = 8;
    out.ost.pad_bottom = 8;
    out.ost.pad_left = 0;
    out.ost.pad_right = 0;
    out.ost.rescale = 1;  // 160x120 into 96x64
    FramePtr picture = MakePicture(160, 120);
    // Whole planes are filled, row padding included, with uniform values: luma 235 and neutral
    // chroma over the 60 chroma rows of 4:2:0.
    memset(picture->data[0], 235, picture->linesize[0] * 120);
    memset(picture->data[1], 128, picture->linesize[1] * 60);
    memset(picture->data[2], 128, picture->linesize[2] * 60);
    EXPECT_EQ(out.Emit(picture.get(), 0), 1);
    const AVFrame* result = out.ost.work_picture.get();
    ASSERT_NE(result, nullptr);
    ASSERT_NE(out.ost.scaler, nullptr);
    // The scaler is built for the source's 120 rows, not for the output height.
    EXPECT_EQ(out.ost.scale_src_height, 120);
    // Rows 7 and 72 are the last top band row and the first bottom band row (80 - 8); nothing was
    // set, so they hold 16.
    EXPECT_EQ(At(result, 0, 50, 7), 16);  // default pad colour
    EXPECT_EQ(At(result, 0, 50, 72), 16);
    // The scaled area starts at row 8 and ends at row 71. A tolerance of 2 allows for scaler
    // rounding at the edges.
    EXPECT_NEAR(At(result, 0, 0, 8), 235, 2);
    EXPECT_NEAR(At(result, 0, 95, 71), 235, 2);
    out.Finish();
}

TEST_F(VideoPathTest, APictureOfAnotherSizeThanAnnouncedIsScaledNotOverread) {
    // The encoder is announced as 160x120 but fed an 80x60 picture: a quarter of the samples the
    // announced size would read.
    VideoOutput out(settings, "mpeg4", 160, 120, {1, 25});
    FramePtr small = MakePicture(80, 60);
    FillPattern(small.get());
    EXPECT_EQ(out.Emit(small.get(), 0), 1);
    // The mismatch turns rescale on by itself; the test never sets it.
    EXPECT_EQ(out.ost.rescale, 1);
    EXPECT_NE(out.ost.scaler, nullptr);
    out.Finish();
}

// 60 distinct pictures at 25 fps into a 15 fps output give 37 frames, as in the "25fps" sync case.
TEST_F(VideoPathTest, AviKeepsOneSlotPerFrameAndTheFirstPictureAtZero) {
    VideoOutput out(settings, "libxvid", 160, 120, {1, 15}, 2);
    FramePtr picture = MakePicture(160, 120);
    for (int k = 0; k < 60; ++k) {
        // The encoder may still hold a reference to the previous buffer, and
        // av_frame_make_writable gives the picture buffers of its own before it is overwritten.
        ASSERT_EQ(av_frame_make_writable(picture.get()), 0);
        FillPattern(picture.get());
        // Byte k of the first luma row is set, so each picture differs from the one before.
        picture->data[0][k] = 255;  // every picture differs
        out.Emit(picture.get(), k / 25.0);
    }
    out.Finish();
    ASSERT_EQ(out.ost.frames_out, 37);
    testmedia::FileFacts facts = testmedia::ReadFacts(out.path());
    ASSERT_EQ(facts.open_error, 0);
    const testmedia::StreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    AVFormatContext* reader = nullptr;
    ASSERT_EQ(avformat_open_input(&reader, out.path().c_str(), nullptr, nullptr), 0);
    avformat_find_stream_info(reader, nullptr);
    // One index slot per frame: 37 frames, and a duration of 37 ticks of 1/15 s.
    EXPECT_EQ(reader->streams[0]->nb_frames, 37);  // frames in the AVI header
    EXPECT_EQ(reader->streams[0]->duration, 37);
    avformat_close_input(&reader);
    // The first packet read back has time stamp 0 even with B-frames delaying output.
    EXPECT_EQ(video->first_pts, 0);
    EXPECT_EQ(video->decode_errors, 0);
}

TEST(PictureOpsTest, CropViewSharesTheSourceBuffers) {
    FramePtr picture = MakePicture(64, 48);
    FillPattern(picture.get());
    FramePtr view(av_frame_alloc());
    // The arguments are top 4, left 6, then width 40 and height 30, as the data pointer check
    // below shows. The view points into the source instead of copying it.
    ASSERT_EQ(engine::MakePictureView(picture.get(), 4, 6, 40, 30, view.get()), 0);
    EXPECT_EQ(view->width, 40);
    EXPECT_EQ(view->height, 30);
    EXPECT_EQ(view->data[0], picture->data[0] + 4 * picture->linesize[0] + 6);
    // Chroma offsets are halved: 6/2 = 3 columns and 4/2 = 2 rows.
    EXPECT_EQ(At(view.get(), 1, 0, 0), At(picture.get(), 1, 3, 2));
    // Outside the source, or through a chroma sample: refused.
    FramePtr refused(av_frame_alloc());
    // Left 30 plus width 40 reaches column 70, past the 64 columns of the source.
    EXPECT_LT(engine::MakePictureView(picture.get(), 0, 30, 40, 30, refused.get()), 0);
    // Top row 1 is odd, so it falls inside a 4:2:0 chroma row.
    EXPECT_LT(engine::MakePictureView(picture.get(), 1, 0, 40, 30, refused.get()), 0);
}

TEST_F(VideoPathTest, DeinterlacingRemovesTheCombAndSkipsFormatsItCannotFilter) {
    settings.do_deinterlace = 1;
    engine::InputStream ist;
    // The luma rows alternate between 40 on even rows and 200 on odd rows, a full-strength comb.
    FramePtr combed = MakePicture(32, 16);
    for (int y = 0; y < 16; ++y)
        memset(combed->data[0] + y * combed->linesize[0], (y & 1) ? 200 : 40, 32);
    memset(combed->data[1], 128, combed->linesize[1] * 8);
    memset(combed->data[2], 128, combed->linesize[2] * 8);
    AVFrame* picture = combed.get();
    AVFrame* privateBuffer = nullptr;
    // On success picture is redirected to a new frame in privateBuffer, which the caller frees;
    // the decoded frame itself is untouched.
    engine::PrepareDecodedPicture(settings, ist, picture, privateBuffer);
    ASSERT_NE(privateBuffer, nullptr);
    EXPECT_EQ(picture, privateBuffer);
    // Only rows 2 to 13 are checked, leaving out the two rows at each edge.
    for (int y = 2; y < 14; ++y) EXPECT_EQ(At(picture, 0, 10, y), 40) << y;
    EXPECT_EQ(At(combed.get(), 0, 10, 1), 200);  // the decoded picture is left alone
    av_frame_free(&privateBuffer);

    // RGB24 is a packed format the deinterlacer skips: no buffer is made and picture is unchanged.
    FramePtr rgb = MakePicture(32, 16, AV_PIX_FMT_RGB24);
    picture = rgb.get();
    engine::PrepareDecodedPicture(settings, ist, picture, privateBuffer);
    EXPECT_EQ(privateBuffer, nullptr);
    EXPECT_EQ(picture, rgb.get());
}

TEST_F(VideoPathTest, VstatsFileIsCreatedAtTheFirstEncodedFrameOrFailsTheRun) {
    testmedia::TempDir dir;
    engine::FilePtr file;
    const std::string name = dir.File("vstats_120000.log");
    // A fourth argument of 0 writes nothing and creates no file; 1200 creates it.
    EXPECT_EQ(engine::WriteVideoStats(nullptr, name, file, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(engine::WriteVideoStats(nullptr, name, file, 1200), 0);
    EXPECT_TRUE(std::filesystem::exists(name));
    // Closes the file, so the next call has to open its own.
    file.reset();

    // A path under a folder that does not exist makes the call return kFatal.
    EXPECT_EQ(engine::WriteVideoStats(nullptr, dir.File("missing-folder/vstats.log"), file, 1200),
              engine::kFatal);
}

// Sample (x, y) of `plane`, whatever its byte size.
int SampleAt(const AVFrame* f, int plane, int x, int y) {
    // Samples deeper than 8 bits are read as 16-bit values in host byte order.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    const uint8_t* row = f->data[plane] + y * f->linesize[plane];
    return desc->comp[0].depth > 8 ? reinterpret_cast<const uint16_t*>(row)[x] : row[x];
}

// Width and height of `plane` of `f`.
std::pair<int, int> PlaneSize(const AVFrame* f, int plane) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    // Only planes 1 and 2 of a format with three or more components are subsampled. So GRAY8's
    // single plane and the alpha plane of YUVA444P keep the full size.
    const bool chroma = desc->nb_components >= 3 && (plane == 1 || plane == 2);
    // AV_CEIL_RSHIFT rounds up: an 11x7 picture in 4:2:0 has 6x4 chroma planes.
    return {chroma ? AV_CEIL_RSHIFT(f->width, desc->log2_chroma_w) : f->width,
            chroma ? AV_CEIL_RSHIFT(f->height, desc->log2_chroma_h) : f->height};
}

// Every sample of every plane a value of its own position.
void FillPositions(AVFrame* f) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    const bool wide = desc->comp[0].depth > 8;
    for (int p = 0; p < av_pix_fmt_count_planes(static_cast<AVPixelFormat>(f->format)); ++p) {
        const auto [w, h] = PlaneSize(f, p);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The values are distinct by plane and position within the sample range. For
                // example, plane 1 at (2, 3) gives 61 + 51 + 10 = 122.
                const int value = (p * 61 + y * 17 + x * 5) % (wide ? 1024 : 256);
                uint8_t* row = f->data[p] + y * f->linesize[p];
                if (wide)
                    reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(value);
                else
                    row[x] = static_cast<uint8_t>(value);
            }
    }
}

bool SameSamples(const AVFrame* a, const AVFrame* b) {
    // Only visible samples are compared; row padding beyond each plane's width is ignored.
    if (a->width != b->width || a->height != b->height || a->format != b->format) return false;
    for (int p = 0; p < av_pix_fmt_count_planes(static_cast<AVPixelFormat>(a->format)); ++p) {
        const auto [w, h] = PlaneSize(a, p);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (SampleAt(a, p, x, y) != SampleAt(b, p, x, y)) return false;
    }
    return true;
}

FramePtr Turned(const AVFrame* source, int degrees) {
    FramePtr turned(av_frame_alloc());
    EXPECT_EQ(engine::TurnPicture(source, degrees, turned.get()), 0) << degrees;
    return turned;
}

TEST(PictureOpsTest, QuarterTurnsTurnEveryPlaneClockwise) {
    for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P10LE,
                                 AV_PIX_FMT_GRAY8, AV_PIX_FMT_YUVA444P}) {
        SCOPED_TRACE(av_get_pix_fmt_name(format));
        // These five formats can be turned in their own format without conversion.
        EXPECT_TRUE(engine::TurnsAsIs(format));
        // Odd sizes: the colour planes of 4:2:0 are rounded up and must turn with the rest.
        FramePtr source = MakePicture(11, 7, format);
        FillPositions(source.get());
        FramePtr quarter = Turned(source.get(), 90);
        FramePtr half = Turned(source.get(), 180);
        FramePtr threeQuarters = Turned(source.get(), 270);
        // A quarter turn swaps the sizes: 11x7 becomes 7x11.
        EXPECT_EQ(quarter->width, 7);
        EXPECT_EQ(quarter->height, 11);
        EXPECT_EQ(half->width, 11);
        EXPECT_EQ(threeQuarters->height, 11);
        for (int p = 0; p < av_pix_fmt_count_planes(format); ++p) {
            SCOPED_TRACE(p);
            const auto [w, h] = PlaneSize(source.get(), p);
            // A clockwise quarter turn: the top-left corner goes to the top-right, the
            // bottom-left one to the top-left; half a turn puts it at the bottom-right.
            EXPECT_EQ(SampleAt(quarter.get(), p, h - 1, 0), SampleAt(source.get(), p, 0, 0));
            EXPECT_EQ(SampleAt(quarter.get(), p, 0, 0), SampleAt(source.get(), p, 0, h - 1));
            EXPECT_EQ(SampleAt(half.get(), p, w - 1, h - 1), SampleAt(source.get(), p, 0, 0));
            // A three-quarter turn moves source (0, 0) to the bottom-left corner, (0, w - 1).
            EXPECT_EQ(SampleAt(threeQuarters.get(), p, 0, w - 1), SampleAt(source.get(), p, 0, 0));
        }
        // Turns add up: two quarters make a half, a quarter and three quarters the picture.
        EXPECT_TRUE(SameSamples(Turned(quarter.get(), 90).get(), half.get()));
        EXPECT_TRUE(SameSamples(Turned(quarter.get(), 270).get(), source.get()));
        EXPECT_TRUE(SameSamples(Turned(half.get(), 180).get(), source.get()));
    }
    // Formats whose colour planes would not turn into a format of their own, packed ones,
    // and angles that are no quarter turn are refused.
    for (AVPixelFormat format : {AV_PIX_FMT_YUV422P, AV_PIX_FMT_NV12, AV_PIX_FMT_RGB24})
        EXPECT_FALSE(engine::TurnsAsIs(format)) << av_get_pix_fmt_name(format);
    FramePtr source = MakePicture(8, 8);
    FramePtr refused(av_frame_alloc());
    // 45 degrees is not a quarter turn.
    EXPECT_LT(engine::TurnPicture(source.get(), 45, refused.get()), 0);
    FramePtr packed = MakePicture(8, 8, AV_PIX_FMT_RGB24);
    EXPECT_LT(engine::TurnPicture(packed.get(), 90, refused.get()), 0);
}

TEST_F(VideoPathTest, PicturesOfATurnedStreamAreTurnedBeforeTheOutputsSeeThem) {
    engine::InputStream ist;
    // The input stream is marked as turned by 90 degrees, so every decoded picture is turned
    // clockwise.
    ist.rotation = 90;
    // 4:2:2 cannot be turned as it is: it goes through 4:4:4 first.
    for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P}) {
        SCOPED_TRACE(av_get_pix_fmt_name(format));
        FramePtr decoded = MakePicture(32, 16, format);
        FillPositions(decoded.get());
        AVFrame* picture = decoded.get();
        AVFrame* privateBuffer = nullptr;
        engine::PrepareDecodedPicture(settings, ist, picture, privateBuffer);
        ASSERT_NE(privateBuffer, nullptr);
        EXPECT_EQ(picture, privateBuffer);
        // 32x16 comes out as 16x32.
        EXPECT_EQ(picture->width, 16);
        EXPECT_EQ(picture->height, 32);
        // Source top-left (0, 0) goes to result top-right (15, 0).
        EXPECT_EQ(At(picture, 0, 15, 0), At(decoded.get(), 0, 0, 0));
        // Source bottom-right (31, 15) goes to result (16 - 1 - 15, 31), the bottom-left corner.
        EXPECT_EQ(At(picture, 0, 0, 31), At(decoded.get(), 0, 31, 15));
        av_frame_free(&privateBuffer);
    }
}

}  // namespace

namespace {

// An output whose encoder hands back each frame it was given ("wrapped_avframe"), written
// by the raw muxer into memory: the frames the video step handed the encoder, field by field.
class HandedFrames {
public:
    // `settings`: the run's settings the video path reads; they must outlive the output.
    explicit HandedFrames(const engine::EngineSettings& settings) : settings_(settings) {
        // The rawvideo muxer writes each packet's bytes as they are, and with wrapped_avframe a
        // packet holds an AVFrame.
        EXPECT_GE(avformat_alloc_output_context2(&container_, nullptr, "rawvideo", nullptr), 0);
        const AVCodec* codec = avcodec_find_encoder_by_name("wrapped_avframe");
        EXPECT_NE(codec, nullptr);
        encoder_ = avcodec_alloc_context3(codec);
        encoder_->width = 32;
        encoder_->height = 32;
        encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder_->time_base = {1, 25};
        EXPECT_EQ(avcodec_open2(encoder_, codec, nullptr), 0);
        AVStream* stream = avformat_new_stream(container_, nullptr);
        avcodec_parameters_from_context(stream->codecpar, encoder_);
        stream->time_base = encoder_->time_base;
        // The I/O buffer comes from av_malloc so it can be released with av_freep in the
        // destructor.
        constexpr int kBufferSize = 4096;
        container_->pb = avio_alloc_context(static_cast<unsigned char*>(av_malloc(kBufferSize)),
                                            kBufferSize, 1, &bytes_, nullptr, &Append, nullptr);
        // Marks pb as the caller's, so the destructor frees the buffer and the context itself.
        container_->flags |= AVFMT_FLAG_CUSTOM_IO;
        EXPECT_EQ(avformat_write_header(container_, nullptr), 0);
        ost.stream = stream;
        ost.encoder = encoder_;
        ost.sync_source = &ist;
    }
    ~HandedFrames() {
        // avio_context_free does not free the buffer, so the buffer is released first.
        if (container_->pb != nullptr) av_freep(&container_->pb->buffer);
        avio_context_free(&container_->pb);
        avcodec_free_context(&encoder_);
        avformat_free_context(container_);
    }

    // The frame the encoder was handed for `picture` (its scalar fields only).
    AVFrame Emit(const AVFrame* picture) {
        bytes_.clear();
        // Each picture is placed one 40000 µs tick after the frames emitted so far, matching the
        // encoder's 1/25 time base.
        ist.current_pts = static_cast<int64_t>(ost.frames_out) * 40000;
        int size = -1;
        ost.emit = engine::EmitSettingsOf(settings_);  // as the stream's set-up copies them
        EXPECT_EQ(engine::EmitVideoFrame(container_, ost, ist, picture, &size), 0);
        // Flushes so the packet bytes reach Append before they are checked.
        avio_flush(container_->pb);
        AVFrame handed{};
        // Exactly one AVFrame's worth of bytes means the step handed the encoder exactly one
        // frame.
        EXPECT_EQ(bytes_.size(), sizeof(AVFrame));
        if (bytes_.size() == sizeof(AVFrame)) std::memcpy(&handed, bytes_.data(), sizeof handed);
        return handed;
    }

    AVCodecContext* encoder() const { return encoder_; }

    engine::InputStream ist;
    engine::OutputStream ost;

private:
    // The write callback accepts everything by returning size.
    static int Append(void* opaque, uint8_t* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(opaque);
        bytes->insert(bytes->end(), data, data + size);
        return size;
    }

    const engine::EngineSettings& settings_;
    // Holds the muxer output since the last Emit cleared it.
    std::vector<uint8_t> bytes_;
    AVFormatContext* container_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
};

// Quality, picture type, interlacing and field order of the frame handed to the encoder, by
// the settings that decide them.
TEST_F(VideoPathTest, TheEncoderIsHandedTheQualityTypeAndFieldsTheSettingsCallFor) {
    struct Case {
        const char* name;
        bool sameQuality;
        int meThreshold;
        int interlacedFlags;  // "flags" of the video defaults
        int top;              // -top
        int pictureInterlaced, pictureTopFirst;
        // Expected.
        int quality;
        AVPictureType type;
        int interlaced, topFirst;
    };
    // FF_QP2LAMBDA turns a quantiser into lambda units: the source is at quantiser 6 and the
    // output at 3.
    constexpr int kSourceQuality = 6 * FF_QP2LAMBDA;
    constexpr int kOutputQuality = 3 * FF_QP2LAMBDA;
    const Case cases[] = {
        {"defaults", false, 0, 0, -1, 1, 1, kOutputQuality, AV_PICTURE_TYPE_NONE, 1, 1},
        {"-sameq", true, 0, 0, -1, 0, 0, kSourceQuality, AV_PICTURE_TYPE_NONE, 0, 0},
        {"-me_threshold", false, 1, 0, -1, 0, 0, kOutputQuality, AV_PICTURE_TYPE_B, 0, 0},
        {"ildct, field order of the picture", false, 0, AV_CODEC_FLAG_INTERLACED_DCT, -1, 1, 1,
         kOutputQuality, AV_PICTURE_TYPE_NONE, 1, 1},
        {"ilme, -top 0", false, 0, AV_CODEC_FLAG_INTERLACED_ME, 0, 1, 1, kOutputQuality,
         AV_PICTURE_TYPE_NONE, 1, 0},
        {"ildct, -top 1", false, 0, AV_CODEC_FLAG_INTERLACED_DCT, 1, 1, 0, kOutputQuality,
         AV_PICTURE_TYPE_NONE, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings are reset for each case, so one case's options never leak into the next.
        settings = engine::EngineSettings{};
        settings.same_quality = c.sameQuality ? 1 : 0;
        settings.me_threshold = c.meThreshold;
        settings.top_field_first = c.top;

        HandedFrames out(settings);
        // What the stream's set-up notes from the video defaults' "flags".
        out.ost.interlaced_coding =
            (c.interlacedFlags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) != 0;
        out.encoder()->global_quality = kOutputQuality;
        out.ist.quality = kSourceQuality;
        FramePtr picture = MakePicture(32, 32);
        FillPattern(picture.get());
        // The picture's own quality is one more than the stream's. So "-sameq" expecting
        // kSourceQuality shows the value comes from ist.quality.
        picture->quality = kSourceQuality + 1;
        // By default the handed type is NONE, leaving the choice to the encoder; with me_threshold
        // the picture's B type is kept.
        picture->pict_type = AV_PICTURE_TYPE_B;
        picture->interlaced_frame = c.pictureInterlaced;
        // A -top of -1 keeps the picture's field order; 0 or 1 overrides it, as the last two cases
        // show.
        picture->top_field_first = c.pictureTopFirst;
        const AVFrame handed = out.Emit(picture.get());
        EXPECT_EQ(handed.quality, c.quality);
        EXPECT_EQ(handed.pict_type, c.type);
        EXPECT_EQ(handed.interlaced_frame, c.interlaced);
        EXPECT_EQ(handed.top_field_first, c.topFirst);
    }
}

}  // namespace
