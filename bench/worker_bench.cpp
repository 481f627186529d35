// The window's conversion path without a display: the worker (jobs/worker_thread.h) with its
// conversion children, on a batch of 8 copies of a 20 s clip at 2 conversions at once against
// 1, in alternation; then what a child costs per file (a tiny clip converted in a child against
// the same conversion in this process, alternating, over 100 files) and the peak memory of a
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
#include <wx/app.h>
#include <wx/init.h>
#include <wx/utils.h>

#include "jobs/child_worker.h"
#include "jobs/conversion_child.h"
#include "jobs/conversion_runner.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"
#include "jobs/worker_thread.h"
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

class Host : public wxEvtHandler, public WorkerHost {
public:
    Host() {
        Bind(EVT_WORKER_ENDED, [this](wxThreadEvent&) { ended = true; });
    }
    int TaskCount() const override { return static_cast<int>(tasks.size()); }
    CPartFile* TaskOfRow(int row) const override { return tasks[row].get(); }
    std::string OutputFolder() const override { return folder; }
    wxEvtHandler* EventHandler() override { return this; }
    int ConversionsAtOnce() const override { return atOnce; }

    std::vector<std::unique_ptr<CPartFile>> tasks;
    std::string folder;
    int atOnce = 1;
    bool ended = false;
};

// One run of the worker over `sources` into a fresh folder; the wall time.
double RunWorker(const std::vector<CPartFile>& sources, int atOnce, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    Host host;
    host.folder = out.string() + "/";
    host.atOnce = atOnce;
    for (const CPartFile& source : sources)
        host.tasks.push_back(std::make_unique<CPartFile>(source));
    const auto start = Clock::now();
    auto* worker = new MyWorkerThread(host);
    if (worker->Create() != wxTHREAD_NO_ERROR || worker->Run() != wxTHREAD_NO_ERROR) return -1;
    while (!host.ended) {
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        wxMilliSleep(1);
    }
    return Since(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], kConversionChildFlag) == 0)
        return RunConversionChild(argc, argv);
    const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 2;
    const wxInitializer toolkit;
    if (!toolkit.IsOk()) return 2;
    const fs::path scratch =
        fs::temp_directory_path() / ("reelsmith-worker-bench-" + std::to_string(::getpid()));
    fs::create_directories(scratch);

    // The window's path: 8 copies of a 20 s clip, 2 at once against 1.
    std::vector<CPartFile> clips;
    for (int i = 0; i < 8; ++i) {
        const fs::path copy = scratch / ("clip" + std::to_string(i) + ".avi");
        fs::copy_file(testmedia::MediaPath("avi_mpeg4_mp3_long_20s.avi"), copy);
        CPartFile task(copy.filename().string(), copy.string());
        ProbeTask(task, 0);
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

    // What a child costs per file: 100 tiny files, in a child and in this process in turn.
    CPartFile tiny("tiny.avi", testmedia::MediaPath("avi_mpeg4_mp3.avi"));
    ProbeTask(tiny, 0);
    const ChildProgram program = OwnProgramAsChild();
    std::vector<double> inChild, inProcess;
    const fs::path out = scratch / "tiny";
    fs::create_directories(out);
    for (int i = 0; i < 100; ++i) {
        auto start = Clock::now();
        ConvertInChild(program, tiny, (out / "a.avi").string(), 0, nullptr, nullptr);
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
