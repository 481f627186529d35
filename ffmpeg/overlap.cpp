#include "ffmpeg/overlap.h"

#include <system_error>
#include <utility>

#include "ffmpeg/engine_state.h"
#include "ffmpeg/packets.h"
#include "ffmpeg/video.h"

namespace engine {
namespace {

// The queue's bounds: a few pictures (each the size of one output picture), and items of any
// kind (sound packets and progress reports are small).
constexpr size_t kMaxQueuedPictures = 4;
constexpr size_t kMaxQueuedItems = 256;

// Whether the writer can take this run's output: one file of re-encoded sound and pictures,
// written as the encoders make them (no bitstream filter, no two-pass log, no -vstats).
bool RunCanOverlap(const EngineRun& run) {
    const EngineSettings& settings = run.settings;
    const std::vector<OutputStream>& outputs = run.streams.outputs;
    if (settings.thread_count_given && settings.thread_count == 1) return false;
    if (run.OutputFiles.size() != 1 || outputs.empty() || !settings.vstats_filename.empty())
        return false;
    for (const OutputStream& ost : outputs) {
        if (!ost.needs_encoding || ost.encoder == nullptr || ost.pass_log != nullptr ||
            !ost.bitstream_filters.empty())
            return false;
        if (ost.encoder->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)) return false;
        const AVMediaType kind = ost.encoder->codec_type;
        if (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO) return false;
    }
    return true;
}

// The overlap of a run is the writer of each of its output streams.
StageOverlap* OverlapOf(const std::vector<OutputStream>& outputs) {
    for (const OutputStream& ost : outputs)
        if (ost.overlap != nullptr) return static_cast<StageOverlap*>(ost.overlap);
    return nullptr;
}

}  // namespace

std::unique_ptr<StageOverlap> StageOverlap::Start(EngineRun& run) {
    std::vector<OutputStream>& outputs = run.streams.outputs;
    if (!RunCanOverlap(run)) return nullptr;
    std::unique_ptr<StageOverlap> overlap;
    try {
        overlap.reset(new StageOverlap(run.report, outputs));
    } catch (const std::system_error&) {
        return nullptr;  // no thread to be had: the loop does it all itself
    }
    for (OutputStream& ost : outputs) ost.overlap = overlap.get();
    run.report.stages_overlapped = true;
    return overlap;
}

StageOverlap::StageOverlap(RunReport& report, std::vector<OutputStream>& outputs)
    : report_(report), outputs_(outputs) {
    writer_ = std::thread([this] { WriterLoop(); });
    writerId_ = writer_.get_id();
}

StageOverlap::~StageOverlap() { Finish(); }

bool StageOverlap::WritesHere(const OutputStream& ost) const {
    const bool video = ost.encoder != nullptr && ost.encoder->codec_type == AVMEDIA_TYPE_VIDEO;
    return OnWriterThread() == video;
}

int StageOverlap::Push(Item item) {
    const MutexLock lock(mutex_);
    const bool picture = item.work == Work::Frames;
    while (!failed_ &&
           (queue_.size() >= kMaxQueuedItems || (picture && picturesQueued_ >= kMaxQueuedPictures)))
        roomMade_.wait(mutex_);
    if (failed_) return kFatal;
    queue_.push_back(std::move(item));
    if (picture) ++picturesQueued_;
    workReady_.notify_one();
    return kOk;
}

int StageOverlap::QueueVideoFrames(AVFormatContext* output, OutputStream& ost, AVFrame* picture,
                                   int64_t firstPts, int64_t count) {
    Item item;
    item.work = Work::Frames;
    item.output = output;
    item.ost = &ost;
    item.picture.reset(picture);
    item.first_pts = firstPts;
    item.count = count;
    return Push(std::move(item));
}

