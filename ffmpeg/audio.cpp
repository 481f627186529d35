/*
 * Carries decoded sound from an input stream to the output's audio encoder. DecodeAudio decodes
 * and may keep only the first channel, and ApplyVolume scales the samples. EmitAudio checks the
 * sound values and corrects drift against the input clock. It then resamples or copies the samples
 * into a per-stream FIFO and cuts encoder-sized frames out of it. DrainAudioEncoder flushes what
 * is left at the end. OutputStream holds the state these calls share: the resampler, the FIFO, the
 * reused conversion buffer, and next_out_pts, the output position counted in samples.
 */
#include "ffmpeg/audio.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/decoding.h"
#include "ffmpeg/encoder_calls.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/packets.h"
#include "ffmpeg/run_report.h"

namespace engine {

namespace {

// Most silence one call inserts to catch up with the input time: 131072 bytes of 16-bit
// samples, counted in samples so the limit means the same time whatever the sample format.
constexpr int kMaxInsertedSamples = 65536;
// Below this many samples of drift nothing is corrected.
constexpr double kDriftToleranceSamples = 50;

// Holds a double to the int32 range, then truncates toward zero: 1e10 gives INT32_MAX. NaN fails
// the first comparison and gives INT32_MIN.
int64_t TruncateToInt32(double value) {
    if (!(value > INT32_MIN)) return INT32_MIN;
    if (!(value < INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// A layout that only gives a channel count becomes the usual layout for that count.
AVChannelLayout UsableLayout(const AVChannelLayout& layout) {
    // The returned layout belongs to the caller, who releases it with av_channel_layout_uninit, as
    // ResamplerTakes and PrepareResampler do.
    AVChannelLayout usable{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.order == AV_CHANNEL_ORDER_CUSTOM)
        av_channel_layout_default(&usable, layout.nb_channels);
    else
        av_channel_layout_copy(&usable, &layout);
    return usable;
}

// A frame_size of 0 or 1, or the variable-frame-size capability, means frames of any length may be
// sent.
bool EncoderTakesAnyFrameSize(const AVCodecContext* encoder) {
    return encoder->frame_size <= 1 ||
           (encoder->codec && (encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
}

// Compares the resampler's current input settings with these samples. The samples' layout is
// normalised the same way PrepareResampler normalised it, so an unspecified layout with the same
// count still matches. A failed layout read counts as a mismatch.
bool ResamplerTakes(SwrContext* resampler, const AVFrame* samples) {
    int64_t rate = 0;
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    AVChannelLayout layout{};
    av_opt_get_int(resampler, "in_sample_rate", 0, &rate);
    av_opt_get_sample_fmt(resampler, "in_sample_fmt", 0, &format);
    if (av_opt_get_chlayout(resampler, "in_chlayout", 0, &layout) < 0) return false;
    AVChannelLayout wanted = UsableLayout(samples->ch_layout);
    const bool same = rate == samples->sample_rate && format == samples->format &&
                      av_channel_layout_compare(&layout, &wanted) == 0;
    av_channel_layout_uninit(&layout);
    av_channel_layout_uninit(&wanted);
    return same;
}

// Creates the resampler for these input samples (or keeps the one that already takes them).
int PrepareResampler(OutputStream& ost, const AVFrame* samples) {
    // Reuses the resampler while its input stays the same. After a change of rate, format or
    // layout within the stream, it is freed and built anew.
    if (ost.resampler.get() && ResamplerTakes(ost.resampler.get(), samples)) return 0;
    ost.resampler.reset();
    AVCodecContext* encoder = ost.encoder;
    AVChannelLayout in = UsableLayout(samples->ch_layout);
    AVChannelLayout out = UsableLayout(encoder->ch_layout);
    SwrContext* resampler = nullptr;
    int ret = swr_alloc_set_opts2(&resampler, &out, encoder->sample_fmt, encoder->sample_rate, &in,
                                  static_cast<AVSampleFormat>(samples->format),
                                  samples->sample_rate, 0, nullptr);
    if (ret >= 0) {
        av_opt_set_int(resampler, "filter_size", 16, 0);
        av_opt_set_int(resampler, "phase_shift", 10, 0);
        av_opt_set_int(resampler, "linear_interp", 0, 0);
        av_opt_set_double(resampler, "cutoff", 0.8, 0);
        // A mix down keeps the centre, the surrounds and the LFE 3 dB below the fronts, and is
        // scaled so no output channel's coefficients add up to more than 1: a source that is
        // loud but clean never clips in the mix (two channels into one are averaged).
        av_opt_set_double(resampler, "center_mix_level", M_SQRT1_2, 0);
        av_opt_set_double(resampler, "surround_mix_level", M_SQRT1_2, 0);
        av_opt_set_double(resampler, "lfe_mix_level", M_SQRT1_2, 0);
        av_opt_set_double(resampler, "rematrix_maxval", 1.0, 0);
        // A mono source plays at full level on every output channel, not 3 dB down.
        if (in.nb_channels == 1 && out.nb_channels > 1) {
            // With stride 1 and one input channel, matrix[o] is the weight of that channel in
            // output o, and all are 1.0.
            std::vector<double> matrix(out.nb_channels, 1.0);
            ret = swr_set_matrix(resampler, matrix.data(), 1);
        }
    }
    // swr_init runs only when allocation and every setting succeeded. Any failure frees the
    // half-built context and leaves ost.resampler empty, since it was reset above.
    if (ret >= 0) ret = swr_init(resampler);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (ret < 0) {
        swr_free(&resampler);
        return ret;
    }
    ost.resampler.reset(resampler);
    return 0;
}

int EnsureFifo(OutputStream& ost) {
    if (ost.sample_fifo.get()) return 0;
    ost.sample_fifo.reset(
        av_audio_fifo_alloc(ost.encoder->sample_fmt, ost.encoder->ch_layout.nb_channels, 1024));
    return ost.sample_fifo.get() ? 0 : AVERROR(ENOMEM);
}

// Silence in the encoder's own format, for the path that puts input samples into the FIFO
// unconverted.
int WriteSilenceToFifo(OutputStream& ost, int count) {
    AVCodecContext* encoder = ost.encoder;
    uint8_t** planes = nullptr;
    int ret = av_samples_alloc_array_and_samples(&planes, nullptr, encoder->ch_layout.nb_channels,
                                                 count, encoder->sample_fmt, 0);
    if (ret < 0) return ret;
    av_samples_set_silence(planes, 0, count, encoder->ch_layout.nb_channels, encoder->sample_fmt);
    ret = av_audio_fifo_write(ost.sample_fifo.get(), reinterpret_cast<void**>(planes), count);
    // The sample buffer and the array of plane pointers are separate allocations, and planes[0]
    // holds the samples.
    av_freep(&planes[0]);
    av_freep(&planes);
    return ret < 0 ? ret : 0;
}

// Packets of an audio encoder carry the time of their first sample in the encoded stream, so
// the encoder's priming delay does not push the stream before 0 (which would shift every
// stream of the file).
PacketRestamp AudioRestamp(const OutputStream& ost) {
    // Each timestamp moves later by the encoder's initial padding, and every audio packet is
    // marked as a key frame.
    const int64_t priming = ost.encoder->initial_padding;
    return [priming](AVPacket& packet) {
        if (packet.pts != AV_NOPTS_VALUE) packet.pts += priming;
        if (packet.dts != AV_NOPTS_VALUE) packet.dts += priming;
        packet.flags |= AV_PKT_FLAG_KEY;
        return true;
    };
}

// Hands one frame to the encoder at the stream's sample position and writes what comes out.
int EncodeAudioFrame(AVFormatContext* output, OutputStream& ost, AVFrame* frame)
    REELSMITH_REQUIRES(ost.write_role) {
    AVCodecContext* encoder = ost.encoder;
    // The frame's time is the stream's own sample count, not the input's time; drift was already
    // handled before the samples entered the FIFO.
    frame->pts = ost.next_out_pts;
    if (SendToEncoder(encoder, frame) < 0) return kFatal;
    ++ost.writing.frames_encoded;
    ost.next_out_pts += frame->nb_samples;
    return ReceiveAndWritePackets(output, ost, AudioRestamp(ost), false, nullptr) < 0 ? kFatal : 0;
}

FramePtr FrameFromFifo(OutputStream& ost, int count) {
    AVCodecContext* encoder = ost.encoder;
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    frame->nb_samples = count;
    // Any allocation, copy or read failure returns null, which both callers treat as fatal.
    if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    // Reading fewer samples than asked also fails, so a frame never carries unfilled samples.
    if (av_audio_fifo_read(ost.sample_fifo.get(), reinterpret_cast<void**>(frame->extended_data),
                           count) < count)
        return nullptr;
    return frame;
}

// Delivers channel 0 alone, as a mono stream.
int KeepFirstChannel(AVFrame* samples) {
    FramePtr mono(av_frame_alloc());
    if (!mono) return AVERROR(ENOMEM);
    mono->format = samples->format;
    mono->sample_rate = samples->sample_rate;
    mono->nb_samples = samples->nb_samples;
    av_channel_layout_default(&mono->ch_layout, 1);
    int ret = av_frame_get_buffer(mono.get(), 0);
    if (ret < 0) return ret;
    const AVSampleFormat format = static_cast<AVSampleFormat>(samples->format);
    const int bytes = av_get_bytes_per_sample(format);
    // A planar frame has channel 0 as its own plane, copied whole. A packed frame gives every
    // channel-count-th sample of the interleaved plane.
    if (av_sample_fmt_is_planar(format)) {
        memcpy(mono->data[0], samples->extended_data[0],
               static_cast<size_t>(bytes) * samples->nb_samples);
    } else {
        const int stride = bytes * samples->ch_layout.nb_channels;
        for (int i = 0; i < samples->nb_samples; ++i)
            memcpy(mono->data[0] + i * bytes, samples->data[0] + i * stride, bytes);
    }
    // The properties are copied, then the mono buffers replace the caller's, so the frame keeps
    // its timing with one channel.
    av_frame_copy_props(mono.get(), samples);
    av_frame_unref(samples);
    av_frame_move_ref(samples, mono.get());
    return 0;
}

template <typename Sample, typename Scale>
void ScaleSamples(AVFrame* samples, Scale scale) {
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(samples->format));
    const int channels = samples->ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    const int perPlane = planar ? samples->nb_samples : samples->nb_samples * channels;
    for (int p = 0; p < planes; ++p) {
        Sample* s = reinterpret_cast<Sample*>(samples->extended_data[p]);
        for (int i = 0; i < perPlane; ++i) s[i] = scale(s[i]);
    }
}

template <typename Int>
Int ScaleInteger(Int sample, int volume) {
    const double lowest = static_cast<double>(std::numeric_limits<Int>::min());
    const double highest = static_cast<double>(std::numeric_limits<Int>::max());
    // Narrower types fit the product in int64. Volume is in 256ths and +128 rounds to nearest.
    // Example: 20000 at volume 512 gives (10240000 + 128) >> 8 = 40000, clamped to 32767.
    if (sizeof(Int) < sizeof(int64_t)) {
        const int64_t scaled = (static_cast<int64_t>(sample) * volume + 128) >> 8;
        return static_cast<Int>(std::clamp<int64_t>(scaled, static_cast<int64_t>(lowest),
                                                    static_cast<int64_t>(highest)));
    }
    // 64-bit samples are scaled in double, since their product with the volume can overflow int64.
    // The result is clamped, then truncated.
    const double scaled = static_cast<double>(sample) * volume / 256.0;
    if (scaled <= lowest) return std::numeric_limits<Int>::min();
    if (scaled >= highest) return std::numeric_limits<Int>::max();
    return static_cast<Int>(scaled);
}

}  // namespace

int NearestSupportedSampleRate(const AVCodec* encoder, int rate) {
    // With no list, a null encoder or a non-positive rate, the rate is returned as it is.
    if (!encoder || !encoder->supported_samplerates || rate <= 0) return rate;
    int best = 0;
    for (const int* listed = encoder->supported_samplerates; *listed; ++listed) {
        if (*listed == rate) return rate;
        // Only a strictly smaller distance replaces best, so a tie keeps the earlier rate. With
        // 44100 and 48000 listed, 46050 gives 44100 and 47000 gives 48000.
        if (!best || std::abs(*listed - rate) < std::abs(best - rate)) best = *listed;
    }
    return best ? best : rate;
}

bool SoundValuesUsable(RunReport* report, bool input, int file, int stream, int sampleRate,
                       int channels, int sampleFormat, bool formatKnown) {
    const char* why = nullptr;
    if (sampleRate < 1000 || sampleRate > 768000) {
        why = "its sample rate is out of range";
    } else if (channels < 1 || channels > 64) {
        why = "its channel count is out of range";
    } else if ((sampleFormat != AV_SAMPLE_FMT_NONE || formatKnown) &&
               av_get_sample_fmt_name(static_cast<AVSampleFormat>(sampleFormat)) == nullptr) {
        why = "its sample format is unknown";
    }
    if (why == nullptr) return true;
    ReportRunError(report, "%s stream #%d.%d: the sound cannot be %s: %s (%d Hz, %d channels)",
                   input ? "Input" : "Output", file, stream, input ? "converted" : "written", why,
                   sampleRate, channels);
    return false;
}

int DecodeAudio(InputStream& ist, const AVPacket* packet, AVFrame* samples) {
    const int got = SendAndReceiveFrame(ist.decoder, packet, samples);
    // An error or no frame yet is passed on as it is. A frame without samples or rate is reported
    // as no frame.
    if (got <= 0) return got;
    if (samples->nb_samples <= 0 || samples->sample_rate <= 0) return 0;
    const bool leftOnly = ist.left_channel_only;
    if (leftOnly && samples->ch_layout.nb_channels > 1 && KeepFirstChannel(samples) < 0) return -1;
    // Time of the samples, whatever their size in bytes.
    if (ist.expected_pts != AV_NOPTS_VALUE)
        ist.expected_pts +=
            static_cast<int64_t>(AV_TIME_BASE) * samples->nb_samples / samples->sample_rate;
    return 1;
}

void ApplyVolume(AVFrame* samples, int volume) {
    // 256 is unity gain. The frame is made writable first because its buffers may be shared, and a
    // failure leaves it unscaled.
    if (volume == 256 || !samples || samples->nb_samples <= 0) return;
    if (av_frame_make_writable(samples) < 0) return;
    // Planar and packed variants share the same arithmetic, so only the packed format is switched
    // on; ScaleSamples walks the planes.
    switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(samples->format))) {
        case AV_SAMPLE_FMT_U8:
            ScaleSamples<uint8_t>(samples, [volume](uint8_t s) {
                // Unsigned 8-bit sound is centred on 128: it is made signed, scaled, clamped, and
                // shifted back.
                const int64_t scaled = ((int64_t{s} - 128) * volume + 128) >> 8;
                return static_cast<uint8_t>(std::clamp<int64_t>(scaled, -128, 127) + 128);
            });
            break;
        case AV_SAMPLE_FMT_S16:
            ScaleSamples<int16_t>(samples, [volume](int16_t s) { return ScaleInteger(s, volume); });
            break;
        case AV_SAMPLE_FMT_S32:
            ScaleSamples<int32_t>(samples, [volume](int32_t s) { return ScaleInteger(s, volume); });
            break;
        case AV_SAMPLE_FMT_S64:
            ScaleSamples<int64_t>(samples, [volume](int64_t s) { return ScaleInteger(s, volume); });
            break;
        case AV_SAMPLE_FMT_FLT:
            ScaleSamples<float>(samples, [volume](float s) {
                // Float and double samples are clamped to -1..1 after scaling.
                return std::clamp(s * static_cast<float>(volume) / 256.0f, -1.0f, 1.0f);
            });
            break;
        case AV_SAMPLE_FMT_DBL:
            ScaleSamples<double>(
                samples, [volume](double s) { return std::clamp(s * volume / 256.0, -1.0, 1.0); });
            break;
        // Samples in any other format keep their level.
        default:
            break;
    }
}

int EmitAudio(const EngineSettings& settings, AVFormatContext* output, OutputStream& ost,
              InputStream& ist, const AVFrame* samples) {
    AVCodecContext* encoder = ost.encoder;
    if (!samples || samples->nb_samples <= 0) return 0;
    // A decoder may change its values within the stream.
    if (!SoundValuesUsable(ost.report, true, ist.owner_file, ist.stream_no, samples->sample_rate,
                           samples->ch_layout.nb_channels, samples->format, true))
        return kFatal;
    const int inChannels = samples->ch_layout.nb_channels;
    const int inRate = samples->sample_rate;
    const int outRate = encoder->sample_rate;
    // A change in the number of channels sets resample_audio, and this function never clears it
    // again.
    if (inChannels != encoder->ch_layout.nb_channels) ost.resample_audio = 1;
    // A resampler is needed for a change of channels, rate or format, or when audio_sync_method
    // above 1 asks for drift to be stretched.
    const bool convert = ost.resample_audio || inRate != outRate ||
                         samples->format != encoder->sample_fmt || settings.audio_sync_method > 1;
    if (convert && PrepareResampler(ost, samples) < 0) return kFatal;
    if (EnsureFifo(ost) < 0) return kFatal;

    // Drift between the samples written and the input time, in output samples.
    const InputStream& syncSource = ost.sync_source ? *ost.sync_source : ist;
    // current_pts and start_time count microseconds, so inputSeconds is the input's time since the
    // start.
    const double inputSeconds = (syncSource.current_pts - settings.start_time) / 1000000.0;
    const int64_t waiting = av_audio_fifo_size(ost.sample_fifo.get());
    int skip = 0;         // input samples dropped from the start of this block
    int64_t silence = 0;  // input samples of silence inserted before it
    if (settings.audio_sync_method != 0) {
        // Drift is the samples the input time calls for, minus those already encoded and those
        // waiting; positive means the output lags. Example: 2.0 s at 44100 Hz is 88200, and with
        // 87000 encoded and 1000 waiting the drift is 200.
        const double drift = inputSeconds * outRate - ost.next_out_pts - waiting;
        if (std::fabs(drift) > kDriftToleranceSamples) {
            // At the stream's start, or past the threshold, drift is cut or filled with silence.
            // Smaller drift later is only stretched by the resampler, when enabled.
            if (ist.at_start || std::fabs(drift) > settings.audio_drift_threshold * outRate) {
                // The drift is counted at the output rate, so it is scaled to input samples here.
                const int64_t inputDrift = static_cast<int64_t>(drift * inRate / outRate);
                if (inputDrift < 0) {
                    // When the output is ahead, samples are dropped from this block's start. If
                    // the whole block goes, nothing is written and at_start stays set.
                    skip = static_cast<int>(std::min<int64_t>(-inputDrift, samples->nb_samples));
                    if (skip == samples->nb_samples) return 0;
                    ist.at_start = 0;
                } else {
                    // The silence cap is split among the channels: 65536 / 2 gives 32768 per
                    // channel for stereo. When the gap and the block exceed it, only part is
                    // inserted and at_start stays, so later blocks go on filling.
                    const int64_t limit = kMaxInsertedSamples / std::max(inChannels, 1);
                    if (inputDrift + samples->nb_samples <= limit) {
                        silence = inputDrift;
                        ist.at_start = 0;
                    } else {
                        silence = std::max<int64_t>(0, limit - samples->nb_samples);
                    }
                }
            } else if (settings.audio_sync_method > 1 && ost.resampler.get()) {
                // audio_sync_method also sets the most samples the compensation may add or remove
                // over outRate output samples.
                const int limit = settings.audio_sync_method;
                const int compensation = static_cast<int>(
                    std::clamp<int64_t>(static_cast<int64_t>(drift), -limit, limit));
                swr_set_compensation(ost.resampler.get(), compensation, outRate);
            }
        }
    } else {
        // Without drift correction the stream's time follows the input, never going back.
        ost.next_out_pts =
            std::max(ost.next_out_pts, TruncateToInt32(inputSeconds * outRate) - waiting);
    }

    // Input planes from the first sample kept.
    const AVSampleFormat inFormat = static_cast<AVSampleFormat>(samples->format);
    const int bytes = av_get_bytes_per_sample(inFormat);
    const bool planar = av_sample_fmt_is_planar(inFormat);
    const int inPlanes = planar ? inChannels : 1;
    // Skipping moves each plane by skip samples when planar, and by skip frames of all channels
    // when packed.
    std::vector<const uint8_t*> in(inPlanes);
    for (int p = 0; p < inPlanes; ++p)
        in[p] = samples->extended_data[p] +
                static_cast<ptrdiff_t>(skip) * bytes * (planar ? 1 : inChannels);
    const int count = samples->nb_samples - skip;

    if (convert) {
        if (silence > 0 && swr_inject_silence(ost.resampler.get(), static_cast<int>(silence)) < 0)
            return kFatal;
        const int outChannels = encoder->ch_layout.nb_channels;
        // swr_get_out_samples gives the upper bound for count inputs plus what the resampler
        // holds; the buffer takes room + 1 samples per channel.
        const int room = swr_get_out_samples(ost.resampler.get(), count);
        if (room < 0) return kFatal;
        const int size =
            av_samples_get_buffer_size(nullptr, outChannels, room + 1, encoder->sample_fmt, 0);
        if (size < 0) return kFatal;
        // converted_samples stays on the stream and only grows, so later calls reuse one
        // allocation.
        std::vector<uint8_t>& buffer = ost.converted_samples;
        if (buffer.size() < static_cast<size_t>(size)) buffer.resize(size);
        std::vector<uint8_t*> out(outChannels);
        av_samples_fill_arrays(out.data(), nullptr, buffer.data(), outChannels, room + 1,
                               encoder->sample_fmt, 0);
        const int converted =
            swr_convert(ost.resampler.get(), out.data(), room + 1, in.data(), count);
        // A conversion error stops the run only with exit_on_error; otherwise this block is
        // dropped.
        if (converted < 0) return settings.exit_on_error ? kFatal : 0;
        if (converted > 0 &&
            av_audio_fifo_write(ost.sample_fifo.get(), reinterpret_cast<void**>(out.data()),
                                converted) < converted)
            return kFatal;
    } else {
        // With matching channels, rate and format, silence and samples go into the FIFO as they
        // are.
        if (silence > 0 && WriteSilenceToFifo(ost, static_cast<int>(silence)) < 0) return kFatal;
        if (av_audio_fifo_write(ost.sample_fifo.get(),
                                reinterpret_cast<void**>(const_cast<uint8_t**>(in.data())),
                                count) < count)
            return kFatal;
    }

    // Cut whole encoder frames out of the FIFO; an encoder that takes any size gets all. The
    // loop writes a sound stream itself, also while the stages overlap.
    const WritingClaim claim(ost);
    if (EncoderTakesAnyFrameSize(encoder)) {
        const int available = av_audio_fifo_size(ost.sample_fifo.get());
        if (available <= 0) return 0;
        FramePtr frame = FrameFromFifo(ost, available);
        if (!frame) return kFatal;
        return EncodeAudioFrame(output, ost, frame.get());
    }
    // A fixed-size encoder takes frame_size samples at a time. The remainder waits in the FIFO for
    // the next call or for the drain.
    while (av_audio_fifo_size(ost.sample_fifo.get()) >= encoder->frame_size) {
        FramePtr frame = FrameFromFifo(ost, encoder->frame_size);
        if (!frame) return kFatal;
        if (EncodeAudioFrame(output, ost, frame.get()) < 0) return kFatal;
    }
    return 0;
}

int DrainAudioEncoder(AVFormatContext* output, OutputStream& ost) {
    AVCodecContext* encoder = ost.encoder;
    const WritingClaim claim(ost);
    // The FIFO may not exist when no samples ever arrived.
    const int waiting = ost.sample_fifo.get() ? av_audio_fifo_size(ost.sample_fifo.get()) : 0;
    const bool shortFrameAllowed =
        EncoderTakesAnyFrameSize(encoder) ||
        (encoder->codec && (encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME));
    // Less than a whole frame is left: an encoder that takes a short last frame gets it, for
    // any other it is dropped (the output ends with its last whole frame).
    if (waiting > 0 && !shortFrameAllowed) av_audio_fifo_drain(ost.sample_fifo.get(), waiting);
    if (waiting > 0 && shortFrameAllowed) {
        FramePtr frame = FrameFromFifo(ost, waiting);
        if (!frame) return kFatal;
        frame->pts = ost.next_out_pts;
        // The short last frame is sent here directly, stamped with the stream's sample position
        // like every other frame.
        if (SendToEncoder(encoder, frame.get()) < 0) return kFatal;
        ++ost.writing.frames_encoded;
        ost.next_out_pts += frame->nb_samples;
    }
    // A null frame starts the flush. AVERROR_EOF means the flush had already begun and is not
    // treated as an error.
    int ret = SendToEncoder(encoder, nullptr);
    if (ret < 0 && ret != AVERROR_EOF) return kFatal;
    int size = 0;
    const int written = ReceiveAndWritePackets(output, ost, AudioRestamp(ost), true, &size);
    // Gives kFatal on a write error, 0 when nothing came out, and otherwise the size, or 1 when
    // the size is not positive.
    if (written <= 0) return written < 0 ? kFatal : 0;
    return size > 0 ? size : 1;
}

}  // namespace engine
