// The stream records of a transcode: what the loop and the video, audio and packet stages
// (video.h, audio.h, packets.h) know of each input file, input stream and output stream.
//
// Built at the start of every Transcode call (stream_setup.h) into the run's `streams` and
// released with the run; each record owns the library objects it makes (scaler, resampler,
// FIFO, pictures, pass log, filter chain). The codec contexts they point to belong to the
// run's files. Used on the thread of the transcoding loop, but for what the writing of a
// stream keeps (WriterState), which goes with the stream's write role: the writer thread holds
// it for the video streams while the stages overlap (overlap.h).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <vector>

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/run_report.h"
#include "ffmpeg/thread_annotations.h"

namespace engine {

class StageWriter;

// The right to write one output stream: to encode its pictures, write its packets and keep
// what that keeps (WriterState). One thread holds it at a time: while the stages overlap
// (overlap.h), the writer thread for a video stream and the loop's thread for every other
// stream; at any other time the loop's thread. Code takes it with a WritingClaim, or requires
// it of its caller (REELSMITH_REQUIRES(ost.write_role)); the clang build does not build a touch
// of a stream's WriterState without it, and builds with assertions check each claim's thread.
class REELSMITH_CAPABILITY("stream writing") StreamWriteRole {};

// What the writing of an output stream keeps; only the holder of its StreamWriteRole reaches it.
struct WriterState {
    int frames_encoded = 0;  // frames handed to the encoder, or packets copied (the progress count)
    // Presentation time of the last packet written, in the stream time base; the main loop's
    // output time (of a sound stream) and the progress report read it (the libraries no longer
    // keep one).
    int64_t last_written_pts = 0;
    int64_t packets_written = 0;  // packets the container took for this stream

    // Video. Times (encoder ticks) of the frames handed to an encoder that keeps no timestamps
    // of its own, oldest first: each packet takes the oldest, and what is left at the end gets
    // an empty packet, so that a container that counts frames keeps one slot per frame.
    std::deque<int64_t> pending_frame_times;
    int64_t last_frame_pts = AV_NOPTS_VALUE;  // time of the last frame handed to the encoder
    // A reference to the last picture handed to an encoder that keeps no timestamps, for the
    // drain to release the pictures it holds back.
    FramePtr last_picture;
};

// One opened input container.
struct InputFile {
    int at_eof = 0;        // end of data reached; never cleared within the run
    int first_stream = 0;  // index of its first stream in the InputStream table
    int stream_count = 0;  // streams it had when the run started
};

// One stream of an input file.
struct InputStream {
    int owner_file = 0;
    int stream_no = 0;
    AVStream* stream = nullptr;
    AVCodecContext* decoder = nullptr;  // owned by the run's InputFiles[owner_file]
    int ignored = 1;            // no output stream takes it: its packets are read and thrown away
    int needs_decoding = 0;     // some output stream re-encodes it
    int64_t wall_start_us = 0;  // with -re: wall clock when the table was built
    int64_t expected_pts = AV_NOPTS_VALUE;  // µs, predicted time of the next decoded data
    int64_t current_pts = 0;                // µs, time of the data being processed
    int at_start = 1;                       // cleared by the audio sync correction
    int quality = 0;                        // quality of the last decoded picture (-sameq)
    int rotation = 0;  // degrees a player turns the pictures clockwise: 0, 90, 180 or 270
    bool left_channel_only = false;  // its file's sound is taken as the left channel alone
    // Brings pictures of a format that cannot be turned as it is to one that can.
    ScalerPtr turn_converter;
    // The frame the decoder fills; the outputs borrow it while it is served.
    FramePtr decoded;
};

// What the video path takes from the run's settings, copied when the stream is set up
// (EmitSettingsOf, video.h): a picture's way to the encoder reads no settings of the run.
struct VideoEmitSettings {
    int64_t start_time = 0;      // µs: the -ss the inputs did not use up
    int sync_method = -1;        // -vsync
    int max_frames = INT32_MAX;  // -vframes
    int crop_right = 0, crop_bottom = 0;
    int padcolor[3] = {16, 128, 128};  // Y, U, V
    int top_field_first = -1;          // -top, -1 automatic
    bool same_quality = false;         // -sameq: the source picture's quality goes on
    bool keep_picture_type = false;    // -me_threshold: the source's picture types go on
};

// One stream of an output file.
struct OutputStream {
    int owner_file = 0;
    int stream_no = 0;  // stream number of every packet written for it
    int source = -1;    // index of the InputStream that feeds it
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;     // owned by the run's OutputFiles[owner_file]
    AVFormatContext* container = nullptr;  // the output file it is written to, owned likewise
    int needs_encoding = 0;                // 0: packets are copied unchanged
    int frames_out = 0;                    // video frames emitted, or packets copied
    // Video frames emitted from pictures the decoder did not flag as damaged (concealed).
    int64_t intact_frames_out = 0;
    InputStream* sync_source = nullptr;  // input stream whose current_pts drives the timing
    int64_t next_out_pts = 0;  // video: encoder tick of the next frame; audio: next sample
    StreamWriteRole write_role;
    WriterState writing REELSMITH_GUARDED_BY(write_role);

