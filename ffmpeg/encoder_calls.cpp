#include "ffmpeg/encoder_calls.h"

#include <condition_variable>
#include <cstring>

#include "ffmpeg/thread_annotations.h"

namespace engine {
namespace {

// Whether opening an encoder of `codec` rewrites state its library shares with every other
// encoder of it in the process.
bool SharesLibraryState(const AVCodec* codec) {
    return codec != nullptr && codec->name != nullptr && std::strcmp(codec->name, "libxvid") == 0;
}

// Many coders at once, or one opener alone.
class EncoderGate {
public:
    void BeginOpening() REELSMITH_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        ++openersWaiting_;
        while (opening_ || coders_ > 0) changed_.wait(mutex_);
        --openersWaiting_;
        opening_ = true;
    }
    void EndOpening() REELSMITH_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        opening_ = false;
        changed_.notify_all();
    }
    void BeginCoding() REELSMITH_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        // Waiting openers go first: a run that codes without pause never shuts one out.
        while (opening_ || openersWaiting_ > 0) changed_.wait(mutex_);
        ++coders_;
    }
    void EndCoding() REELSMITH_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        if (--coders_ == 0) changed_.notify_all();
    }

private:
    Mutex mutex_;
    std::condition_variable_any changed_;
    int coders_ REELSMITH_GUARDED_BY(mutex_) = 0;
    int openersWaiting_ REELSMITH_GUARDED_BY(mutex_) = 0;
    bool opening_ REELSMITH_GUARDED_BY(mutex_) = false;
};

EncoderGate sharedLibraryGate;

// Holds the gate, when the encoder needs it, for one call.
class Coding {
public:
    explicit Coding(const AVCodecContext* encoder) : gated_(SharesLibraryState(encoder->codec)) {
        if (gated_) sharedLibraryGate.BeginCoding();
    }
    ~Coding() {
        if (gated_) sharedLibraryGate.EndCoding();
    }
    Coding(const Coding&) = delete;
    Coding& operator=(const Coding&) = delete;

private:
    const bool gated_;
};

}  // namespace

int OpenEncoder(AVCodecContext* encoder, const AVCodec* codec) {
    if (!SharesLibraryState(codec)) return avcodec_open2(encoder, codec, nullptr);
    sharedLibraryGate.BeginOpening();
    const int opened = avcodec_open2(encoder, codec, nullptr);
    sharedLibraryGate.EndOpening();
    return opened;
}

int SendToEncoder(AVCodecContext* encoder, const AVFrame* frame) {
    const Coding coding(encoder);
    return avcodec_send_frame(encoder, frame);
}

int ReceiveFromEncoder(AVCodecContext* encoder, AVPacket* packet) {
    const Coding coding(encoder);
    return avcodec_receive_packet(encoder, packet);
}

}  // namespace engine
