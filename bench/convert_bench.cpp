// Conversion benchmark: converts generated clips with the worker's command line and compares
// the engine with its stages overlapped, the engine without (-threads 1), and a minimal
// single-threaded decode-scale-encode pipeline over the same libraries and encoder settings
// (the floor). Each conversion runs in a process of its own (this program started again), in
// turn: overlapped, alone, floor, overlapped, ... for a number of rounds; printed are the median
// wall time, CPU time and peak memory of each, the median of the per-round ratios, and whether
// the two engine outputs are the same bytes. Then the peak memory of a 20 s clip against the
// 60 s one, and a batch of 8 copies of the 20 s clip through `reelsmith-cli convert` with -j 1
// and -j 2. The machine's load (/proc/loadavg) is printed beside the figures.
//
//   build/bench/convert_bench [SECONDS [ROUNDS]]   (defaults 60 and 3)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "ffmpeg/av_ptr.h"
#include "jobs/conversion.h"
#include "jobs/conversion_runner.h"
#include "jobs/engine_run_state.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"

namespace {

namespace fs = std::filesystem;

using CodecPtr = engine::CodecContextPtr;
using engine::FramePtr;
using engine::PacketPtr;
using SwrPtr = engine::ResamplerPtr;
using InputPtr = engine::InputContainerPtr;
using OutputPtr = engine::OutputContainerPtr;

// A library call the benchmark cannot go on without failed; main reports it and returns 2.
void Check(bool ok, const char* what) {
    // In a --child process the throw also reaches main, so the child exits with 2 and Measure
    // records the run as not ok.
    if (!ok) throw std::runtime_error(std::string(what) + " failed");
}

// Sends `frame` (null: drain) and writes every packet that comes out.
void EncodeAndWrite(AVCodecContext* encoder, AVFrame* frame, AVFormatContext* output,
                    AVStream* stream) {
    Check(avcodec_send_frame(encoder, frame) >= 0, "send frame");
    PacketPtr packet(av_packet_alloc());
    // The loop ends when the encoder wants more input or has drained; every finished packet is
    // written at once.
    while (avcodec_receive_packet(encoder, packet.get()) >= 0) {
        // The muxer may change the stream's time base in avformat_write_header, so each packet is
        // rescaled from the encoder's base.
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        Check(av_interleaved_write_frame(output, packet.get()) >= 0, "write packet");
    }
}

// A clip with moving pictures and a tone: `videoCodec` at width x height, 25 fps, and AAC or
// MP2 stereo at 48000 Hz.
void MakeClip(const std::string& path, const char* videoCodec, const char* audioCodec, int width,
              int height, int seconds) {
    AVFormatContext* raw = nullptr;
    // With no format name, the muxer is guessed from the path's extension (.avi, .mp4 or .wmv for
    // the clips in RunBench).
    Check(avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str()) >= 0, "muxer");
    OutputPtr output(raw);
    const AVCodec* vcodec = avcodec_find_encoder_by_name(videoCodec);
    const AVCodec* acodec = avcodec_find_encoder_by_name(audioCodec);
    Check(vcodec && acodec, "clip encoders");
    CodecPtr venc(avcodec_alloc_context3(vcodec)), aenc(avcodec_alloc_context3(acodec));
    venc->width = width;
    venc->height = height;
    venc->time_base = {1, 25};
    venc->framerate = {25, 1};
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->gop_size = 25;
    // Three bits per pixel per second: 720 x 576 x 3 = 1,244,160 bit/s.
    venc->bit_rate = static_cast<int64_t>(width) * height * 3;
    if (output->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (std::string(videoCodec) == "libx264") av_opt_set(venc->priv_data, "preset", "fast", 0);
    Check(avcodec_open2(venc.get(), vcodec, nullptr) >= 0, "open video encoder");
    aenc->sample_rate = 48000;
    // Planar float is used when the encoder lists it. Otherwise the first listed format is kept,
    // and the fill loop below writes it as interleaved 16-bit samples.
    aenc->sample_fmt = acodec->sample_fmts[0];
    for (const AVSampleFormat* f = acodec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLTP) aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&aenc->ch_layout, 2);
    aenc->bit_rate = 128000;
    aenc->time_base = {1, 48000};
    if (output->oformat->flags & AVFMT_GLOBALHEADER) aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(aenc.get(), acodec, nullptr) >= 0, "open audio encoder");
    AVStream* vs = avformat_new_stream(output.get(), nullptr);
    AVStream* as = avformat_new_stream(output.get(), nullptr);
    avcodec_parameters_from_context(vs->codecpar, venc.get());
    avcodec_parameters_from_context(as->codecpar, aenc.get());
    vs->time_base = venc->time_base;
    as->time_base = aenc->time_base;
    // The program stream muxer needs room above the nominal rates, or it reports underflows.
    if (output->oformat->priv_class) av_opt_set(output->priv_data, "muxrate", "40000000", 0);
    Check(avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0, "create clip");
    Check(avformat_write_header(output.get(), nullptr) >= 0, "clip header");

    FramePtr picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    Check(av_frame_get_buffer(picture.get(), 0) >= 0, "picture");
    FramePtr samples(av_frame_alloc());
    samples->format = aenc->sample_fmt;
    samples->nb_samples = aenc->frame_size;
    av_channel_layout_copy(&samples->ch_layout, &aenc->ch_layout);
    Check(av_frame_get_buffer(samples.get(), 0) >= 0, "samples");
    int64_t sampleCount = 0;
    // 25 pictures per second, so a 60 s clip has 1500 pictures.
    for (int n = 0; n < seconds * 25; ++n) {
        av_frame_make_writable(picture.get());
        // A diagonal gradient that moves 3 levels per picture, plus 40 on a 16-pixel checkerboard
        // that flips every 5 pictures. Every picture differs, so the encoders have motion to code;
        // values wrap at 256.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture->data[0][y * picture->linesize[0] + x] =
                    static_cast<uint8_t>(x + y + 3 * n + ((x / 16 + y / 16 + n / 5) % 2) * 40);
        // Planes 1 and 2 are the 4:2:0 chroma planes, half the width and height, filled with sine
        // bands that shift per picture.
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < height / 2; ++y)
                for (int x = 0; x < width / 2; ++x)
                    picture->data[p][y * picture->linesize[p] + x] =
                        static_cast<uint8_t>(128 + 60 * std::sin((x + n * p) * 0.05));
        picture->pts = n;
        EncodeAndWrite(venc.get(), picture.get(), output.get(), vs);
        // Keeps the audio up with the pictures: samples are written while the count is below (n+1)
        // x 1920, compared as count x 25 < (n+1) x 48000 to stay in integers. With 1024-sample
        // frames, two frames (2048 samples) follow picture 0.
        while (sampleCount * 25 < static_cast<int64_t>(n + 1) * 48000) {
            av_frame_make_writable(samples.get());
            for (int i = 0; i < samples->nb_samples; ++i) {
                // The phase comes from the absolute sample index, so the 440 Hz tone runs on
                // across frame borders.
                const double v = 0.3 * std::sin(2 * M_PI * 440 * (sampleCount + i) / 48000.0);
                for (int c = 0; c < 2; ++c) {
                    if (aenc->sample_fmt == AV_SAMPLE_FMT_FLTP)
                        reinterpret_cast<float*>(samples->data[c])[i] = static_cast<float>(v);
                    else
                        reinterpret_cast<int16_t*>(samples->data[0])[2 * i + c] =
                            static_cast<int16_t>(v * 32767);
                }
            }
            // The time base is 1/48000, so pts counts samples.
            samples->pts = sampleCount;
            sampleCount += samples->nb_samples;
            EncodeAndWrite(aenc.get(), samples.get(), output.get(), as);
        }
    }
    // Null frames drain the encoders' delayed packets before the trailer is written.
    EncodeAndWrite(venc.get(), nullptr, output.get(), vs);
    EncodeAndWrite(aenc.get(), nullptr, output.get(), as);
    Check(av_write_trailer(output.get()) >= 0, "clip trailer");
}

