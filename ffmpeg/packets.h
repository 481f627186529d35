// Packet writing: runs a stream's bitstream-filter chain and hands the packet to the
// container's interleaving writer, keeping the stream's running timestamp; the packet copy of
// stream-copied outputs; the subtitle decoding step and EmitSubtitle.
//
// Enters: encoded or copied packets of an OutputStream. Leaves: packets in the output file.
// The filter chain of a stream lives in its OutputStream from OpenBitstreamFilters until
// CloseBitstreamFilters. Runs on the thread of the transcoding loop; the writing of an encoded
// stream's packets also on the writer thread of overlapped stages, which holds the stream's
// write role (streams.h).
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <functional>
#include <string>
#include <vector>

#include "ffmpeg/engine_state.h"
#include "ffmpeg/streams.h"

namespace engine {

// Writes `packet` (its stream_index already the output stream number, its times in the
// output stream's time base) through the stream's filter chain into `output`, and records
// its presentation time in ost.writing.last_written_pts. Takes the packet's contents: it is
// blank after the call. A filter that fails is reported on standard error; without -xerror the
// packet goes on as it was before that filter. Returns 0, or kFatal (with -xerror after a
// filter failure; always when the container refuses the packet). While the stages overlap,
// a packet made beside the writer thread joins its queue instead (overlap.h).
int WriteOutputPacket(AVFormatContext* output, AVPacket* packet, OutputStream& ost)
    REELSMITH_REQUIRES(ost.write_role);

// Hands `packet` to the container's interleaving writer; a refusal is reported to `report`. 0 or
// kFatal.
int MuxPacket(RunReport* report, AVFormatContext* output, AVPacket* packet);

// What an encoding stage does to a packet its encoder gave, before it is written: sets its
// times (still in the encoder's time base) and flags. Returns false to throw the packet away.
using PacketRestamp = std::function<bool(AVPacket& packet)>;

// The step after an encoder: takes its packets out (all it has ready, or at most one with
// `justOne`), gives each to `restamp`, and writes those it keeps, numbered for the stream and
// their times rescaled from the encoder's time base to the stream's. `lastSize`, when given,
// gets the size of the last packet written. Returns the number of packets written (0: the
// encoder had none ready), or kFatal when the encoder or the writing fails.
int ReceiveAndWritePackets(AVFormatContext* output, OutputStream& ost, const PacketRestamp& restamp,
                           bool justOne, int* lastSize) REELSMITH_REQUIRES(ost.write_role);

// The packet copy of a stream-copied output: skips the packets before the first key frame
// (unless -copyinkf), rescales the times to the output stream and writes a reference to the
// input's data. Counts the packet in frames_out and frames_encoded. Returns 0 or kFatal. On
// the loop's thread (a copied stream is never overlapped).
int CopyPacket(const EngineSettings& settings, AVFormatContext* output, OutputStream& ost,
               InputStream& ist, const AVPacket* packet);

// Builds the stream's filter chain from `names` for its codec parameters and time base, and
// gives the stream the parameters that come out of the chain. A filter that cannot be made
// for this stream is reported on standard error and left out; with -xerror that is kFatal.
int OpenBitstreamFilters(OutputStream& ost, const std::vector<std::string>& names);
// At the end of the stream: writes what the filters still hold. Returns 0 or kFatal. On the
// loop's thread, once no stages overlap.
int FlushBitstreamFilters(AVFormatContext* output, OutputStream& ost);
void CloseBitstreamFilters(OutputStream& ost);

// Subtitle decoding step: decodes `packet` (null: the end of the stream) into `subtitle`.
// Returns 1 with a subtitle (release it with avsubtitle_free), 0 when none came out, -1 when
// the decoder fails.
int DecodeSubtitle(InputStream& ist, const AVPacket* packet, AVSubtitle* subtitle);

// Encodes a decoded subtitle for a re-encoding output stream: one packet, or two for DVB
// subtitles (the second clears the picture at the display end). `pts` is the input packet's
// presentation time in the input stream's time base. Returns 0 or kFatal. On the loop's thread
// (a subtitle stream is never overlapped).
int EmitSubtitle(AVFormatContext* output, OutputStream& ost, InputStream& ist, AVSubtitle* subtitle,
                 int64_t pts);

}  // namespace engine
