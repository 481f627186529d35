#include "ffmpeg/video.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/video_enc_params.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/decoding.h"
#include "ffmpeg/encoder_calls.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/packets.h"
#include "ffmpeg/picture_ops.h"
#include "ffmpeg/run_report.h"

namespace engine {

namespace {

// The old engine converted through a 32-bit int; values outside it are clamped instead of
// overflowing.
int64_t TruncateToInt32(double value) {
    if (!(value > INT32_MIN)) return INT32_MIN;
    if (!(value < INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// How many repeats of one picture go to the encoder between two looks at the stop request.
constexpr int64_t kRepeatsBetweenStopChecks = 25;

bool EncoderKeepsTimestamps(const AVCodecContext* encoder) {
    return encoder->codec && (encoder->codec->capabilities & AV_CODEC_CAP_DELAY);
}

// AVI keeps time by counting chunks: a frame that yields no packet still needs its slot.
bool ContainerCountsFrames(const AVFormatContext* output) {
    return output && output->oformat && strcmp(output->oformat->name, "avi") == 0;
}

int AllocateWorkPicture(OutputStream& ost) {
    if (ost.work_picture.get()) return 0;
    FramePtr picture(av_frame_alloc());
    if (!picture) return AVERROR(ENOMEM);
    picture->format = ost.encoder->pix_fmt;
    picture->width = ost.encoder->width;
    picture->height = ost.encoder->height;
    int ret = av_frame_get_buffer(picture.get(), 0);
    if (ret < 0) return ret;
    ost.work_picture = std::move(picture);
    return 0;
}

// Makes sure the scaler takes exactly this source: the decoder may deliver another size or
// format than the stream announced, and a scaler made for other dimensions would read past
// the picture.
int PrepareScaler(OutputStream& ost, int sourceWidth, int sourceHeight, int sourceFormat,
                  int targetWidth, int targetHeight) {
    int64_t width = -1, height = -1, format = -1, flags = -1;
    if (ost.scaler.get()) {
        av_opt_get_int(ost.scaler.get(), "srcw", 0, &width);
        av_opt_get_int(ost.scaler.get(), "srch", 0, &height);
        av_opt_get_int(ost.scaler.get(), "src_format", 0, &format);
        av_opt_get_int(ost.scaler.get(), "sws_flags", 0, &flags);
        if (width == sourceWidth && height == sourceHeight && format == sourceFormat) {
            ost.scale_src_height = sourceHeight;
            return 0;
        }
    }
    if (flags < 0) flags = ost.scaler_flags;
    ost.scaler.reset(sws_getCachedContext(ost.scaler.release(), sourceWidth, sourceHeight,
                                          static_cast<AVPixelFormat>(sourceFormat), targetWidth,
                                          targetHeight, ost.encoder->pix_fmt,
                                          static_cast<int>(flags), nullptr, nullptr, nullptr));
    if (!ost.scaler.get()) return AVERROR(EINVAL);
    ost.scale_src_height = sourceHeight;
    return 0;
}

// The time of the frame a packet belongs to. An encoder without its own timestamps (the XviD
// wrapper with packed B-frames) hands out its packets in display order but stamps them with
// the frame just sent; the n-th packet belongs to the n-th frame. With `onlyEmittedFrames`, a
// packet that comes out when every emitted frame has had its own is thrown away.
bool TakeFrameTime(const AVCodecContext* encoder, std::deque<int64_t>& pendingFrameTimes,
                   AVPacket& packet, bool onlyEmittedFrames) {
    if (!EncoderKeepsTimestamps(encoder) && !pendingFrameTimes.empty()) {
        packet.pts = packet.dts = pendingFrameTimes.front();
        pendingFrameTimes.pop_front();
        return true;
    }
    return !onlyEmittedFrames;
}

// Takes every packet the encoder has ready and writes it. `lastSize` gets the size of the
// last one written.
int WriteEncodedVideo(AVFormatContext* output, OutputStream& ost, int* lastSize,
                      bool onlyEmittedFrames = false) REELSMITH_REQUIRES(ost.write_role) {
    // The restamp runs within this call, while the write role is held.
    const AVCodecContext* encoder = ost.encoder;
    std::deque<int64_t>* pending = &ost.writing.pending_frame_times;
    const auto restamp = [encoder, pending, onlyEmittedFrames](AVPacket& packet) {
        return TakeFrameTime(encoder, *pending, packet, onlyEmittedFrames);
    };
    return ReceiveAndWritePackets(output, ost, restamp, false, lastSize) < 0 ? kFatal : 0;
}

// An encoder that holds pictures back and cannot be drained (the XviD wrapper keeps up to its
// B-frame count and has no way to give them up at the end) releases them when more pictures
// follow. It gets copies of the last picture until every emitted frame has had its packet;
// what the copies themselves become is thrown away, so they take no slot in the file.
int ReleaseHeldPictures(AVFormatContext* output, OutputStream& ost)
    REELSMITH_REQUIRES(ost.write_role) {
    AVCodecContext* encoder = ost.encoder;
    WriterState& writing = ost.writing;
    if (!writing.last_picture.get()) return 0;
    FramePtr last = std::move(writing.last_picture);
    // Each copy releases at least one held picture; a few more than the encoder may hold
    // bound the loop for an encoder that never gives them up.
    const size_t copies =
        writing.pending_frame_times.size() + std::max(encoder->max_b_frames, 0) + 2;
    for (size_t i = 0; i < copies && !writing.pending_frame_times.empty(); ++i) {
        FramePtr copy(av_frame_clone(last.get()));
        if (!copy) return kFatal;
        copy->pts = ++writing.last_frame_pts;
        if (SendToEncoder(encoder, copy.get()) < 0) return kFatal;
        if (WriteEncodedVideo(output, ost, nullptr, true) < 0) return kFatal;
    }
    return 0;
}

// Gives each frame the encoder swallowed without a packet an empty one (a frame the reader
// shows as a repeat of the one before), so the file lasts as long as the frames emitted.
int WriteEmptySlots(AVFormatContext* output, OutputStream& ost) REELSMITH_REQUIRES(ost.write_role) {
    WriterState& writing = ost.writing;
    std::deque<int64_t>& pending = writing.pending_frame_times;
    if (!ContainerCountsFrames(output)) {
        pending.clear();
        return 0;
    }
    PacketPtr packet(av_packet_alloc());
    if (!packet) return kFatal;
    while (!pending.empty()) {
        av_packet_unref(packet.get());
        packet->pts = packet->dts = pending.front();
        pending.pop_front();
        packet->stream_index = ost.stream_no;
        av_packet_rescale_ts(packet.get(), ost.encoder->time_base, ost.stream->time_base);
        if (WriteOutputPacket(output, packet.get(), ost) < 0) return kFatal;
    }
    return 0;
}

// The quality (in lambda units) of the quantiser the source coded this picture with, from the
// coding parameters the decoder exports; 0 when it exports none that tell. MPEG-1, -2 and -4
// decoders give each block's quantiser on the MPEG-2 scale (twice the MPEG-4 one); H.264
// decoders give QPs, taken back to a quantiser as the libraries' H.264 encoder maps a fixed
// quantiser q to a QP: 12 + 6 log2(q).
int SourceQuality(const AVFrame* picture) {
    const AVFrameSideData* data = av_frame_get_side_data(picture, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
    if (!data || data->size < sizeof(AVVideoEncParams)) return 0;
    const AVVideoEncParams* params = reinterpret_cast<const AVVideoEncParams*>(data->data);
    double qp = params->qp;
    if (params->nb_blocks > 0) {
        double sum = 0;
        for (unsigned i = 0; i < params->nb_blocks; ++i)
            sum += params->qp +
                   av_video_enc_params_block(const_cast<AVVideoEncParams*>(params), i)->delta_qp;
        qp = sum / params->nb_blocks;
    }
    double quantiser;
    switch (params->type) {
        case AV_VIDEO_ENC_PARAMS_MPEG2:
            quantiser = qp / 2;
            break;
        case AV_VIDEO_ENC_PARAMS_H264:
            quantiser = std::pow(2.0, (qp - 12) / 6);
            break;
        default:
            return 0;
    }
    if (!(quantiser > 0)) return 0;
    return static_cast<int>(std::lround(std::clamp(quantiser, 1.0, 31.0) * FF_QP2LAMBDA));
}

}  // namespace

bool PictureDamaged(const AVFrame* picture) {
    return (picture->flags & AV_FRAME_FLAG_CORRUPT) != 0 || picture->decode_error_flags != 0;
}

int DecodeVideo(InputStream& ist, const AVPacket* packet, AVFrame* picture) {
    AVCodecContext* decoder = ist.decoder;
    const int got = SendAndReceiveFrame(decoder, packet, picture);
    if (got <= 0) return got;
    ist.quality = picture->quality > 0 ? picture->quality : SourceQuality(picture);
    // One picture's duration: the frame rate when the decoder knows it, else its time base.
    if (ist.expected_pts != AV_NOPTS_VALUE) {
        if (decoder->framerate.num > 0 && decoder->framerate.den > 0)
            ist.expected_pts += static_cast<int64_t>(AV_TIME_BASE) * decoder->framerate.den /
                                decoder->framerate.num;
        else if (decoder->time_base.num != 0 && decoder->time_base.den != 0)
            ist.expected_pts += static_cast<int64_t>(AV_TIME_BASE) * decoder->time_base.num /
                                decoder->time_base.den;
    }
    return 1;
}

namespace {

// The picture with the rows of the deinterlacing filter, or null when it is not wanted or
// cannot be made (the picture is then used as decoded).
FramePtr Deinterlaced(const EngineSettings& settings, const AVFrame* picture) {
    if (!settings.do_deinterlace || !IsPlanarYuv8(picture->format)) return nullptr;
    FramePtr deinterlaced(av_frame_alloc());
    if (!deinterlaced) return nullptr;
    deinterlaced->format = picture->format;
    deinterlaced->width = picture->width;
    deinterlaced->height = picture->height;
    if (av_frame_get_buffer(deinterlaced.get(), 0) < 0) return nullptr;
    if (DeinterlacePicture(picture, deinterlaced.get()) < 0) return nullptr;
    av_frame_copy_props(deinterlaced.get(), picture);
    return deinterlaced;
}

// The picture turned as players show it; a format that cannot be turned as it is goes to
// 4:4:4 first. Null when the stream is not turned or memory runs out.
FramePtr Turned(InputStream& ist, const AVFrame* picture) {
    if (ist.rotation == 0) return nullptr;
    FramePtr converted;
    if (!TurnsAsIs(picture->format)) {
        ist.turn_converter.reset(sws_getCachedContext(
            ist.turn_converter.release(), picture->width, picture->height,
            static_cast<AVPixelFormat>(picture->format), picture->width, picture->height,
            AV_PIX_FMT_YUV444P, SWS_POINT, nullptr, nullptr, nullptr));
        converted.reset(av_frame_alloc());
        if (!ist.turn_converter.get() || !converted) return nullptr;
        converted->format = AV_PIX_FMT_YUV444P;
        converted->width = picture->width;
        converted->height = picture->height;
        if (av_frame_get_buffer(converted.get(), 0) < 0 ||
            sws_scale(ist.turn_converter.get(), picture->data, picture->linesize, 0,
                      picture->height, converted->data, converted->linesize) <= 0 ||
            av_frame_copy_props(converted.get(), picture) < 0)
            return nullptr;
        picture = converted.get();
    }
    FramePtr turned(av_frame_alloc());
    if (!turned || TurnPicture(picture, ist.rotation, turned.get()) < 0) return nullptr;
    return turned;
}

}  // namespace

void PrepareDecodedPicture(const EngineSettings& settings, InputStream& ist, AVFrame*& picture,
                           AVFrame*& privateBuffer) {
    privateBuffer = nullptr;
    FramePtr prepared = Deinterlaced(settings, picture);
    if (prepared) picture = prepared.get();
    if (FramePtr turned = Turned(ist, picture)) {
        prepared = std::move(turned);
        picture = prepared.get();
    }
    privateBuffer = prepared.release();
}

VideoEmitSettings EmitSettingsOf(const EngineSettings& settings) {
    VideoEmitSettings emit;
    emit.start_time = settings.start_time;
    emit.sync_method = settings.video_sync_method;
    emit.max_frames = settings.max_video_frames;
    emit.crop_right = settings.crop_right;
    emit.crop_bottom = settings.crop_bottom;
    for (int i = 0; i < 3; ++i) emit.padcolor[i] = settings.padcolor[i];
    emit.top_field_first = settings.top_field_first;
    emit.same_quality = settings.same_quality != 0;
    emit.keep_picture_type = settings.me_threshold != 0;
    return emit;
}

int EmitVideoFrame(AVFormatContext* output, OutputStream& ost, InputStream& ist,
                   const AVFrame* picture, int* frameSize) {
    const VideoEmitSettings& settings = ost.emit;
    *frameSize = 0;
    AVCodecContext* encoder = ost.encoder;
    const double tickSeconds = av_q2d(encoder->time_base);
    const InputStream& syncSource = ost.sync_source ? *ost.sync_source : ist;
    const double inputSeconds = (syncSource.current_pts - settings.start_time) / 1000000.0;
    const int vsync = settings.sync_method;

    // How many frames this picture becomes: the output follows the input time, dropping the
    // picture when the output runs ahead and repeating it when the output lags behind.
    int64_t frameCount = 1;
    if (vsync > 0 || (vsync < 0 && tickSeconds > 0.001)) {
        const double lag = inputSeconds / tickSeconds - ost.next_out_pts;
        if (lag < -1.1)
            frameCount = 0;
        else if (vsync == 2)
            ost.next_out_pts = TruncateToInt32(inputSeconds / tickSeconds);
        else if (lag > 1.1)
            frameCount = TruncateToInt32(lag);
    } else {
        ost.next_out_pts = TruncateToInt32(inputSeconds / tickSeconds);
    }
    const int64_t framesLeft = static_cast<int64_t>(settings.max_frames) - ost.frames_out;
    if (framesLeft < frameCount) frameCount = framesLeft;
    if (frameCount <= 0) return 0;

    const int failed = ost.exit_on_error ? kFatal : 0;
    const int cropLeft = ost.crop ? ost.crop_left : 0;
    const int cropTop = ost.crop ? ost.crop_top : 0;
    const int sourceWidth = picture->width - cropLeft - (ost.crop ? settings.crop_right : 0);
    const int sourceHeight = picture->height - cropTop - (ost.crop ? settings.crop_bottom : 0);
    const int padLeft = ost.pad ? ost.pad_left : 0, padRight = ost.pad ? ost.pad_right : 0;
    const int padTop = ost.pad ? ost.pad_top : 0, padBottom = ost.pad ? ost.pad_bottom : 0;
    const int innerWidth = encoder->width - padLeft - padRight;
    const int innerHeight = encoder->height - padTop - padBottom;
    if (sourceWidth <= 0 || sourceHeight <= 0 || innerWidth <= 0 || innerHeight <= 0) return failed;

    // The source view: the decoded picture, or the part of it inside the crop bands.
    FramePtr cropView(av_frame_alloc());
    if (!cropView) return kFatal;
    const AVFrame* source = picture;
    if (cropLeft || cropTop || sourceWidth != picture->width || sourceHeight != picture->height) {
        if (MakePictureView(picture, cropTop, cropLeft, sourceWidth, sourceHeight, cropView.get()) <
            0)
            return failed;
        source = cropView.get();
    }

    // A picture that does not fit the inner area as it is goes through the scaler, also when
    // the decoder changed size or format after the stream was prepared.
    const bool scale = ost.rescale || sourceWidth != innerWidth || sourceHeight != innerHeight ||
                       picture->format != encoder->pix_fmt;
    const AVFrame* encoderPicture = source;
    if (scale || ost.pad) {
        // The last picture kept for the drain may be this one; it is taken again below. (While
        // the stages overlap it belongs to the writer, and the picture is copied instead.)
        if (ost.overlap == nullptr) {
            const WritingClaim claim(ost);
            ost.writing.last_picture.reset();
        }
        if (AllocateWorkPicture(ost) < 0) return kFatal;
        // The encoder may still hold the last picture written here.
        if (ost.work_picture.get()->buf[0] && av_frame_make_writable(ost.work_picture.get()) < 0)
            return kFatal;
        encoderPicture = ost.work_picture.get();
    }
    if (scale) {
        if (PrepareScaler(ost, sourceWidth, sourceHeight, picture->format, innerWidth,
                          innerHeight) < 0)
            return kFatal;
        ost.rescale = 1;
        FramePtr target(av_frame_alloc());
        if (!target) return kFatal;
        if (MakePictureView(ost.work_picture.get(), padTop, padLeft, innerWidth, innerHeight,
                            target.get()) < 0)
            return failed;
        sws_scale(ost.scaler.get(), source->data, source->linesize, 0, ost.scale_src_height,
                  target->data, target->linesize);
    }
    if (ost.pad) {
        if (PadPicture(ost.work_picture.get(), padTop, padBottom, padLeft, padRight,
                       settings.padcolor, scale ? nullptr : source) < 0)
            return failed;
    }

    // The picture as the encoder gets it, with this picture's properties.
    FramePtr shown(av_frame_alloc());
    if (!shown || av_frame_ref(shown.get(), encoderPicture) < 0) return kFatal;
    shown->interlaced_frame = picture->interlaced_frame;
    if (ost.interlaced_coding)
        shown->top_field_first =
            settings.top_field_first == -1 ? picture->top_field_first : settings.top_field_first;
    shown->quality = settings.same_quality ? ist.quality : encoder->global_quality;
    shown->pict_type = settings.keep_picture_type ? picture->pict_type : AV_PICTURE_TYPE_NONE;
    shown->key_frame = 0;

    // A picture the output repeats many times (it lags far behind the input's time) goes to the
    // encoder a few repeats at a time, and a stop or a signal between them ends the repeating:
    // no run writes on after Stop.
    const bool intact = !PictureDamaged(picture);
    for (int64_t done = 0; done < frameCount;) {
        if (done > 0 && ost.report != nullptr && ost.report->StopAsked()) break;
        const int64_t count = std::min(frameCount - done, kRepeatsBetweenStopChecks);
        const int64_t firstPts = ost.next_out_pts;
        ost.next_out_pts += count;
        ost.frames_out += static_cast<int>(count);
        if (intact) ost.intact_frames_out += count;
        done += count;
        int result = 0;
        if (ost.overlap != nullptr) {
            // The writer takes a picture of its own for each hand-over.
            FramePtr handed(done < frameCount ? av_frame_clone(shown.get()) : shown.release());
            if (!handed) return kFatal;
            result = ost.overlap->QueueVideoFrames(output, ost, handed.release(), firstPts, count);
        } else {
            const WritingClaim claim(ost);
            result = EncodeVideoFrames(output, ost, shown.get(), firstPts, count, frameSize);
        }
        if (result < 0) return result;
    }
    return 0;
}

int EncodeVideoFrames(AVFormatContext* output, OutputStream& ost, const AVFrame* picture,
                      int64_t firstPts, int64_t count, int* frameSize) {
    AVCodecContext* encoder = ost.encoder;
    WriterState& writing = ost.writing;
    for (int64_t i = 0; i < count; ++i) {
        FramePtr frame(av_frame_alloc());
        if (!frame || av_frame_ref(frame.get(), picture) < 0) return kFatal;
        // Encoders and containers want rising times; -vsync 0 may map two pictures onto
        // one tick.
        int64_t pts = firstPts + i;
        if (writing.last_frame_pts != AV_NOPTS_VALUE && pts <= writing.last_frame_pts)
            pts = writing.last_frame_pts + 1;
        frame->pts = pts;
        writing.last_frame_pts = pts;
        if (!EncoderKeepsTimestamps(encoder)) writing.pending_frame_times.push_back(pts);
        if (SendToEncoder(encoder, frame.get()) < 0) return kFatal;
        ++writing.frames_encoded;
        if (WriteEncodedVideo(output, ost, frameSize) < 0) return kFatal;
        if (!EncoderKeepsTimestamps(encoder)) {
            writing.last_picture = std::move(frame);
        }
    }
    return 0;
}

int WriteVideoStats(RunReport* report, const std::string& fileName, FilePtr& file, int frameSize) {
    if (fileName.empty() || frameSize == 0) return 0;
    if (!file) {
        file.reset(fopen(fileName.c_str(), "w"));
        if (!file) {
            ReportRunError(report, "fopen: %s", std::strerror(errno));
            return kFatal;
        }
    }
    return 0;
}

int DrainVideoEncoder(AVFormatContext* output, OutputStream& ost) {
    AVCodecContext* encoder = ost.encoder;
    if (ReleaseHeldPictures(output, ost) < 0) return kFatal;
    int ret = SendToEncoder(encoder, nullptr);
    if (ret < 0 && ret != AVERROR_EOF) return kFatal;
    int size = 0;
    std::deque<int64_t>* pending = &ost.writing.pending_frame_times;
    const auto restamp = [encoder, pending](AVPacket& packet) {
        return TakeFrameTime(encoder, *pending, packet, false);
    };
    const int written = ReceiveAndWritePackets(output, ost, restamp, true, &size);
    if (written < 0) return kFatal;
    if (written == 0) return WriteEmptySlots(output, ost);
    return size > 0 ? size : 1;
}

}  // namespace engine
