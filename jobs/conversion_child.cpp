#include "jobs/conversion_child.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jobs/child_records.h"
#include "jobs/child_worker.h"
#include "jobs/part_file.h"
#include "jobs/realmedia_script.h"
#include "platform/child_process.h"
#include "platform/folders.h"

namespace {

using Clock = std::chrono::steady_clock;

// A stop is repeated this often until the child ends (a stop that came just before its run
// began handling the signal would be lost otherwise), and made final after the grace period.
constexpr int kStopRepeatMilliseconds = 100;
constexpr auto kStopGrace = std::chrono::seconds(10);

// The command-line program, installed beside the window.
constexpr char kLightChildName[] = "reelsmith-cli";

std::unique_ptr<platform::ChildProcess> StartChild(const ChildProgram& program,
                                                   std::string* error) {
    if (program.server) {
        if (auto child = program.server->Fork(error)) return child;
        // The server has gone (killed from outside): this child starts on its own.
    }
    std::vector<std::string> words = program.words;
    words.push_back(std::to_string(::getpid()));
    return platform::ChildProcess::Spawn(words, error, program.keepStandardInput);
}

std::string EndedReason(int status) {
    const std::string how = platform::DescribeChildEnd(status);
    return "the conversion process ended: " + (how.empty() ? "without a result" : how);
}

bool ReadResult(records::Reader& fields, EngineRunOutcome* run) {
    int64_t completed = 0, finished = 0, stopped = 0, opened = 0;
    if (!fields.Int(&completed) || !fields.Int(&finished) || !fields.Int(&stopped) ||
        !fields.Int(&opened) || !fields.Int(&run->framesWritten) || !fields.Text(&run->error) ||
        !fields.AtEnd())
        return false;
    run->completed = completed != 0;
    run->finishedOutput = finished != 0;
    run->stopped = stopped != 0;
    run->openedInput = opened != 0;
    return true;
}

bool ReadProgress(records::Reader& fields, ChildProgress* progress) {
    int64_t total = 0, current = 0;
    if (!fields.Int(&total) || !fields.Int(&current) || !fields.Real(&progress->seconds) ||
        !fields.AtEnd())
        return false;
    progress->totalFrames = static_cast<int32_t>(total);
    progress->currentFrame = static_cast<int32_t>(current);
    return true;
}

ConversionOutcome Failure(std::string message) {
    ConversionOutcome outcome;
    outcome.message = std::move(message);
    return outcome;
}

}  // namespace

ChildProgram ConversionChildProgram() { return ConversionChildProgram(platform::ProgramFolder()); }

ChildProgram ConversionChildProgram(const std::string& programFolder) {
    const std::string light = programFolder + "/" + kLightChildName;
    if (!programFolder.empty() && ::access(light.c_str(), X_OK) == 0)
        return ChildProgram{{light, kConversionChildFlag}};
    return ChildProgram{{platform::OwnExecutable(), kConversionChildFlag}};
}

bool StartChildServer(ChildProgram& program) {
    // A child reading this process's standard input must be started by it.
    if (program.keepStandardInput || program.words.empty()) return false;
    std::vector<std::string> words = program.words;
    const auto flag = std::find(words.begin(), words.end(), kConversionChildFlag);
    if (flag == words.end()) return false;
    *flag = kConversionServerFlag;
    std::string error;
    program.server = platform::ChildServer::Start(words, &error);
    return program.server != nullptr;
}

