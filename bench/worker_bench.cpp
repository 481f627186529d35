// The window's conversion path without a display: the rows' conversions of its worker
// (jobs/row_conversions.h) with the children the window starts (the command-line program of the
// build), on a batch of 8 copies of a 20 s clip at 2 conversions at once against 1, in
// alternation; then what a child costs per file: a batch of 100 tiny files through the worker
// against the same conversions in this process, and a tiny clip converted in a child against
// the same conversion in this process, alternating, over 100 files; then the peak memory of a
// conversion child. Medians are printed, with the machine's load.
//
//   build/bench/worker_bench [ROUNDS]   (default 2)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "jobs/child_worker.h"
#include "jobs/conversion_child.h"
#include "jobs/conversion_runner.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"
#include "jobs/row_conversions.h"
#include "tests/media/test_media.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

// The children the window starts: the command-line program of this build.
const ChildProgram& WindowsChild() {
    static const ChildProgram program = ConversionChildProgram(REELSMITH_BIN_DIR);
    return program;
}

// One run of the worker's conversions over `sources` into a fresh folder; the wall time.
double RunWorker(const std::vector<CPartFile>& sources, int atOnce, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<const CPartFile*> tasks;
    for (const CPartFile& source : sources) tasks.push_back(&source);
    RowConversions conversions(
        tasks, out.string() + "/", atOnce,
        [](const CPartFile& task, const std::string& output, int row,
           const ChildProgressHandler& onProgress, const platform::StopLatch& stop) {
            return ConvertInChild(WindowsChild(), task, output, row, onProgress, &stop);
        });
    int failed = 0;
    const auto start = Clock::now();
    conversions.Run(nullptr, [&failed](int, const ConversionOutcome& outcome) {
        if (outcome.result != ConversionResult::Converted) ++failed;
    });
    const double wall = Since(start);
    if (failed > 0) std::printf("  (%d of %zu files failed)\n", failed, sources.size());
    return wall;
}

// The same conversions one after another in this process; the wall time.
double RunInProcess(const std::vector<CPartFile>& sources, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    const auto start = Clock::now();
    int index = 0;
    for (const CPartFile& source : sources)
        RunConversion(source, (out / (std::to_string(index++) + ".avi")).string(), nullptr, 0);
    return Since(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], kConversionChildFlag) == 0)
        return RunConversionChild(argc, argv);
    const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 2;
    const fs::path scratch =
        fs::temp_directory_path() / ("reelsmith-worker-bench-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    std::printf("conversion children: %s\n", WindowsChild().words.front().c_str());

    // The window's path: 8 copies of a 20 s clip, 2 at once against 1.
    std::vector<CPartFile> clips;
    for (int i = 0; i < 8; ++i) {
        const fs::path copy = scratch / ("clip" + std::to_string(i) + ".avi");
        fs::copy_file(testmedia::MediaPath("avi_mpeg4_mp3_long_20s.avi"), copy);
        CPartFile task(copy.filename().string(), copy.string());
        ProbeTask(task);
        clips.push_back(task);
    }
    std::vector<double> one, two, ratios;
    for (int round = 0; round < rounds; ++round) {
        one.push_back(RunWorker(clips, 1, scratch / "out"));
        two.push_back(RunWorker(clips, 2, scratch / "out"));
        ratios.push_back(two.back() / one.back());
    }
    std::printf("worker, 8 clips of 20 s (load %s, %d rounds):\n", Load().c_str(), rounds);
    std::printf("  1 at once %.2f s, 2 at once %.2f s, ratio %.2f\n", Median(one), Median(two),
                Median(ratios));

    // A batch of 100 tiny files through the worker, one at a time, against the same
    // conversions in this process: what the batch costs per file beyond the conversions.
    CPartFile tiny("tiny.avi", testmedia::MediaPath("avi_mpeg4_mp3.avi"));
    ProbeTask(tiny);
    const std::vector<CPartFile> batch(100, tiny);
    std::vector<double> batchExtra;
    for (int round = 0; round < rounds; ++round) {
        const double worker = RunWorker(batch, 1, scratch / "batch");
        const double inProcess = RunInProcess(batch, scratch / "batch");
        batchExtra.push_back((worker - inProcess) / static_cast<double>(batch.size()));
    }
    std::printf(
        "a batch of 100 tiny files through the worker (load %s): %.1f ms per file beyond "
        "the conversions\n",
        Load().c_str(), 1000 * Median(batchExtra));

    // What a child costs per file: 100 tiny files, in a child and in this process in turn.
    std::vector<double> inChild, inProcess;
    const fs::path out = scratch / "tiny";
    fs::create_directories(out);
    for (int i = 0; i < 100; ++i) {
        auto start = Clock::now();
        ConvertInChild(WindowsChild(), tiny, (out / "a.avi").string(), 0, nullptr, nullptr);
        inChild.push_back(Since(start));
        start = Clock::now();
        RunConversion(tiny, (out / "b.avi").string(), nullptr, 0);
        inProcess.push_back(Since(start));
        fs::remove(out / "a.avi");
        fs::remove(out / "b.avi");
    }
    std::vector<double> extra;
    for (size_t i = 0; i < inChild.size(); ++i) extra.push_back(inChild[i] - inProcess[i]);
    std::printf(
        "100 tiny files (load %s): in a child %.1f ms, in this process %.1f ms, the "
        "child's start-up and confinement %.1f ms per file\n",
        Load().c_str(), 1000 * Median(inChild), 1000 * Median(inProcess), 1000 * Median(extra));

    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("peak memory of a conversion child: %.1f MB\n", children.ru_maxrss / 1024.0);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
