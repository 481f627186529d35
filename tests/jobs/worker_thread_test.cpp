// The worker against a host of the tests' own: which rows it runs, into which outputs, when it
// stops, and that it hands its end to the GUI thread. The engine is replaced by a recorder
// here; the dialog tests run the real engine.
#include "jobs/worker_thread.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include "jobs/part_file.h"

namespace {

class FakeHost : public wxEvtHandler, public WorkerHost {
public:
    FakeHost() {
        Bind(EVT_WORKER_ENDED, [this](wxThreadEvent& event) {
            ended = true;
            endingSignal = event.GetInt();
        });
        Bind(EVT_TASK_FINISHED, [this](wxThreadEvent& event) {
            std::lock_guard<std::mutex> lock(mutex);
            finished.emplace_back(event.GetInt(), event.GetPayload<ConversionOutcome>());
        });
    }

    size_t FinishedCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return finished.size();
    }

    CPartFile& Add(const std::string& name, int32_t state = TASK_WAITING) {
        tasks.push_back(std::make_unique<CPartFile>(name, "/sources/" + name));
        tasks.back()->State = state;
        return *tasks.back();
    }

    int TaskCount() const override { return static_cast<int>(tasks.size()); }
    CPartFile* TaskOfRow(int row) const override { return tasks.at(row).get(); }
    std::string OutputFolder() const override { return "/outputs/"; }
    wxEvtHandler* EventHandler() override { return this; }

    std::vector<std::unique_ptr<CPartFile>> tasks;
    bool ended = false;
    int endingSignal = -1;
    std::mutex mutex;
    std::vector<std::pair<int, ConversionOutcome>> finished;  // EVT_TASK_FINISHED, as handled
};

// What the worker handed to the engine, recorded on the worker's thread.
struct Call {
    int row;
    std::string outputPath;
    std::string sourcePath;
    bool onGuiThread;
    bool progressGoesToHost;
    size_t finishedEventsHandledBefore;  // EVT_TASK_FINISHED the host had handled at the start
};

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        StopRequested = 0;
        ReceivedSignal = 0;
    }
    void TearDown() override { ReceivedSignal = 0; }

    // Starts a worker for `host` as the dialog does and lets the GUI thread run until its end
    // event has been handled. `onRun` is called by the recorder after recording each run.
    void RunWorker(FakeHost& host, std::function<void(int row)> onRun = nullptr) {
        auto* worker = new MyWorkerThread(
            host, [this, &host, onRun](const CPartFile& task, const std::string& output,
                                       EngineProgressSink* sink, int row) {
                const auto* events = dynamic_cast<EventProgressSink*>(sink);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    calls.push_back({row, output, task.FilePath, wxThread::IsMain(),
                                     events != nullptr && events->Target() == &host,
                                     host.FinishedCount()});
                }
                if (onRun) onRun(row);
                ConversionOutcome outcome;
                outcome.result = row % 2 ? ConversionResult::Failed : ConversionResult::Converted;
                outcome.message = "outcome of row " + std::to_string(row);
                outcome.framesWritten = 10 * row;
                return outcome;
            });
        ASSERT_EQ(worker->Create(), wxTHREAD_NO_ERROR);
        ASSERT_EQ(worker->Run(), wxTHREAD_NO_ERROR);
        wxStopWatch watch;
        while (!host.ended && watch.Time() < 30000) {
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            wxMilliSleep(5);
        }
        ASSERT_TRUE(host.ended) << "the worker's end never reached the GUI thread";
    }

    std::vector<int> Rows() {
        std::vector<int> rows;
        for (const Call& call : calls) rows.push_back(call.row);
        return rows;
    }

    std::mutex mutex;
    std::vector<Call> calls;
};

TEST_F(WorkerTest, ConvertsEveryTaskNotDoneInRowOrderOffTheGuiThread) {
    FakeHost host;
    host.Add("first.wmv");
    host.Add("done.avi", TASK_DONE);
    host.Add("stopped.flv", TASK_CONVERTING);
    host.Add("first.mpg");  // same base name as row 0: gets a name of its own

    RunWorker(host);

    EXPECT_EQ(Rows(), (std::vector<int>{0, 2, 3}));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].outputPath, "/outputs/first.avi");
    EXPECT_EQ(calls[1].outputPath, "/outputs/stopped.avi");
    EXPECT_EQ(calls[2].outputPath, "/outputs/first (1).avi");
    EXPECT_EQ(calls[1].sourcePath, "/sources/stopped.flv");
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_FALSE(calls[i].onGuiThread);
        EXPECT_TRUE(calls[i].progressGoesToHost) << "row " << calls[i].row;
        // Each task's end reached the host before the next task started.
        EXPECT_EQ(calls[i].finishedEventsHandledBefore, i) << "row " << calls[i].row;
    }
    // One EVT_TASK_FINISHED per run, with its row and the run's outcome as it was returned.
    ASSERT_EQ(host.finished.size(), 3u);
    const int rows[] = {0, 2, 3};
    for (size_t i = 0; i < 3; ++i) {
        const auto& [row, outcome] = host.finished[i];
        EXPECT_EQ(row, rows[i]);
        EXPECT_EQ(outcome.result, row % 2 ? ConversionResult::Failed : ConversionResult::Converted);
        EXPECT_EQ(outcome.message, "outcome of row " + std::to_string(row));
        EXPECT_EQ(outcome.framesWritten, 10 * row);
    }
    // The run is marked over, and no sink is left for the engine.
    EXPECT_EQ(StopRequested, 1);
    EXPECT_EQ(ActiveProgressSink.load(), nullptr);
}

