/*
 * Carries encoded, copied and subtitle packets of an output stream into the container.
 * ReceiveAndWritePackets, CopyPacket and EmitSubtitle each set a packet's stream number and times,
 * then pass it to WriteOutputPacket. WriteOutputPacket either queues the packet for the overlap
 * writer thread or runs FilterAndWrite, which recurses down the stream's bitstream filter chain
 * and ends in WriteToContainer and MuxPacket. OpenBitstreamFilters builds that chain in
 * ost.bitstream_filters before packets flow, FlushBitstreamFilters drains it at stream end, and
 * CloseBitstreamFilters empties it. Writing updates ost.writing under the stream's write role,
 * which CopyPacket, EmitSubtitle and FlushBitstreamFilters take through a WritingClaim.
 */
#include "ffmpeg/packets.h"

#include <cstring>
#include <memory>

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/encoder_calls.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/run_report.h"

namespace engine {
namespace {

// The size of the buffer every encoded subtitle of a stream goes through.
constexpr int kSubtitlePacketBufferSize = 65536;

// Last step of the chain. The presentation time is read before MuxPacket because the interleaving
// writer takes the packet's contents. A packet without pts falls back to its dts. A packet with
// neither leaves last_written_pts as it was but still counts in packets_written.
int WriteToContainer(AVFormatContext* output, AVPacket* packet, OutputStream& ost)
    REELSMITH_REQUIRES(ost.write_role) {
    const int64_t presented = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (MuxPacket(ost.report, output, packet) < 0) return kFatal;
    if (presented != AV_NOPTS_VALUE) ost.writing.last_written_pts = presented;
    ++ost.writing.packets_written;
    return 0;
}

// Runs `packet` through filter `index` and on down the chain; what comes out of the last
// filter is written. A filter that fails passes on the packet as it was before that filter.
int FilterAndWrite(AVFormatContext* output, AVPacket* packet, OutputStream& ost, size_t index)
    REELSMITH_REQUIRES(ost.write_role) {
    // The recursion ends when index equals the chain length, so an empty chain writes at once.
    // Example with two filters: packets leave filter 0, enter filter 1 at index 1, and are written
    // at index 2.
    if (index == ost.bitstream_filters.size()) return WriteToContainer(output, packet, ost);
    AVBSFContext* filter = ost.bitstream_filters[index].get();

    // A second reference to the input is kept because av_bsf_send_packet takes the packet's
    // contents. It is the fallback passed beyond this filter if the filter fails.
    PacketPtr before(av_packet_alloc());
    if (before == nullptr || av_packet_ref(before.get(), packet) < 0) return kNoMemory;
    int result = av_bsf_send_packet(filter, packet);
    // Each packet the filter yields goes down the rest of the chain at once, reusing `packet` as
    // the receive buffer. EAGAIN (filter wants more input) and EOF end the work with success. A
    // failed send skips the loop and goes straight to the error path.
    while (result >= 0) {
        result = av_bsf_receive_packet(filter, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
        if (result < 0) break;
        if (FilterAndWrite(output, packet, ost, index + 1) < 0) return kFatal;
    }
    // Reached only when sending or receiving failed; `result` holds that error code.
    ReportOpenError(ost.report, result, "");
    if (ost.exit_on_error) return kFatal;
    // Forget whatever the filter still holds of the failed packet.
    av_bsf_flush(filter);
    // The packet may still hold a partial filter result, so it is cleared. The saved copy then
    // continues at index + 1, which skips only this filter.
    av_packet_unref(packet);
    return FilterAndWrite(output, before.get(), ost, index + 1);
}

}  // namespace

// Any negative result of the interleaving writer is reported with the output's url and becomes
// kFatal; the library's own error code is not returned.
int MuxPacket(RunReport* report, AVFormatContext* output, AVPacket* packet) {
    const int written = av_interleaved_write_frame(output, packet);
    if (written < 0) {
        ReportWriteError(report, written, output->url, "could not write a packet");
        return kFatal;
    }
    return 0;
}

int WriteOutputPacket(AVFormatContext* output, AVPacket* packet, OutputStream& ost) {
    // The filters and the interleaving writer keep references, not copies, of the data.
    if (av_packet_make_refcounted(packet) < 0) return kFatal;
    // With overlapped stages, a caller that is not the writer thread queues the packet instead of
    // writing it. The packet is unreffed on both paths, so every caller gets it back blank.
    if (ost.overlap != nullptr && !ost.overlap->OnWriterThread()) {
        const int queued = ost.overlap->QueuePacket(output, packet, ost);
        av_packet_unref(packet);
        return queued < 0 ? kFatal : 0;
    }
    const int result = FilterAndWrite(output, packet, ost, 0);
    av_packet_unref(packet);
    return result < 0 ? kFatal : 0;
}

// Each received packet is restamped in the encoder's time base and only afterwards rescaled to the
// stream's time base. With justOne the loop stops after the first received packet even if restamp
// discarded it, so 0 can come back while the encoder still holds more.
int ReceiveAndWritePackets(AVFormatContext* output, OutputStream& ost, const PacketRestamp& restamp,
                           bool justOne, int* lastSize) {
    AVCodecContext* encoder = ost.encoder;
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) return kFatal;
    int written = 0;
    for (;;) {
        const int received = ReceiveFromEncoder(encoder, packet.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return written;
        if (received < 0) return kFatal;
        if (restamp(*packet)) {
            packet->stream_index = ost.stream_no;
            av_packet_rescale_ts(packet.get(), encoder->time_base, ost.stream->time_base);
            // The size is taken before writing because WriteOutputPacket leaves the packet blank.
            const int size = packet->size;
            if (WriteOutputPacket(output, packet.get(), ost) < 0) return kFatal;
            if (lastSize != nullptr) *lastSize = size;
            ++written;
        }
        // Clears a packet that restamp rejected; a written packet is already blank here.
        av_packet_unref(packet.get());
        if (justOne) return written;
    }
}

int CopyPacket(const EngineSettings& settings, AVFormatContext* output, OutputStream& ost,
               InputStream& ist, const AVPacket* packet) {
    // Until the first packet has been copied (frames_out is 0), non-key packets are dropped unless
    // copy_initial_nonkeyframes is set. Once one packet is through, every packet passes.
    if (ost.frames_out == 0 && !(packet->flags & AV_PKT_FLAG_KEY) &&
        !settings.copy_initial_nonkeyframes) {
        return 0;
    }
    // For video, next_out_pts advances by one for each copied packet, before the write is
    // attempted.
    if (ost.encoder->codec_type == AVMEDIA_TYPE_VIDEO) ost.next_out_pts++;

    PacketPtr copy(av_packet_alloc());
    if (copy == nullptr || av_packet_ref(copy.get(), packet) < 0) return kFatal;
    const AVRational from = ist.stream->time_base;
    const AVRational to = ost.stream->time_base;
    copy->stream_index = ost.stream_no;
    copy->pts =
        packet->pts != AV_NOPTS_VALUE ? av_rescale_q(packet->pts, from, to) : AV_NOPTS_VALUE;
    // A packet with no dts takes the input's current_pts, which is in AV_TIME_BASE units. Example:
    // current_pts 2000000 into a 1/90000 time base gives 180000.
    copy->dts = packet->dts != AV_NOPTS_VALUE ? av_rescale_q(packet->dts, from, to)
                                              : av_rescale_q(ist.current_pts, AV_TIME_BASE_Q, to);
    copy->duration = av_rescale_q(packet->duration, from, to);
    // The parser step that once adapted copied packets to the output codec is gone from the
    // libraries; bitstream filters do that work now.
    const WritingClaim claim(ost);
    // The claim made just above holds the write role for the rest of the function, which
    // WriteOutputPacket requires.
    if (WriteOutputPacket(output, copy.get(), ost) < 0) return kFatal;
    // The counters move only after a successful write.
    ost.frames_out++;
    ost.writing.frames_encoded++;
    return 0;
}

// Any chain already present is dropped first. Each filter takes the previous kept filter's output
// parameters as its input, and the first takes the stream's codecpar. A filter that fails is freed
// and skipped, so the next name gets the same parameters.
int OpenBitstreamFilters(OutputStream& ost, const std::vector<std::string>& names) {
    CloseBitstreamFilters(ost);
    AVCodecParameters* parameters = ost.stream->codecpar;
    for (const std::string& name : names) {
        const AVBitStreamFilter* kind = av_bsf_get_by_name(name.c_str());
        AVBSFContext* filter = nullptr;
        int result = kind != nullptr ? av_bsf_alloc(kind, &filter) : AVERROR_BSF_NOT_FOUND;
        if (result >= 0) result = avcodec_parameters_copy(filter->par_in, parameters);
        if (result >= 0) {
            filter->time_base_in = ost.stream->time_base;
            result = av_bsf_init(filter);
        }
        if (result < 0) {
            av_bsf_free(&filter);
            ReportOpenError(ost.report, result, "");
            if (ost.exit_on_error) return kFatal;
            continue;
        }
        ost.bitstream_filters.emplace_back(filter);
        parameters = filter->par_out;
    }
    // The stream's parameters change only when at least one filter was kept; they become the last
    // filter's output.
    if (parameters != ost.stream->codecpar &&
        avcodec_parameters_copy(ost.stream->codecpar, parameters) < 0) {
        return kFatal;
    }
    return 0;
}

// Filters are drained in chain order. Sending null to filter `index` signals end of stream, and
// what it still gives goes through the later filters before those are drained in turn, so nothing
// is left upstream.
int FlushBitstreamFilters(AVFormatContext* output, OutputStream& ost) {
    const WritingClaim claim(ost);
    for (size_t index = 0; index < ost.bitstream_filters.size(); ++index) {
        AVBSFContext* filter = ost.bitstream_filters[index].get();
        PacketPtr packet(av_packet_alloc());
        if (packet == nullptr) return kFatal;
        int result = av_bsf_send_packet(filter, nullptr);
        // The loop ends on EAGAIN, EOF or any error alike; no error from draining is reported.
        while (result >= 0 && (result = av_bsf_receive_packet(filter, packet.get())) >= 0) {
            if (FilterAndWrite(output, packet.get(), ost, index + 1) < 0) return kFatal;
        }
    }
    return 0;
}

// Dropping the owning pointers ends the chain. OpenBitstreamFilters calls this before it builds a
// new one.
void CloseBitstreamFilters(OutputStream& ost) { ost.bitstream_filters.clear(); }

int DecodeSubtitle(InputStream& ist, const AVPacket* packet, AVSubtitle* subtitle) {
    PacketPtr data(av_packet_alloc());
    if (data == nullptr) return -1;
    // A null packet means drain. A decoder without AV_CODEC_CAP_DELAY holds nothing back, so the
    // decoder is not called. Otherwise the empty allocated packet goes in as the flush signal.
    if (packet != nullptr) {
        if (av_packet_ref(data.get(), packet) < 0) return -1;
    } else if (!(ist.decoder->codec->capabilities & AV_CODEC_CAP_DELAY)) {
        return 0;  // nothing held back to drain
    }
    int got = 0;
    if (avcodec_decode_subtitle2(ist.decoder, subtitle, &got, data.get()) < 0) return -1;
    return got ? 1 : 0;
}

int EmitSubtitle(AVFormatContext* output, OutputStream& ost, InputStream& ist, AVSubtitle* subtitle,
                 int64_t pts) {
    // A subtitle without a time is dropped (0), or is fatal with exit_on_error.
    if (pts == AV_NOPTS_VALUE) return ost.exit_on_error ? kFatal : 0;
    std::vector<uint8_t>& buffer = ost.subtitle_buffer;
    // The buffer is sized once per stream, at its first subtitle, and reused after that.
    if (buffer.empty()) buffer.resize(kSubtitlePacketBufferSize);

    AVCodecContext* encoder = ost.encoder;
    const bool dvb = encoder->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    const int packets = dvb ? 2 : 1;
    // The display fields are saved because the loop edits `subtitle` in place. They are restored
    // after each encode, so the caller's subtitle comes back unchanged.
    const uint32_t start = subtitle->start_display_time;
    const uint32_t end = subtitle->end_display_time;
    const unsigned rects = subtitle->num_rects;

    for (int i = 0; i < packets; ++i) {
        // The encoders want the display start in the time itself; the packet times below
        // carry the offsets.
        subtitle->pts = av_rescale_q(pts, ist.stream->time_base, AV_TIME_BASE_Q);
        subtitle->start_display_time = 0;
        // Example: start 500 and end 3500 ms give end_display_time 3000. An end not after the
        // start gives 0.
        subtitle->end_display_time = end > start ? end - start : 0;
        // The second DVB packet has no regions: it clears the picture.
        subtitle->num_rects = i == 0 ? rects : 0;
        const int size =
            avcodec_encode_subtitle(encoder, buffer.data(), kSubtitlePacketBufferSize, subtitle);
        // The restore comes before the size check, so a failed encode still returns the subtitle
        // intact.
        subtitle->num_rects = rects;
        subtitle->start_display_time = start;
        subtitle->end_display_time = end;
        if (size < 0) return ost.exit_on_error ? kFatal : 0;

        PacketPtr packet(av_packet_alloc());
        // The encoded bytes are copied into a packet of exactly `size` bytes, because the shared
        // buffer is overwritten by the next encode.
        if (packet == nullptr || av_new_packet(packet.get(), size) < 0) return kFatal;
        std::memcpy(packet->data, buffer.data(), size);
        packet->stream_index = ost.stream_no;
        // Example: pts 1000 in a 1/1000 input and a 1/90000 output gives 90000. For DVB, the first
        // packet adds start 500 ms (45000) for 135000, and the second adds end 3500 ms (315000)
        // for 405000.
        packet->pts = av_rescale_q(pts, ist.stream->time_base, ost.stream->time_base);
        if (dvb) {
            // Milliseconds in the output stream's ticks (90 per millisecond in MPEG-TS).
            packet->pts +=
                av_rescale_q(i == 0 ? start : end, AVRational{1, 1000}, ost.stream->time_base);
        }
        // dts is set equal to pts, so every subtitle packet is written with matching times.
        packet->dts = packet->pts;
        const WritingClaim claim(ost);
        // The claim covers only this packet's write and ends with each pass of the loop.
        if (WriteOutputPacket(output, packet.get(), ost) < 0) return kFatal;
    }
    return 0;
}

}  // namespace engine