ConversionOutcome ConvertInChild(const ChildProgram& program, const CPartFile& task,
                                 const std::string& outputPath, int row,
                                 const ChildProgressHandler& onProgress,
                                 const platform::StopLatch* stop) {
    if (stop != nullptr && stop->Tripped()) {
        // Stopped before it began: no file made, no child started.
        ConversionOutcome outcome;
        outcome.result = ConversionResult::Stopped;
        return outcome;
    }
    ConversionFiles files(task, outputPath);
    if (!files.Error().empty()) return Failure(files.Error());
    std::string error;
    std::unique_ptr<platform::ChildProcess> child = StartChild(program, &error);
    if (!child) return Failure(error);
    records::Writer request(records::kConvert);
    std::vector<std::string> words = files.Words();
    // The same bytes either way: "-threads 1" only keeps the engine's stages on one thread.
    if (program.oneThreadEach) words.insert(words.begin(), {"-threads", "1"});
    request.Int(row).Text(files.PartPath()).Int(static_cast<int64_t>(words.size()));
    for (const std::string& word : words) request.Text(word);
    // What the confined child may read: the source, its script, and the program's folder (the
    // script's plugins).
    std::vector<std::string> readable{task.FilePath, files.EngineInput(),
                                      platform::ProgramFolder()};
    if (!files.ScriptPath().empty()) readable.push_back(files.ScriptPath());
    request.Int(static_cast<int64_t>(readable.size()));
    for (const std::string& path : readable) request.Text(path);
    child->Send(request.Bytes());  // a child that is gone already says so below

    std::string received;
    bool haveResult = false;
    bool malformed = false;
    EngineRunOutcome run;
    bool stopping = false;
    bool killedHere = false;  // the stop's last resort
    Clock::time_point stopSince;
    for (;;) {
        if (!stopping && stop != nullptr && stop->Tripped()) {
            stopping = true;
            stopSince = Clock::now();
        }
        if (stopping) {
            killedHere = Clock::now() - stopSince >= kStopGrace;
            child->Signal(killedHere ? SIGKILL : SIGTERM);
        }
        pollfd fds[2] = {{child->ChannelFd(), POLLIN, 0},
                         {stopping || !stop ? -1 : stop->Fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, stopping ? kStopRepeatMilliseconds : -1);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0 || fds[0].revents == 0) continue;
        if (!child->Receive(&received)) break;  // the child closed its end or ended
        char type = 0;
        std::string fields;
        records::Take taken;
        while ((taken = records::TakeRecord(&received, &type, &fields)) == records::Take::Whole) {
            records::Reader reader(std::move(fields));
            ChildProgress progress;
            if (type == records::kProgress && ReadProgress(reader, &progress)) {
                if (onProgress) onProgress(progress);
            } else if (type == records::kResult && !haveResult && ReadResult(reader, &run)) {
                haveResult = true;
            } else {
                malformed = true;
                break;
            }
        }
        if (taken == records::Take::Malformed || malformed) {
            malformed = true;
            child->Signal(SIGKILL);
            break;
        }
        if (haveResult) break;
    }
    // The child's work is over: closing the channel ends it.
    child->CloseChannel();
    if (malformed) return Failure("the conversion process sent a malformed report");
    // Its file is whole and closed when its result comes; a served child's end is its server's
    // to collect, while this lane goes on with the next file.
    if (haveResult && child->Served()) return files.Finish(run);
    const int status = child->Wait();
    const bool cleanEnd = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (haveResult && cleanEnd) return files.Finish(run);
    if (stopping && WIFSIGNALED(status) &&
        (WTERMSIG(status) == SIGTERM || (killedHere && WTERMSIG(status) == SIGKILL))) {
        // Stopped before its engine run took the stop itself: no complete file to keep.
        ConversionOutcome outcome;
        outcome.result = ConversionResult::Stopped;
        return outcome;
    }
    return Failure(EndedReason(status));
}

ProbeChild::ProbeChild(ChildProgram program) : program_(std::move(program)) {}

ProbeChild::~ProbeChild() = default;

bool ProbeChild::Probe(CPartFile& task, int row) {
    ClearProbeResults(task);
    if (task.FilePath.empty()) return false;
    // The path is one word: no part of it is read as an option. Without a script of its own
    // the probe reads the source itself, never another's script; a name no script can carry
    // is not probed at all (its conversion is refused too).
    std::string script, scriptError;
    std::string input = ResolveOwnEngineInput(task.FilePath, 0, &script, &scriptError);
    struct ScriptRemover {
        const std::string& path;
        ~ScriptRemover() {
            if (!path.empty()) ::unlink(path.c_str());
        }
    } remover{script};
    if (!scriptError.empty()) input = FitsAviSynthScript(task.FilePath) ? task.FilePath : "";
    if (input.empty()) return false;

    // A child that died since the last probe is started again; one that dies on this file
    // fails this probe alone.
    if (child_ && child_->Ended()) child_.reset();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A child that had probed before may have died since, at any moment up to now.
        const bool reused = child_ != nullptr;
        if (!child_) {
            std::string error;
            child_ = StartChild(program_, &error);
            if (!child_) return false;
            received_.clear();
        }
        if (!child_->Send(records::Writer(records::kProbe).Int(row).Text(input).Bytes())) {
            child_.reset();
            continue;
        }
        for (;;) {
            char type = 0;
            std::string fields;
            const records::Take taken = records::TakeRecord(&received_, &type, &fields);
            if (taken == records::Take::NotYet) {
                if (child_->Receive(&received_)) continue;
                child_.reset();
                if (reused) break;  // perhaps not on this file: once more with a new one
                return false;       // it died on this file
            }
            int64_t opened = 0, total = 0, width = 0, height = 0, channels = 0;
            double duration = 0, rate = 0;
            records::Reader reader(std::move(fields));
            if (taken == records::Take::Malformed || type != records::kProbed ||
                !reader.Int(&opened) || !reader.Real(&duration) || !reader.Real(&rate) ||
                !reader.Int(&total) || !reader.Int(&width) || !reader.Int(&height) ||
                !reader.Int(&channels) || !reader.AtEnd()) {
                child_.reset();
                return false;
            }
            if (opened == 0) return false;
            task.DurationSeconds = static_cast<float>(duration);
            task.FrameRate = static_cast<float>(rate);
            task.TotalFrames = total;
            task.FrameWidth = static_cast<int32_t>(width);
            task.FrameHeight = static_cast<int32_t>(height);
            task.AudioChannels = static_cast<int32_t>(channels);
            return true;
        }
    }
    return false;
}