TEST_F(WorkerTest, NothingToConvertStillEndsTheRun) {
    struct Case {
        const char* what;
        std::vector<int32_t> states;
    } cases[] = {
        {"empty list", {}},
        {"every task done", {TASK_DONE, TASK_DONE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        StopRequested = 0;
        FakeHost host;
        for (int32_t state : c.states) host.Add("clip.avi", state);
        RunWorker(host);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(StopRequested, 1);
    }
}

TEST_F(WorkerTest, StopEndsTheWorkerAfterTheRunInHand) {
    struct Case {
        const char* what;
        bool engineClearsTheFlagAfterwards;
    } cases[] = {
        {"stop pressed during the run", false},
        // The press fell just before the next run started, whose start cleared the engine's
        // flag: the worker must still not go on.
        {"stop pressed as the next run started", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        StopRequested = 0;
        FakeHost host;
        host.Add("a.avi");
        host.Add("b.avi");
        host.Add("c.avi");
        RunWorker(host, [&](int row) {
            if (row != 1) return;
            MyWorkerThread::RequestStop();
            if (c.engineClearsTheFlagAfterwards) StopRequested = 0;
        });
        EXPECT_EQ(Rows(), (std::vector<int>{0, 1}));
        EXPECT_EQ(host.finished.size(), 2u) << "the stopped run's end must still be told";
        EXPECT_EQ(StopRequested, 1);
    }
}

// Ctrl+C or SIGTERM during a run (the engine's handler records it) ends the run in hand as
// Stop does, and with it the whole run of the list; the end event names the signal.
TEST_F(WorkerTest, ASignalDuringARunEndsTheWorkerAndIsTold) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        calls.clear();
        StopRequested = 0;
        ReceivedSignal = 0;
        FakeHost host;
        host.Add("a.avi");
        host.Add("b.avi");
        host.Add("c.avi");
        RunWorker(host, [&](int row) {
            if (row == 1) ReceivedSignal = signal;  // as the engine's handler does
        });
        EXPECT_EQ(Rows(), (std::vector<int>{0, 1}));
        EXPECT_EQ(host.endingSignal, signal);
    }
    // Without a signal the end event says none.
    calls.clear();
    ReceivedSignal = 0;
    FakeHost host;
    host.Add("a.avi");
    RunWorker(host);
    EXPECT_EQ(host.endingSignal, 0);
}

// The dialog reads a progress report's values from the engine's run state when it handles the
// report. If the next run started before the dialog had caught up, the last report of a task
// would be read with the next task's values and the finished task would never become done.
TEST_F(WorkerTest, NextRunWaitsUntilTheHostHandledThePreviousRunsReports) {
    FakeHost host;
    host.Add("a.avi");
    host.Add("b.avi");
    std::atomic<int> handledReports{0};
    std::atomic<bool> firstRunOver{false};
    std::atomic<int> handledWhenSecondRunStarted{-1};

    auto* worker = new MyWorkerThread(
        host, [&](const CPartFile&, const std::string&, EngineProgressSink*, int row) {
            if (row == 0) {
                host.CallAfter([&] { ++handledReports; });  // the run's last report
                firstRunOver = true;
            } else {
                handledWhenSecondRunStarted = handledReports.load();
            }
            return ConversionOutcome{};
        });
    ASSERT_EQ(worker->Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(worker->Run(), wxTHREAD_NO_ERROR);
    // The GUI thread is busy well past the worker's pause after the first run.
    while (!firstRunOver) wxMilliSleep(5);
    wxMilliSleep(1000);
    EXPECT_EQ(handledWhenSecondRunStarted, -1) << "the second run started before the host "
                                                  "had handled the first run's reports";
    wxStopWatch watch;
    while (!host.ended && watch.Time() < 30000) {
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        wxMilliSleep(5);
    }
    ASSERT_TRUE(host.ended);
    EXPECT_EQ(handledWhenSecondRunStarted, 1);
}

}  // namespace