// The engine on the worker's command line; `overlapped` false adds "-threads 1". True when the
// run converted the whole clip.
bool RunEngineConversion(const std::string& source, const std::string& outputPath,
                         bool overlapped) {
    CPartFile task(fs::path(source).filename().string(), source);
    // The task is probed first; PrepareConversion builds the command line words from it.
    ProbeTask(task);
    const ConversionRun run = PrepareConversion(task, outputPath);
    std::vector<std::string> words = run.words;
    // "-threads 1" goes after the worker's own words.
    if (!overlapped) words.insert(words.end(), {"-threads", "1"});
    RunEngineArgs(words, run.outputPath.c_str(), 0);
    return EngineLastRunCompleted();
}

// The floor: decode, drop to 15 fps by the engine's rule, scale to 480x320, encode with the
// worker's XviD and MP3 settings, write AVI; nothing else.
void RunFloorConversion(const std::string& source, const std::string& outputPath) {
    AVFormatContext* raw = nullptr;
    Check(avformat_open_input(&raw, source.c_str(), nullptr, nullptr) >= 0, "open source");
    InputPtr input(raw);
    Check(avformat_find_stream_info(input.get(), nullptr) >= 0, "stream info");
    const int vi = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int ai = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // Both a video and an audio stream are required.
    Check(vi >= 0 && ai >= 0, "source streams");
    auto openDecoder = [&](int index) {
        AVStream* st = input->streams[index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        CodecPtr dec(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(dec.get(), st->codecpar);
        // Gives the decoder the stream's time base, so the frames' best_effort_timestamp values
        // are in that base.
        dec->pkt_timebase = st->time_base;
        Check(avcodec_open2(dec.get(), codec, nullptr) >= 0, "open decoder");
        return dec;
    };
    CodecPtr vdec = openDecoder(vi), adec = openDecoder(ai);

    // raw is reused for the output context, which OutputPtr owns from here on.
    raw = nullptr;
    // The AVI muxer is named outright rather than guessed from outputPath.
    Check(avformat_alloc_output_context2(&raw, nullptr, "avi", outputPath.c_str()) >= 0, "avi");
    OutputPtr output(raw);
    const AVCodec* xvid = avcodec_find_encoder_by_name("libxvid");
    const AVCodec* lame = avcodec_find_encoder_by_name("libmp3lame");
    Check(xvid && lame, "profile encoders");
    CodecPtr venc(avcodec_alloc_context3(xvid)), aenc(avcodec_alloc_context3(lame));
    venc->width = 480;
    venc->height = 320;
    venc->time_base = {1, 15};
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->sample_aspect_ratio = {8, 9};
    venc->codec_tag = MKTAG('X', 'V', 'I', 'D');
    for (auto [key, value] : {std::pair{"qmin", "3"},
                              {"qmax", "5"},
                              {"bufsize", "4096"},
                              {"mbd", "2"},
                              {"bf", "2"},
                              {"flags", "+mv4"},
                              {"trellis", "0"},
                              {"cmp", "2"},
                              {"subcmp", "2"},
                              {"g", "300"}})
        av_opt_set(venc.get(), key, value, AV_OPT_SEARCH_CHILDREN);
    Check(avcodec_open2(venc.get(), xvid, nullptr) >= 0, "open xvid");
    // Audio keeps the source's sample rate and becomes stereo; a time base of 1 over that rate
    // makes pts a sample count.
    aenc->sample_rate = adec->sample_rate;
    aenc->sample_fmt = lame->sample_fmts[0];
    av_channel_layout_default(&aenc->ch_layout, 2);
    aenc->time_base = {1, adec->sample_rate};
    Check(avcodec_open2(aenc.get(), lame, nullptr) >= 0, "open lame");
    AVStream* vs = avformat_new_stream(output.get(), nullptr);
    AVStream* as = avformat_new_stream(output.get(), nullptr);
    avcodec_parameters_from_context(vs->codecpar, venc.get());
    avcodec_parameters_from_context(as->codecpar, aenc.get());
    vs->time_base = venc->time_base;
    as->time_base = aenc->time_base;
    Check(avio_open(&output->pb, outputPath.c_str(), AVIO_FLAG_WRITE) >= 0, "create output");
    Check(avformat_write_header(output.get(), nullptr) >= 0, "header");

    // Made on the first kept picture; sws_getCachedContext returns the same context while size and
    // format stay the same.
    SwsContext* scaler = nullptr;
    SwrContext* swr = nullptr;
    // Converts from the decoder's layout, format and rate to the encoder's; the rates are equal,
    // so only layout and format change.
    Check(swr_alloc_set_opts2(&swr, &aenc->ch_layout, aenc->sample_fmt, aenc->sample_rate,
                              &adec->ch_layout, adec->sample_fmt, adec->sample_rate, 0,
                              nullptr) >= 0 &&
              swr_init(swr) >= 0,
          "resampler");
    SwrPtr resampler(swr);
    // Decoded frames and encoder frames differ in size, so the converted samples are gathered here
    // and taken out in chunks of exactly frame_size.
    std::unique_ptr<AVAudioFifo, void (*)(AVAudioFifo*)> fifo(
        av_audio_fifo_alloc(aenc->sample_fmt, 2, aenc->frame_size), av_audio_fifo_free);
    FramePtr decoded(av_frame_alloc()), scaled(av_frame_alloc()), chunk(av_frame_alloc());
    scaled->format = AV_PIX_FMT_YUV420P;
    scaled->width = 480;
    scaled->height = 320;
    Check(av_frame_get_buffer(scaled.get(), 0) >= 0, "scaled picture");
    chunk->format = aenc->sample_fmt;
    chunk->nb_samples = aenc->frame_size;
    av_channel_layout_copy(&chunk->ch_layout, &aenc->ch_layout);
    Check(av_frame_get_buffer(chunk.get(), 0) >= 0, "audio chunk");
    // nextVideo counts output pictures and is their pts at 15 fps; nextAudio counts samples handed
    // to the encoder.
    int64_t nextVideo = 0, nextAudio = 0;
    const AVRational vtb = input->streams[vi]->time_base;

    auto takeVideo = [&](AVFrame* picture) {
        // The engine's rule for which pictures to keep: a picture is dropped when the output
        // runs more than 1.1 frames ahead of it (so both encode the same pictures; which of
        // three in five pictures are kept changes XviD's work by a fifth on some clips).
        const double ticks = picture->best_effort_timestamp == AV_NOPTS_VALUE
                                 ? static_cast<double>(nextVideo)
                                 : picture->best_effort_timestamp * av_q2d(vtb) * 15;
        // Trace at 25 fps with time base 1/25: pictures 0, 1, 2 (ticks 0, 0.6, 1.2) are kept as
        // outputs 0, 1, 2. Picture 3 (1.8) is dropped, since 1.8 - 3 = -1.2 < -1.1. A picture
        // without a timestamp gets a difference of 0 and is always kept.
        if (ticks - nextVideo < -1.1) return;  // drop: the output runs ahead
        scaler = sws_getCachedContext(scaler, picture->width, picture->height,
                                      static_cast<AVPixelFormat>(picture->format), 480, 320,
                                      AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        av_frame_make_writable(scaled.get());
        sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, scaled->data,
                  scaled->linesize);
        scaled->pts = nextVideo++;
        EncodeAndWrite(venc.get(), scaled.get(), output.get(), vs);
    };
    auto takeAudio = [&](AVFrame* samples) {
        uint8_t** converted = nullptr;
        // An upper bound on the output count, including what the resampler holds back; got is the
        // count actually produced.
        const int room = swr_get_out_samples(resampler.get(), samples->nb_samples);
        av_samples_alloc_array_and_samples(&converted, nullptr, 2, room, aenc->sample_fmt, 0);
        const int got =
            swr_convert(resampler.get(), converted, room,
                        const_cast<const uint8_t**>(samples->extended_data), samples->nb_samples);
        // The fifo copies the samples, so the buffer is freed right after each call.
        av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(converted), got);
        av_freep(&converted[0]);
        av_freep(&converted);
        // Only whole encoder frames leave the fifo; a remainder waits for the next decoded frame.
        while (av_audio_fifo_size(fifo.get()) >= aenc->frame_size) {
            av_frame_make_writable(chunk.get());
            av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(chunk->data), aenc->frame_size);
            chunk->pts = nextAudio;
            nextAudio += aenc->frame_size;
            EncodeAndWrite(aenc.get(), chunk.get(), output.get(), as);
        }
    };
    // One loop for both streams: take is takeVideo or takeAudio, and a null packet drains the
    // decoder.
    auto decode = [&](AVCodecContext* dec, const AVPacket* packet, auto&& take) {
        avcodec_send_packet(dec, packet);
        while (avcodec_receive_frame(dec, decoded.get()) >= 0) {
            take(decoded.get());
            av_frame_unref(decoded.get());
        }
    };
    PacketPtr packet(av_packet_alloc());
    // Packets of other streams are only unreferenced.
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == vi) decode(vdec.get(), packet.get(), takeVideo);
        if (packet->stream_index == ai) decode(adec.get(), packet.get(), takeAudio);
        av_packet_unref(packet.get());
    }
    // Order matters: drained decoders still feed the encoders, and the encoders must be drained
    // before the trailer.
    decode(vdec.get(), nullptr, takeVideo);
    decode(adec.get(), nullptr, takeAudio);
    EncodeAndWrite(venc.get(), nullptr, output.get(), vs);
    EncodeAndWrite(aenc.get(), nullptr, output.get(), as);
    Check(av_write_trailer(output.get()) >= 0, "trailer");
    // The scaler has no owning pointer, unlike the resampler and fifo, so it is freed by hand.
    sws_freeContext(scaler);
}