    // Video.
    int rescale = 0;        // output size or pixel format differs from the cropped, padded input
    FramePtr work_picture;  // encoder format, full output size
    ScalerPtr scaler;
    int scale_src_height = 0;
    int crop = 0, crop_top = 0, crop_left = 0;
    int pad = 0, pad_top = 0, pad_bottom = 0, pad_left = 0, pad_right = 0;

    // Audio.
    int resample_audio = 0;
    ResamplerPtr resampler;  // rate, channel and sample-format conversion
    int convert_pair = -6;
    AudioFifoPtr sample_fifo;  // samples waiting to make up a whole encoder frame
    // Samples the resampler converted, before they enter the FIFO; grows as needed.
    std::vector<uint8_t> converted_samples;
    // Every encoded subtitle of the stream goes through this buffer.
    std::vector<uint8_t> subtitle_buffer;

    FilePtr pass_log;  // pass-1 log file
    std::vector<BitstreamFilterPtr>
        bitstream_filters;  // chain built from the stream's filter names

    // What the stream takes from the run's settings when it is set up, for the stages that
    // write it (also on the writer thread of overlapped stages).
    int scaler_flags = SWS_BICUBIC;  // the scaler's method (the generic option "sws_flags")
    bool interlaced_coding = false;  // the encoder codes fields: the picture says which is first
    bool exit_on_error = false;      // -xerror: a packet the stream cannot write ends the run
    VideoEmitSettings emit;          // the video path's settings

    // The run's report, where the stream's failures are told and its stop is read (set at
    // set-up; null when a test drives a stage without a run).
    RunReport* report = nullptr;

    // The writer of the run's overlapped stages (overlap.h), while they run; else null.
    StageWriter* overlap = nullptr;
};

// The writer of a run's overlapped stages as the video and packet stages see it (overlap.h
// holds the writer itself and the rules of who touches what). Each hand-over returns 0, or
// kFatal once the writer has failed.
class StageWriter {
public:
    // True on the writer's own thread: what is made there is written at once.
    virtual bool OnWriterThread() const = 0;
    // True on the thread that holds the write role of `ost` (one of the writer's streams).
    virtual bool WritesHere(const OutputStream& ost) const = 0;
    // `count` frames of `picture` (taken over, its properties set) from encoder tick
    // `firstPts` on.
    virtual int QueueVideoFrames(AVFormatContext* output, OutputStream& ost, AVFrame* picture,
                                 int64_t firstPts, int64_t count) = 0;
    // Takes the packet's data; counts it for `ost` as written (last_written_pts, packets).
    virtual int QueuePacket(AVFormatContext* output, AVPacket* packet, OutputStream& ost)
        REELSMITH_REQUIRES(ost.write_role) = 0;
    // The drain of the stream's video encoder.
    virtual int QueueVideoDrain(AVFormatContext* output, OutputStream& ost) = 0;

protected:
    ~StageWriter() = default;
};

// Holds the write role of a stream for its scope. The thread must be the one that writes the
// stream now (see StreamWriteRole): the loop's thread while no stages overlap or once they have
// ended, the writer thread for a video stream while they run.
class REELSMITH_SCOPED_CAPABILITY WritingClaim {
public:
    explicit WritingClaim(const OutputStream& ost) REELSMITH_ACQUIRE(ost.write_role) {
        assert(ost.overlap == nullptr || ost.overlap->WritesHere(ost));
    }
    ~WritingClaim() REELSMITH_RELEASE() {}
    WritingClaim(const WritingClaim&) = delete;
    WritingClaim& operator=(const WritingClaim&) = delete;
};

// The records of one transcode; every library object in them is released with them, on
// every way out, a failed run included. The codec contexts they point to belong to the run.
struct RunTables {
    std::vector<InputFile> files;
    std::vector<InputStream> inputs;  // not resized once built: output streams point into it
    std::vector<OutputStream> outputs;
};

}  // namespace engine