int StageOverlap::QueuePacket(AVFormatContext* output, AVPacket* packet, OutputStream& ost) {
    Item item;
    item.work = Work::Packet;
    item.output = output;
    item.ost = &ost;
    item.packet.reset(av_packet_alloc());
    if (item.packet == nullptr) return kFatal;
    av_packet_move_ref(item.packet.get(), packet);
    // Counted now, as a direct write counts it: the loop's decisions read these next.
    const AVPacket* queued = item.packet.get();
    const int64_t presented = queued->pts != AV_NOPTS_VALUE ? queued->pts : queued->dts;
    if (presented != AV_NOPTS_VALUE) ost.writing.last_written_pts = presented;
    ++ost.writing.packets_written;
    return Push(std::move(item));
}

int StageOverlap::QueueVideoDrain(AVFormatContext* output, OutputStream& ost) {
    Item item;
    item.work = Work::Drain;
    item.output = output;
    item.ost = &ost;
    return Push(std::move(item));
}

int StageOverlap::QueueProgress() { return Push(Item{}); }

int StageOverlap::WaitUntilWritten() {
    const MutexLock lock(mutex_);
    while (!failed_ && (!queue_.empty() || busy_)) roomMade_.wait(mutex_);
    return failed_ ? kFatal : kOk;
}

int StageOverlap::Finish() {
    if (!finished_) {
        {
            const MutexLock lock(mutex_);
            closing_ = true;
            workReady_.notify_one();
        }
        writer_.join();
        finished_ = true;
        for (OutputStream& ost : outputs_) ost.overlap = nullptr;
    }
    const MutexLock lock(mutex_);
    return failed_ ? kFatal : kOk;
}

void StageOverlap::WriterLoop() {
    mutex_.lock();
    for (;;) {
        while (queue_.empty() && !closing_) workReady_.wait(mutex_);
        if (queue_.empty()) break;  // closing, and everything was done
        Item item = std::move(queue_.front());
        queue_.pop_front();
        if (item.work == Work::Frames) --picturesQueued_;
        // After a failure the rest is thrown away: the loop is told at its next hand-over.
        if (failed_) {
            roomMade_.notify_all();
            continue;
        }
        busy_ = true;
        roomMade_.notify_all();
        mutex_.unlock();
        const int result = Do(item);
        item = Item{};  // the picture's reference goes back before the loop reuses its buffer
        mutex_.lock();
        busy_ = false;
        if (result < 0) failed_ = true;
        roomMade_.notify_all();
    }
    mutex_.unlock();
}

int StageOverlap::Do(Item& item) {
    switch (item.work) {
        case Work::Frames: {
            const WritingClaim claim(*item.ost);
            int frameSize = 0;
            return EncodeVideoFrames(item.output, *item.ost, item.picture.get(), item.first_pts,
                                     item.count, &frameSize);
        }
        case Work::Packet:
            // Counted by the loop when it queued it.
            return MuxPacket(item.ost->report, item.output, item.packet.get());
        case Work::Drain: {
            const WritingClaim claim(*item.ost);
            for (;;) {
                const int written = DrainVideoEncoder(item.output, *item.ost);
                if (written < 0) return kFatal;
                if (written == 0) return kOk;
            }
        }
        case Work::Progress:
            PostProgressEvent(report_, outputs_);
            return kOk;
    }
    return kFatal;
}

int ReportProgress(RunReport& report, std::vector<OutputStream>& outputs) {
    if (StageOverlap* overlap = OverlapOf(outputs)) return overlap->QueueProgress();
    PostProgressEvent(report, outputs);
    return kOk;
}

int WaitForWrittenOutput(std::vector<OutputStream>& outputs) {
    StageOverlap* overlap = OverlapOf(outputs);
    return overlap != nullptr ? overlap->WaitUntilWritten() : kOk;
}

int FinishOverlap(std::vector<OutputStream>& outputs) {
    StageOverlap* overlap = OverlapOf(outputs);
    return overlap != nullptr ? overlap->Finish() : kOk;
}

}  // namespace engine