struct Figures {
    double wallSeconds = 0, cpuSeconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

std::string SelfPath() {
    std::error_code error;
    // This program's own path, so that it can start itself as a child; empty on failure, which
    // RunBench reports.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

// The peak resident memory of this process so far, in KiB (its own: counted from its exec on).
long OwnPeakKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Starts `arguments` as a process of its own and measures it until it ends. The peak memory is
// what the process wrote to `peakFile` when given (the kernel's figure for a started process
// also counts the memory of the one that started it), else the kernel's.
Figures Measure(const std::vector<std::string>& arguments, const std::string& peakFile = "") {
    // A copy, because posix_spawn takes non-const char* arguments.
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's output and errors go to /dev/null, so only the parent's figures are printed.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // So that what has been printed shows before a wait that may be long.
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    Figures f;
    // posix_spawn does not search PATH, so argv[0] must be a path. Both callers pass paths built
    // from SelfPath. On failure f stays default, with ok false.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        f.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // CPU time is user plus system time of the child.
        f.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                       usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        // ru_maxrss is in KiB on Linux; a peak file replaces it below.
        f.peakKiB = usage.ru_maxrss;
        if (!peakFile.empty()) {
            std::ifstream in(peakFile);
            long own = 0;
            // A missing or unreadable peak file gives 0, for example when the child died before
            // writing it.
            f.peakKiB = in >> own ? own : 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return f;
}

// Takes a copy, so sorting leaves the caller's order alone. {3,1,2} gives 2; {4,1,3,2} gives
// (2+3)/2 = 2.5; empty gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return "load " + one + " " + five + " " + fifteen;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The whole file as bytes; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The figures of one pipeline over the rounds.
struct Series {
    std::vector<Figures> runs;
    // An empty series is not ok, so PrintSeries reports it as failed.
    bool AllOk() const {
        return !runs.empty() &&
               std::all_of(runs.begin(), runs.end(), [](const Figures& f) { return f.ok; });
    }
    double Wall() const { return MedianOf(&Figures::wallSeconds); }
    double Cpu() const { return MedianOf(&Figures::cpuSeconds); }
    double PeakMiB() const {
        std::vector<double> v;
        for (const Figures& f : runs) v.push_back(f.peakKiB / 1024.0);
        return Median(v);
    }
    // field is a pointer to member, so one function serves both wall and CPU time.
    double MedianOf(double Figures::*field) const {
        std::vector<double> v;
        for (const Figures& f : runs) v.push_back(f.*field);
        return Median(v);
    }
};

// The median over the rounds of a's figure divided by b's.
double PairRatio(const Series& a, const Series& b, double Figures::*field) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.runs.size() && i < b.runs.size(); ++i)
        ratios.push_back(a.runs[i].*field / (b.runs[i].*field));
    return Median(ratios);
}

double PairPeakRatio(const Series& a, const Series& b) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.runs.size() && i < b.runs.size(); ++i)
        ratios.push_back(static_cast<double>(a.runs[i].peakKiB) / b.runs[i].peakKiB);
    return Median(ratios);
}

