// Owning pointers for the libraries' objects that the engine makes: each frees with the
// library's own function, on every way out. The run object (engine_state.h) and the stream
// records (streams.h) hold what a run makes through these.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <memory>

namespace engine {

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
// Also frees the two-pass statistics the engine hands an encoder (stats_in), which the codec
// library leaves to whoever set them.
struct CodecContextFree {
    void operator()(AVCodecContext* context) const {
        av_freep(&context->stats_in);
        avcodec_free_context(&context);
    }
};
struct DictionaryFree {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
// An opened input container (avformat_open_input): closes its file too.
struct InputContainerClose {
    void operator()(AVFormatContext* container) const { avformat_close_input(&container); }
};
// An output container (avformat_alloc_output_context2): closes the file it writes, when the
// format has one and it was opened, then frees the streams with the context.
struct OutputContainerClose {
    void operator()(AVFormatContext* container) const {
        if (container->oformat != nullptr && !(container->oformat->flags & AVFMT_NOFILE) &&
            container->pb != nullptr) {
            avio_closep(&container->pb);
        }
        avformat_free_context(container);
    }
};
// A container context that was never opened (avformat_alloc_context).
struct FormatContextFree {
    void operator()(AVFormatContext* container) const { avformat_free_context(container); }
};
struct ScalerFree {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
struct ResamplerFree {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
struct AudioFifoFree {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct BitstreamFilterFree {
    void operator()(AVBSFContext* filter) const { av_bsf_free(&filter); }
};
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryFree>;
using InputContainerPtr = std::unique_ptr<AVFormatContext, InputContainerClose>;
using OutputContainerPtr = std::unique_ptr<AVFormatContext, OutputContainerClose>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextFree>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using BitstreamFilterPtr = std::unique_ptr<AVBSFContext, BitstreamFilterFree>;
using FilePtr = std::unique_ptr<FILE, FileClose>;

}  // namespace engine
