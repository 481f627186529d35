// The overlapped stages of one conversion: while the transcoding loop's thread reads, decodes
// and prepares pictures (crop, scale, pad, the frame-rate rule) and handles the sound, a second
// thread, the writer, encodes the video and writes every packet. The loop hands its work to the
// writer through one bounded queue in the order the loop makes it (pictures to encode, packets
// to write, progress reports, the video encoder's drain), and the writer does each item in that
// order, so the output is the same, byte for byte, as when the loop does it all itself.
//
// Who touches what while a StageOverlap is running:
//  - the writer thread: the video encoders, the write role of the video streams with what
//    their writing keeps (WriterState, streams.h: frame times, last picture, frames encoded,
//    time and count of the packets written), the output container and its I/O, and the
//    progress reports, made when it reaches them in the queue from what it has written by then;
//  - the loop's thread: everything else, the write role of the other streams (the sound)
//    included. It counts their written time and packets when it queues their packets, since its
//    own decisions (-t, the choice of the next input) read them right after a write.
// The clang build checks that WriterState is touched only under its stream's write role, and
// builds with assertions that each claim of it is made on the thread named here.
// A decision that depends on the file itself (-fs: the bytes written) first waits until the
// writer has done everything queued. A failure on either side ends the other: after its first
// failure the writer does nothing more and every later hand-over fails; when the loop fails,
// the writer still does what was queued before (as the loop would have done it), then ends.
//
// It runs when the run's outputs are one file of re-encoded audio and video streams without
// bitstream filters, two-pass logs or -vstats, unless the option string says "-threads 1".
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/streams.h"
#include "ffmpeg/thread_annotations.h"

namespace engine {

class StageOverlap final : public StageWriter {
public:
    // Starts the writer for the run's output streams and sets their `overlap`, or returns null
    // when the run does not overlap (see above). Called on the loop's thread after the headers
    // were written.
    static std::unique_ptr<StageOverlap> Start(EngineRun& run);
    // Finish, when it was not called.
    ~StageOverlap();
    StageOverlap(const StageOverlap&) = delete;
    StageOverlap& operator=(const StageOverlap&) = delete;

    // The hand-overs of StageWriter (streams.h); each may wait while the queue is full.
    bool OnWriterThread() const override { return std::this_thread::get_id() == writerId_; }
    bool WritesHere(const OutputStream& ost) const override;
    // The loop hands over a video stream's pictures and drain without its write role.
    int QueueVideoFrames(AVFormatContext* output, OutputStream& ost, AVFrame* picture,
                         int64_t firstPts, int64_t count) override;
    int QueuePacket(AVFormatContext* output, AVPacket* packet, OutputStream& ost)
        REELSMITH_REQUIRES(ost.write_role) override;
    int QueueVideoDrain(AVFormatContext* output, OutputStream& ost) override;
    int QueueProgress();
    // Waits until everything queued was written.
    int WaitUntilWritten();
    // Waits until everything queued was done, ends the writer and clears the streams'
    // `overlap`. Returns kOk, or kFatal when the writer failed. Later calls return the same.
    int Finish();

private:
    enum class Work { Frames, Packet, Drain, Progress };
    struct Item {
        Work work = Work::Progress;
        AVFormatContext* output = nullptr;
        OutputStream* ost = nullptr;
        FramePtr picture;
        PacketPtr packet;
        int64_t first_pts = 0;
        int64_t count = 0;
    };

    StageOverlap(RunReport& report, std::vector<OutputStream>& outputs);
    int Push(Item item) REELSMITH_EXCLUDES(mutex_);
    void WriterLoop() REELSMITH_EXCLUDES(mutex_);
    // Without the mutex: the writer does the item while the loop queues more.
    int Do(Item& item) REELSMITH_EXCLUDES(mutex_);

    // Constant after construction.
    RunReport& report_;  // the progress reports go there
    std::vector<OutputStream>& outputs_;
    std::thread writer_;
    std::thread::id writerId_;

    // State below is protected by mutex_.
    Mutex mutex_;
    std::condition_variable_any workReady_;  // an item was queued, or the end was asked
    std::condition_variable_any roomMade_;   // an item was taken, done, or the writer failed
    std::deque<Item> queue_ REELSMITH_GUARDED_BY(mutex_);
    size_t picturesQueued_ REELSMITH_GUARDED_BY(mutex_) = 0;  // Frames items in queue_
    bool busy_ REELSMITH_GUARDED_BY(mutex_) = false;          // the writer is doing an item
    bool failed_ REELSMITH_GUARDED_BY(mutex_) = false;        // the writer failed: it does no more
    // No more items come: the writer ends when the queue is empty.
    bool closing_ REELSMITH_GUARDED_BY(mutex_) = false;

    // The loop's thread only.
    bool finished_ = false;  // Finish has joined the writer
};

// The hooks of the stages: each does the overlapped form when the stream (or a stream of
// `outputs`) has a running StageOverlap, and the direct form otherwise.

// A progress report: queued behind the work before it, or made now. Returns kOk or kFatal.
int ReportProgress(RunReport& report, std::vector<OutputStream>& outputs);
// Waits until the writer has written everything queued (before reading the file's size).
int WaitForWrittenOutput(std::vector<OutputStream>& outputs);
// Ends the overlap, when there is one, at the end of the run; kOk or kFatal.
int FinishOverlap(std::vector<OutputStream>& outputs);

}  // namespace engine