void PrintSeries(const char* clip, const char* pipeline, double seconds, const Series& s,
                 bool withPeak = true) {
    if (!s.AllOk()) {
        std::printf("  %-24s %-10s failed\n", clip, pipeline);
        return;
    }
    // src-s/s is source seconds per wall second: a 60 s clip in 20 s of wall time gives 3.00.
    std::printf("  %-24s %-10s wall %7.2f s (%6.2f src-s/s)  cpu %7.2f s", clip, pipeline, s.Wall(),
                seconds / s.Wall(), s.Cpu());
    if (withPeak) std::printf("  peak %6.1f MiB", s.PeakMiB());
    std::printf("\n");
}

// The child: one conversion. Exit status 0 when it converted.
int RunChild(const std::string& what, const std::string& source, const std::string& output) {
    av_log_set_level(AV_LOG_ERROR);
    bool converted = true;
    // Any name other than "floor" runs the engine, overlapped only for "overlapped".
    if (what == "floor")
        RunFloorConversion(source, output);
    else
        converted = RunEngineConversion(source, output, what == "overlapped");
    // Measure reads this file as the child's own peak. It is written even when the engine did not
    // finish; a floor failure throws first, so no file is written.
    std::ofstream(output + ".peak") << OwnPeakKiB() << "\n";
    return converted ? 0 : 1;
}

}  // namespace

