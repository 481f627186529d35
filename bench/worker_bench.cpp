// The window's conversion path without a display: the rows' conversions of its worker
// (jobs/row_conversions.h) with the children the window has (the command-line program of the
// build, forked by a server per run), on a batch of 8 copies of a 20 s clip at 2 conversions at
// once against 1, in alternation, and against the same conversions one after another in this
// process with the engine on one thread ("-threads 1"); then what a child costs per file: a
// batch of 100 tiny files through the worker against the same conversions in this process, and
// a tiny clip converted in a child started on its own, in a child forked by a server, and in
// this process, in turn, over 100 files; then the peak memory of a conversion child. Medians
// are printed, with the machine's load.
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
    // As the window's run: children forked by a server that lives as long as the run, each
    // on one thread when they run side by side.
    ChildProgram program = WindowsChild();
    StartChildServer(program);
    program.oneThreadEach = atOnce > 1;
    RowConversions conversions(tasks, out.string() + "/", atOnce,
                               ConversionsInChildren(std::move(program)));
    int failed = 0;
    const auto start = Clock::now();
    conversions.Run(nullptr, [&failed](int, const ConversionOutcome& outcome) {
        if (outcome.result != ConversionResult::Converted) ++failed;
    });
    const double wall = Since(start);
    if (failed > 0) std::printf("  (%d of %zu files failed)\n", failed, sources.size());
    return wall;
}

// The same conversions one after another in this process; the wall time. `oneThread` runs
// the engine on one thread (no overlapped stages, no codec threads).
double RunInProcess(const std::vector<CPartFile>& sources, const fs::path& out,
                    bool oneThread = false) {
    fs::remove_all(out);
    fs::create_directories(out);
    const auto start = Clock::now();
    int index = 0;
    for (const CPartFile& source : sources) {
        const std::string output = (out / (std::to_string(index++) + ".avi")).string();
        if (!oneThread) {
            RunConversion(source, output, nullptr, 0);
            continue;
        }
        ConversionFiles files(source, output);
        std::vector<std::string> words{"-threads", "1"};
        words.insert(words.end(), files.Words().begin(), files.Words().end());
        files.Finish(RunConversionEngine(words, files.PartPath(), nullptr, 0));
    }
    return Since(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (IsConversionChildMode(argc, argv)) return RunConversionChild(argc, argv);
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
    std::vector<double> one, two, single, ratios, singleRatios;
    for (int round = 0; round < rounds; ++round) {
        one.push_back(RunWorker(clips, 1, scratch / "out"));
        two.push_back(RunWorker(clips, 2, scratch / "out"));
        single.push_back(RunInProcess(clips, scratch / "out", true));
        ratios.push_back(two.back() / one.back());
        singleRatios.push_back(two.back() / single.back());
    }
    std::printf("worker, 8 clips of 20 s (load %s, %d rounds):\n", Load().c_str(), rounds);
    std::printf("  1 at once %.2f s, 2 at once %.2f s, ratio %.2f\n", Median(one), Median(two),
                Median(ratios));
    std::printf(
        "  single-threaded runs one after another %.2f s; 2 at once against them, ratio %.2f\n",
        Median(single), Median(singleRatios));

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

    // What a child costs per file: 100 tiny files, in a child started on its own, in a child
    // a server forked and in this process, in turn.
    ChildProgram served = WindowsChild();
    StartChildServer(served);
    std::vector<double> started, forked, inProcess;
    const fs::path out = scratch / "tiny";
    fs::create_directories(out);
    for (int i = 0; i < 100; ++i) {
        auto start = Clock::now();
        ConvertInChild(WindowsChild(), tiny, (out / "a.avi").string(), 0, nullptr, nullptr);
        started.push_back(Since(start));
        start = Clock::now();
        ConvertInChild(served, tiny, (out / "b.avi").string(), 0, nullptr, nullptr);
        forked.push_back(Since(start));
        start = Clock::now();
        RunConversion(tiny, (out / "c.avi").string(), nullptr, 0);
        inProcess.push_back(Since(start));
        for (const char* name : {"a.avi", "b.avi", "c.avi"}) fs::remove(out / name);
    }
    std::vector<double> startedExtra, forkedExtra;
    for (size_t i = 0; i < inProcess.size(); ++i) {
        startedExtra.push_back(started[i] - inProcess[i]);
        forkedExtra.push_back(forked[i] - inProcess[i]);
    }
    std::printf(
        "100 tiny files (load %s): in this process %.1f ms; a child's start-up and confinement "
        "per file: started on its own %.1f ms, forked by a server %.1f ms\n",
        Load().c_str(), 1000 * Median(inProcess), 1000 * Median(startedExtra),
        1000 * Median(forkedExtra));

    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("peak memory of a conversion child: %.1f MB\n", children.ru_maxrss / 1024.0);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
