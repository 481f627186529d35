// Conversions and probes of users' files in child processes (the program's worker mode,
// jobs/child_worker.h), so that a decoder that crashes, aborts or runs out of memory on a
// hostile file costs that file alone: the caller keeps its state, the child holds nothing that
// outlives it.
//
// Enters: a probed task, its output path, a progress handler and a stop latch. Leaves: the
// outcome; the output file when the child converted or was stopped with a complete file. The
// partial file and the RealMedia script are made and removed here, in the parent, whatever
// becomes of the child. Threads: ConvertInChild may run on several threads at once (one child
// each); a ProbeChild is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jobs/conversion_runner.h"

class CPartFile;

namespace platform {
class ChildProcess;
class ChildServer;
class StopLatch;
}  // namespace platform

// How to start a child: the program and the words before the parent's pid.
struct ChildProgram {
    ChildProgram() = default;
    explicit ChildProgram(std::vector<std::string> programWords, bool keepInput = false)
        : words(std::move(programWords)), keepStandardInput(keepInput) {}

    std::vector<std::string> words;
    // Whether the child reads this process's standard input (a probe of "-"); else none.
    bool keepStandardInput = false;
    // The fork server the conversions' children come from (StartChildServer), shared by the
    // copies; without it, or once it has gone, each child is started on its own.
    std::shared_ptr<platform::ChildServer> server;
    // Whether each child's engine runs on one thread: when conversions run side by side they
    // keep the cores busy, and a run's second thread would only make them take turns (two
    // 20 s clips at once: 0.38 s on one thread each, 0.46 s on two).
    bool oneThreadEach = false;
};

// The program of the conversion and probe children in its worker mode: the command-line program
// beside this one in `programFolder` (the program folder by default), which loads no toolkit,
// so that a child starts in milliseconds even when the window starts it; this program itself
// when that one is not there (its worker mode answers the same).
ChildProgram ConversionChildProgram();
ChildProgram ConversionChildProgram(const std::string& programFolder);

// Starts a fork server of `program`'s children for a batch, so that each conversion's child
// starts without loading the libraries again; it ends with the last copy of `program`. False
// (the children are started one by one) when it cannot start.
bool StartChildServer(ChildProgram& program);

// One progress report of a child's conversion, as the engine made it.
struct ChildProgress {
    int32_t totalFrames = 0;
    int32_t currentFrame = 0;
    double seconds = 0;
};
using ChildProgressHandler = std::function<void(const ChildProgress&)>;

// Converts `task` into `outputPath` in a child of its own and returns when the child has
// ended. `onProgress` (may be empty) is called on this thread for each report. Once `stop` (may
// be null) is tripped the child is told to stop (SIGTERM, repeated until it ends; SIGKILL when
// it has not ended after some seconds). A child that dies fails the file with "the conversion
// process ended: signal 11 (segmentation fault)".
ConversionOutcome ConvertInChild(const ChildProgram& program, const CPartFile& task,
                                 const std::string& outputPath, int row,
                                 const ChildProgressHandler& onProgress,
                                 const platform::StopLatch* stop);

// Probes added files, one after another, in one child that is started at the first probe and
// again after it died.
class ProbeChild {
public:
    explicit ProbeChild(ChildProgram program);
    ~ProbeChild();
    ProbeChild(const ProbeChild&) = delete;
    ProbeChild& operator=(const ProbeChild&) = delete;

    // As ProbeTask: probes task.FilePath and copies the results into the task (unknown values
    // when the source could not be opened or the child died on it). True when it was opened.
    bool Probe(CPartFile& task, int row);

private:
    const ChildProgram program_;
    std::unique_ptr<platform::ChildProcess> child_;
    std::string received_;
};