int RunBench(int argc, char** argv) {
    // The pieces it runs as processes of their own, also for looking at one by hand:
    //   --child overlapped|alone|floor SOURCE OUTPUT     one conversion
    //   --clip PATH VIDEO AUDIO WIDTH HEIGHT SECONDS     one generated clip
    if (argc == 5 && std::string(argv[1]) == "--child") return RunChild(argv[2], argv[3], argv[4]);
    // Makes one clip, the way RunBench does, for looking at by hand.
    if (argc == 8 && std::string(argv[1]) == "--clip") {
        MakeClip(argv[2], argv[3], argv[4], std::atoi(argv[5]), std::atoi(argv[6]),
                 std::atoi(argv[7]));
        return 0;
    }
    // A bad or zero number becomes 1 through atoi's 0.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    av_log_set_level(AV_LOG_ERROR);
    const std::string self = SelfPath();
    if (self.empty()) {
        std::fprintf(stderr, "convert_bench: cannot find its own program\n");
        return 2;
    }
    // The process id keeps folders of runs at the same time apart.
    const fs::path dir =
        fs::temp_directory_path() / ("reelsmith-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Clip {
        const char* name;
        const char* file;
        const char* video;
        const char* audio;
        int width, height;
    } clips[] = {
        {"720x576 mpeg4+mp3 avi", "pal.avi", "mpeg4", "libmp3lame", 720, 576},
        {"1280x720 h264+aac mp4", "hd.mp4", "libx264", "aac", 1280, 720},
        {"640x480 wmv2+wmav2 wmv", "vga.wmv", "wmv2", "wmav2", 640, 480},
    };
    std::printf("clips of %d s, %d rounds; each conversion a process of its own, in turn\n",
                seconds, rounds);
    // Runs this program again in --child mode; its peak file sits beside the output.
    auto child = [&](const char* what, const std::string& source, const std::string& output) {
        return Measure({self, "--child", what, source, output}, output + ".peak");
    };
    for (const Clip& clip : clips) {
        const std::string source = (dir / clip.file).string();
        MakeClip(source, clip.video, clip.audio, clip.width, clip.height, seconds);
        // The same output names serve every round and clip, so each run overwrites the last.
        const std::string overlappedOut = (dir / "overlapped.avi").string();
        const std::string aloneOut = (dir / "alone.avi").string();
        const std::string floorOut = (dir / "floor.avi").string();
        const std::string loadBefore = LoadAverage();
        Series overlapped, alone, floor;
        bool identical = true;
        for (int r = 0; r < rounds; ++r) {
            overlapped.runs.push_back(child("overlapped", source, overlappedOut));
            alone.runs.push_back(child("alone", source, aloneOut));
            floor.runs.push_back(child("floor", source, floorOut));
            // Compares the files of this round; one difference leaves identical false for the
            // clip.
            identical = identical && ReadBytes(overlappedOut) == ReadBytes(aloneOut);
        }
        std::printf("%s (%s before, %s after)\n", clip.name, loadBefore.c_str(),
                    LoadAverage().c_str());
        PrintSeries(clip.name, "overlapped", seconds, overlapped);
        PrintSeries(clip.name, "alone", seconds, alone);
        PrintSeries(clip.name, "floor", seconds, floor);
        // Ratios are printed only when every run of all three pipelines succeeded.
        if (overlapped.AllOk() && alone.AllOk() && floor.AllOk()) {
            std::printf("  alone/floor:      wall %.3f  cpu %.3f  memory %.3f\n",
                        PairRatio(alone, floor, &Figures::wallSeconds),
                        PairRatio(alone, floor, &Figures::cpuSeconds), PairPeakRatio(alone, floor));
            std::printf("  overlapped/floor: wall %.3f  cpu %.3f  memory %.3f\n",
                        PairRatio(overlapped, floor, &Figures::wallSeconds),
                        PairRatio(overlapped, floor, &Figures::cpuSeconds),
                        PairPeakRatio(overlapped, floor));
            std::printf("  overlapped/alone: wall %.3f  cpu %.3f\n",
                        PairRatio(overlapped, alone, &Figures::wallSeconds),
                        PairRatio(overlapped, alone, &Figures::cpuSeconds));
        }
        std::printf("  the two engine outputs are %s\n",
                    identical ? "byte-identical" : "DIFFERENT");
        fs::remove(source);
    }

    // Memory against the clip's length, and the batch, on the first clip's kind at 20 s.
    const Clip& first = clips[0];
    // At most 20 s; with SECONDS below 20, both clips have the same length.
    const int shortSeconds = std::min(20, seconds);
    const std::string shortClip = (dir / "short.avi").string();
    // The short clip stays on disk: the batch copies it below.
    MakeClip(shortClip, first.video, first.audio, first.width, first.height, shortSeconds);
    const std::string longClip = (dir / "long.avi").string();
    MakeClip(longClip, first.video, first.audio, first.width, first.height, seconds);
    Series shortRuns, longRuns;
    for (int r = 0; r < rounds; ++r) {
        shortRuns.runs.push_back(child("overlapped", shortClip, (dir / "s.avi").string()));
        longRuns.runs.push_back(child("overlapped", longClip, (dir / "l.avi").string()));
    }
    fs::remove(longClip);
    std::printf("peak memory, overlapped engine, %s: %d s %.1f MiB, %d s %.1f MiB\n", first.name,
                shortSeconds, shortRuns.PeakMiB(), seconds, longRuns.PeakMiB());

    // From build/bench/convert_bench this gives build/bin/reelsmith-cli.
    const fs::path cli = fs::path(self).parent_path().parent_path() / "bin" / "reelsmith-cli";
    if (fs::exists(cli)) {
        std::vector<std::string> copies;
        for (int i = 0; i < 8; ++i) {
            const fs::path copy = dir / ("copy" + std::to_string(i) + ".avi");
            fs::copy_file(shortClip, copy, fs::copy_options::overwrite_existing);
            copies.push_back(copy.string());
        }
        Series one, two;
        const std::string loadBefore = LoadAverage();
        // At least 2 rounds: 3 rounds give 2, 5 give 4.
        for (int r = 0; r < std::max(2, rounds - 1); ++r) {
            for (const char* jobs : {"1", "2"}) {
                const fs::path out = dir / (std::string("batch") + jobs);
                // Each batch writes to an empty folder, so files from an earlier run are not
                // there.
                fs::remove_all(out);
                std::vector<std::string> arguments = {cli.string(), "convert", "-j",
                                                      jobs,         "-o",      out.string()};
                arguments.insert(arguments.end(), copies.begin(), copies.end());
                (jobs[0] == '1' ? one : two).runs.push_back(Measure(arguments));
            }
        }
        std::printf("batch of 8 copies of the %d s clip (%s before, %s after)\n", shortSeconds,
                    loadBefore.c_str(), LoadAverage().c_str());
        // 8 files of shortSeconds each are the source seconds; no peak is printed, since the
        // kernel's figure would count this program too.
        PrintSeries("8 files", "-j 1", 8.0 * shortSeconds, one, false);
        PrintSeries("8 files", "-j 2", 8.0 * shortSeconds, two, false);
        if (one.AllOk() && two.AllOk())
            std::printf("  -j 2 / -j 1: wall %.3f  cpu %.3f\n",
                        PairRatio(two, one, &Figures::wallSeconds),
                        PairRatio(two, one, &Figures::cpuSeconds));
    } else {
        std::printf("batch: %s not built\n", cli.string().c_str());
    }
    // Removes the clips, copies and outputs left in the folder.
    fs::remove_all(dir);
    return 0;
}

int main(int argc, char** argv) {
    try {
        return RunBench(argc, argv);
    } catch (const std::exception& e) {
        // Reports a failed Check, or a filesystem error, and returns 2, also in child mode.
        std::fprintf(stderr, "convert_bench: %s\n", e.what());
        return 2;
    }
}
