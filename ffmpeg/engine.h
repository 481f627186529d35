// The conversion engine's entry: the only engine header that jobs/, app/ and cli/ include.
//
// One RunEngine call is one complete run: parse the option string (which opens the inputs
// and, with an output path, creates the output), transcode when there is something to
// transcode, release everything. A run is a value in (RunRequest, RunControl) and a value out
// (RunResult); it keeps nothing in the process after it returns, so any number of runs may go
// at once on threads of their own, each with its own request and control.
//
// Two process-wide things a run touches: the handling of SIGINT and SIGTERM (while any run
// lasts the engine handles both, and a signal ends every run in progress as Stop does), and
// the gate of the XviD encoders (opening one waits while a run codes with one, since the
// library sets tables all its encoders share: encoder_calls.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
struct EngineRun;
}

// What the probe of a run's inputs found: the last input opened decides, and within it the
// last video and the last audio stream. A run that tried no input leaves it all at zero.
struct ProbeValues {
    // Seconds; the no-value marker (about -9.2e12, shown as "N/A") when unknown.
    float duration_seconds = 0;
    int32_t frame_width = 0, frame_height = 0;  // as players show the picture
    float frame_rate = 0;
    int32_t total_frames = 0;  // duration times frame rate; 0 when either is unknown
    int32_t audio_channels = 0;
};

// One progress report of a run, made on a thread of the engine and handed to the sink.
struct ProgressReport {
    int32_t task_index = 0;  // RunRequest::task_index
    ProbeValues probe;       // what the probe of the run's inputs found
    // Frames encoded and seconds written so far; in the final report of a run that was not
    // stopped, current_frame is the probe's total_frames.
    int32_t current_frame = 0;
    double progress_seconds = 0;
};

// Told of each progress report and of the final report of a run. Both are called inside the
// run, one call at a time and in order, on a thread of the engine (the run's own, or the
// writer thread of its overlapped stages); an implementation must return quickly and must not
// wait for the run.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void OnProgress(const ProgressReport& report) = 0;
    // The run transcoded to its end without a stop.
    virtual void OnFinalReport(const ProgressReport& report) = 0;
};

// A stop request that any thread may make and the run reads. Copies share one flag, so one
// token may stop several runs, or a run and the batch around it.
class StopToken {
public:
    StopToken() : flag_(std::make_shared<std::atomic<int32_t>>(0)) {}
    // A token that reads (and sets) a flag the caller keeps, which must outlive every run that
    // holds the token: the flag is set when it is not 0.
    static StopToken Watching(std::atomic<int32_t>& flag) {
        return StopToken(std::shared_ptr<std::atomic<int32_t>>(std::shared_ptr<void>(), &flag));
    }

    void RequestStop() const { flag_->store(1); }
    bool StopRequested() const { return flag_->load() != 0; }

private:
    explicit StopToken(std::shared_ptr<std::atomic<int32_t>> flag) : flag_(std::move(flag)) {}
    std::shared_ptr<std::atomic<int32_t>> flag_;
};

// Points where a test looks into a run; empty in the program.
struct RunHooks {
    // After the option string was parsed (and the output created), before the loop, on the
    // run's thread: the parse result and the run.
    std::function<void(int parseResult, engine::EngineRun& run)> after_parse;
    // In the loop, after each packet read and before it is processed, on the run's thread (a
    // stop asked there is seen at the next pass).
    std::function<void()> packet_read;
};

// What to run: an option string, or option words, and where the output goes.
struct RunRequest {
    // The option string, read as typed: tokens between single spaces, the argument of an
    // option whose name begins with "i" may hold spaces (see engine/options.h, SplitOptions).
    // Used when `words` is empty.
    std::string text;
    // Option words already split: the word after "-i" is the input path whole, whatever it
    // holds. The worker and `reelsmith convert` hand sources to the engine this way.
    std::vector<std::string> words;
    // The output file; none for a probe.
    std::optional<std::string> output_path;
    // Handed back in every progress report (the row of the task in a list).
    int32_t task_index = 0;

    static RunRequest FromText(std::string text, std::optional<std::string> output = {}) {
        RunRequest request;
        request.text = std::move(text);
        request.output_path = std::move(output);
        return request;
    }
    static RunRequest FromWords(std::vector<std::string> words,
                                std::optional<std::string> output = {}) {
        RunRequest request;
        request.words = std::move(words);
        request.output_path = std::move(output);
        return request;
    }
};

// What the caller keeps while the run goes: its stop, where its progress goes, and the hooks.
// The caller owns the sink and keeps it alive for the run.
struct RunControl {
    StopToken stop;
    ProgressSink* progress = nullptr;  // may be null: the reports are dropped
    RunHooks hooks;
};

// How a run ended.
struct RunResult {
    // -1 when the run did not ask to end the process, otherwise the exit status a command-line
    // program would have ended with: 0 for -h, -L, -version, -formats; 1 for an option error.
    int exit_status = -1;
    // Transcoded to its end: an output was written with its trailer, no stop was requested, no
    // signal arrived, nothing failed, and the output holds something (a packet at all, and a
    // picture in every video stream it has).
    bool completed = false;
    // Every output's trailer was written: after a completed run, and after a run that a stop
    // or a signal ended within its loop (the complete file that Stop leaves).
    bool finished_output = false;
    // Stop was requested (on the control's token) or a signal arrived before the run ended.
    bool stopped = false;
    int signal = 0;             // the SIGINT or SIGTERM that arrived during the run, else 0
    bool opened_input = false;  // at least one input was opened (the probe values are fresh)
    bool probed = false;        // an input was tried: `probe` holds what it found
    ProbeValues probe;
    // The first line of the last error message the run printed, "" when it printed none.
    std::string error;
    // Video frames written to the output's first video stream (empty frames that repeat the one
    // before included); 0 when none or no video.
    int64_t frames_written = 0;
    bool stages_overlapped = false;  // the loop ran with its stages overlapped
};

// Runs the engine once. May be called on any thread, by several threads at once.
RunResult RunEngine(const RunRequest& request, RunControl& control);

// The engine's process-wide variable for signals, written by its handler of SIGINT and SIGTERM
// (which may only store to a lock-free atomic): every signal adds 256 and leaves its number
// in the low byte. A run notes the count when it begins and ends as Stop does when it grows.
extern std::atomic<uint64_t> EngineSignalsReceived;
