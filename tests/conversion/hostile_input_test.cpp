// Files and option values from outside that once ended the process, hung it or were reported
// as converted when nothing was: each run ends with its own stated failure, or converts what
// the file holds.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
extern "C" {
#include <libavformat/avformat.h>
}
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jobs/conversion.h"
#include "jobs/engine_run_state.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"
#include "tests/conversion/program_run.h"
#include "tests/media/test_media.h"
#include "tests/support/recorded_run.h"

namespace {

using engine_test::FileSize;
using engine_test::RunConversion;
using engine_test::RunProbe;

std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Probes and converts `source` as the worker does.
RunResult ConvertAsWorker(const std::string& source, const std::string& output) {
    CPartFile task(FileNameOf(source), source);
    ProbeTask(task);
    return conversiontest::ConvertAsProgram(task, output);
}

// The worker's option line straight to the engine, which then makes the output itself.
RunResult ConvertOnEngineLine(const std::string& source, const std::string& output) {
    CPartFile task(FileNameOf(source), source);
    ProbeTask(task);
    const ConversionRun run = PrepareConversion(task, output);
    return RunConversion(run.commandLine, run.outputPath);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every hostile file: the run ends (no abort of the process), fails with a message when the
// file gives no picture, and otherwise converts the pictures of the stream that has them, in
// the time they take.
TEST(HostileInputTest, EachFileConvertsWhatItHoldsOrFailsWithAReason) {
    RunResult last;
    testmedia::TempDir dir;
    for (const testmedia::HostileInfo& h : testmedia::AllHostileMedia()) {
        SCOPED_TRACE(h.name);
        const std::string source = testmedia::MakeHostileMedia(h.kind, dir.path().string());
        const std::string output = dir.File(h.name + ".out.avi");
        last = ConvertAsWorker(source, output);
        EXPECT_EQ(last.completed, h.converts) << last.error;
        if (!h.converts) {
            EXPECT_NE(last.error, "");
            // At most the one picture a decoder made up where the data was cut short.
            EXPECT_LE(last.frames_written, h.kind == testmedia::Hostile::DataCutAt100);
            continue;
        }
        EXPECT_EQ(last.error, "");
        EXPECT_GT(last.frames_written, 0);
        // Two seconds at 15 frames a second: a damaged timestamp neither repeats a picture
        // for an hour nor puts the sound hours later (where the muxer refuses it at the end).
        EXPECT_LE(last.frames_written, 32);
        const std::vector<int> numbers = testmedia::DecodeFrameNumbers(output);
        // Frame slots the encoder left empty show the picture before them again.
        EXPECT_LE(static_cast<int64_t>(numbers.size()), last.frames_written);
        EXPECT_FALSE(numbers.empty());
        if (h.pictures) {
            // The pictures of the source's picture stream, in order: every one carries its
            // frame number, so none comes from a stream of grey or missing pictures.
            ASSERT_GE(numbers.size(), 25u);
            EXPECT_EQ(std::count(numbers.begin(), numbers.end(), -1), 0);
            EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        }
    }
}

// Writes a copy of `source` whose video packets number `first` to `last` (counted from 0) have
// their second half overwritten, so that the decoder conceals those pictures.
void WriteWithDamagedPictures(const std::string& source, const std::string& path, int first,
                              int last) {
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AVFormatContext* context = nullptr;
    ASSERT_EQ(avformat_open_input(&context, source.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(context, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    int number = 0;
    while (av_read_frame(context, packet) >= 0) {
        if (context->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (number >= first && number <= last && packet->pos > 0 && packet->size > 8) {
                for (int i = packet->size / 2; i < packet->size; ++i)
                    bytes[static_cast<size_t>(packet->pos) + i] = static_cast<char>(0xff);
            }
            ++number;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    std::ofstream(path, std::ios::binary) << bytes;
}

// Damaged pictures: a run of nothing but pictures the decoder made up fails; a file with some
// damaged pictures among good ones converts.
TEST(HostileInputTest, DamagedPicturesAloneAreNoConversion) {
    RunResult last;
    testmedia::TempDir dir;
    last = ConvertAsWorker(
        testmedia::MakeHostileMedia(testmedia::Hostile::DataCutAt100, dir.path().string()),
        dir.File("cut.avi"));
    EXPECT_FALSE(last.completed);
    EXPECT_EQ(last.error,
              "Input stream #0.0: every picture decoded was damaged; the output holds no real "
              "picture");

    const std::string damaged = dir.File("damaged.avi");
    WriteWithDamagedPictures(testmedia::MediaPath("avi_mpeg4_mp3.avi"), damaged, 10, 12);
    int damagedPictures = 0;
    testmedia::ForEachPicture(damaged, [&](const AVFrame* picture) {
        if ((picture->flags & AV_FRAME_FLAG_CORRUPT) || picture->decode_error_flags)
            ++damagedPictures;
    });
    ASSERT_GT(damagedPictures, 0) << "the fixture damaged no picture";
    last = ConvertAsWorker(damaged, dir.File("damaged.out.avi"));
    EXPECT_TRUE(last.completed) << last.error;
    EXPECT_GE(last.frames_written, 25);
}

// Writes a WAV file of 16-bit silence whose header states `rate` and `channels`.
void WriteWav(const std::string& path, uint32_t rate, uint16_t channels, uint32_t dataBytes) {
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    const uint16_t blockAlign = static_cast<uint16_t>(channels * 2);
    bytes += "RIFF";
    put(36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(channels, 2);
    put(rate, 4);
    put(rate * blockAlign, 4);
    put(blockAlign, 2);
    put(16, 2);
    bytes += "data";
    put(dataBytes, 4);
    bytes.append(dataBytes, '\0');
    std::ofstream(path, std::ios::binary) << bytes;
}

// Sound values from the file that the resampler and the encoder cannot take are refused with a
// reason before they reach them; usual values still convert.
TEST(HostileInputTest, SoundValuesOutOfRangeAreRefused) {
    RunResult last;
    testmedia::TempDir dir;
    struct Case {
        uint32_t rate;
        uint16_t channels;
        std::string message;  // empty: converts
    };
    const Case cases[] = {
        {100000000, 2, "the sound cannot be converted: its sample rate is out of range"},
        {2000000000, 2, "the sound cannot be converted: its sample rate is out of range"},
        {48000, 100, "the sound cannot be converted: its channel count is out of range"},
        {44100, 6, ""},
        {8000, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const std::string source = dir.File("sound.wav");
        WriteWav(source, c.rate, c.channels, 200000);
        last = ConvertAsWorker(source, dir.File("sound.avi"));
        EXPECT_EQ(last.completed, c.message.empty()) << last.error;
        if (!c.message.empty()) {
            EXPECT_TRUE(Contains(last.error, c.message)) << last.error;
        }
    }
}

// The first video stream of a multi-bitrate file holds no packet: the probe describes the
// stream that has pictures (its frame rate, not a guess made without data).
TEST(HostileInputTest, ProbeDescribesTheStreamWithPictures) {
    RunResult last;
    testmedia::TempDir dir;
    last = RunProbe(
        testmedia::MakeHostileMedia(testmedia::Hostile::EmptyFirstVideo, dir.path().string()));
    EXPECT_TRUE(last.opened_input);
    EXPECT_FLOAT_EQ(last.probe.frame_rate, 25);
    EXPECT_EQ(last.probe.frame_width, 160);
    EXPECT_NEAR(last.probe.total_frames, 51, 1);
}

// A FIFO with no writer would block the reader for ever, a folder has no data: both are
// refused before anything is read, in the probe and in a conversion.
TEST(HostileInputTest, NonRegularFilesAreRefused) {
    RunResult last;
    testmedia::TempDir dir;
    const std::string fifo = dir.File("clip.avi");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.File("folder.avi");
    std::filesystem::create_directory(folder);
    for (const std::string& source : {fifo, folder}) {
        SCOPED_TRACE(source);
        last = RunProbe(source);
        EXPECT_FALSE(last.opened_input);
        EXPECT_EQ(last.error, source + ": not a regular file");
        const std::string output = dir.File("out.avi");
        last = RunConversion("-i " + source + " -f avi", output);
        EXPECT_FALSE(last.completed);
        EXPECT_EQ(last.error, source + ": not a regular file");
    }
}

// Option values whose sums or negations overflow, and a start before the beginning, which
// made the sync rule repeat the first picture without end: each is refused with a message.
TEST(HostileInputTest, OptionValuesOutOfRangeAreRefused) {
    RunResult last;
    testmedia::TempDir dir;
    const std::string source = testmedia::MediaPath("avi_mpeg4_mp3.avi");
    struct Case {
        std::string options;
        std::string message;
    };
    const Case cases[] = {
        {"-padright 2147483646", "out of range"},
        {"-padtop 2147483646 -padbottom 2147483646", "out of range"},
        {"-rc_override -5,-1,-2147483648", "-rc_override: bad value"},
        {"-rc_override 0,10,-2147483648", "-rc_override: bad value"},
        {"-dc -2147483648", "-dc -2147483648 is out of range"},
        {"-dc 2147483647", "out of range"},
        {"-ss -5", "-ss: a start time before the beginning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string output = dir.File("out.avi");
        last = RunConversion("-i " + source + " -vcodec mpeg4 -acodec libmp3lame " + c.options,
                             output);
        EXPECT_FALSE(last.completed);
        EXPECT_TRUE(Contains(last.error, c.message)) << last.error;
        EXPECT_LT(FileSize(output), 4096);
    }
    // The same values within range still convert.
    last =
        RunConversion("-i " + source + " -vcodec mpeg4 -padright 16 -rc_override 0,10,-50 -ss 0.5",
                      dir.File("fine.avi"));
    EXPECT_TRUE(last.completed) << last.error;
}

// Output folders that cannot take the file say why, and nothing is converted: the program's
// runner before any run, the engine when it is handed the line and makes the output itself.
TEST(HostileInputTest, UnusableOutputFolderSaysWhy) {
    RunResult last;
    testmedia::TempDir dir;
    std::ofstream(dir.File("plain")) << "x";
    struct Case {
        std::string output;
        std::string reason;
    };
    std::vector<Case> cases = {
        {dir.File("missing/out.avi"), "No such file or directory"},
        {dir.File("plain/out.avi"), "Not a directory"},
    };
    if (geteuid() != 0) {  // the superuser writes into read-only folders
        std::filesystem::create_directory(dir.File("readonly"));
        chmod(dir.File("readonly").c_str(), 0555);
        cases.push_back({dir.File("readonly/out.avi"), "Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string source = testmedia::MediaPath("avi_mpeg4_mp3.avi");
        last = ConvertAsWorker(source, c.output);
        EXPECT_FALSE(last.completed);
        EXPECT_EQ(last.error, "cannot write in the output folder " +
                                  c.output.substr(0, c.output.rfind('/') + 1) + ": " + c.reason);
        last = ConvertOnEngineLine(source, c.output);
        EXPECT_FALSE(last.completed);
        EXPECT_EQ(last.error, c.output + ": could not create the output: " + c.reason);
    }
}

// A full disk, stood in for by a file-size limit in a child process (SIGXFSZ ignored, so the
// write fails instead of killing it): the run fails and says the file is too large.
TEST(HostileInputTest, FullDiskSaysSo) {
    RunResult last;
    testmedia::TempDir dir;
    const std::string source = testmedia::MediaPath("avi_mpeg4_mp3_long_20s.avi");
    const std::string output = dir.File("out.avi");
    const std::string report = dir.File("report");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &limit);
        last = ConvertAsWorker(source, output);
        std::ofstream(report) << last.completed << "\n" << last.error;
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    std::ifstream in(report);
    std::string completed, message;
    std::getline(in, completed);
    std::getline(in, message);
    EXPECT_EQ(completed, "0");
    EXPECT_TRUE(Contains(
        message,
        output + ": could not write a packet: the file is too large for this disk or limit"))
        << message;
}

}  // namespace
