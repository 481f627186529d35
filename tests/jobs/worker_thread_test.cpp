// The worker against a host of the tests' own: which rows it runs, into which outputs, how many
// at once, when it stops, and that it hands each row's reports and its end to the GUI thread.
// The conversion is replaced by a recorder here, except in the tests that run real children.
#include "jobs/worker_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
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
#include "jobs/probe.h"
#include "tests/media/test_media.h"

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
            events.push_back("finished " + std::to_string(event.GetInt()));
        });
        Bind(wxEVT_COMMAND_MENU_SELECTED, [this](wxCommandEvent& event) {
            if (event.GetId() != ID_CONVERT_PROGRESS) return;
            const auto* state = static_cast<const EngineRunStateRecord*>(event.GetClientData());
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back("progress " + std::to_string(state->CurrentTaskIndex) + " " +
                             std::to_string(state->CurrentFrame) + "/" +
                             std::to_string(state->TotalFrames));
        });
    }

    CPartFile& Add(const std::string& name, int32_t state = TASK_WAITING,
                   const std::string& folder = "/sources/") {
        tasks.push_back(std::make_unique<CPartFile>(name, folder + name));
        tasks.back()->State = state;
        return *tasks.back();
    }

    int TaskCount() const override { return static_cast<int>(tasks.size()); }
    CPartFile* TaskOfRow(int row) const override { return tasks.at(row).get(); }
    std::string OutputFolder() const override { return outputFolder; }
    wxEvtHandler* EventHandler() override { return this; }
    int ConversionsAtOnce() const override { return atOnce; }

    std::vector<std::unique_ptr<CPartFile>> tasks;
    std::string outputFolder = "/outputs/";
    int atOnce = 1;
    bool ended = false;
    int endingSignal = -1;
    std::mutex mutex;
    std::vector<std::pair<int, ConversionOutcome>> finished;  // EVT_TASK_FINISHED, as handled
    std::vector<std::string> events;                          // progress and finished, as handled
};

// What the worker handed to the conversion, recorded on the lane's thread.
struct Call {
    int row;
    std::string outputPath;
    std::string sourcePath;
    bool onGuiThread;
};

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        StopRequested = 0;
        ReceivedSignal = 0;
    }
    void TearDown() override { ReceivedSignal = 0; }

    // Starts a worker for `host` as the dialog does and lets the GUI thread run until its end
    // event has been handled. Each run reports frames 1/2 and 2/2 and then calls `onRun`.
    void RunWorker(FakeHost& host,
                   std::function<void(int row, const platform::StopLatch& stop)> onRun = nullptr) {
        Start(host, [this, onRun](const CPartFile& task, const std::string& output, int row,
                                  const ChildProgressHandler& onProgress,
                                  const platform::StopLatch& stop) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                calls.push_back({row, output, task.FilePath, wxThread::IsMain()});
            }
            onProgress({2, 1, 0.5});
            onProgress({2, 2, 1.0});
            if (onRun) onRun(row, stop);
            ConversionOutcome outcome;
            outcome.result = row % 2 ? ConversionResult::Failed : ConversionResult::Converted;
            outcome.message = "outcome of row " + std::to_string(row);
            outcome.framesWritten = 10 * row;
            return outcome;
        });
    }

    void Start(FakeHost& host, ConversionRunner runner) {
        auto* worker = new MyWorkerThread(host, std::move(runner));
        ASSERT_EQ(worker->Create(), wxTHREAD_NO_ERROR);
        ASSERT_EQ(worker->Run(), wxTHREAD_NO_ERROR);
        wxStopWatch watch;
        while (!host.ended && watch.Time() < 60000) {
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            wxMilliSleep(5);
        }
        ASSERT_TRUE(host.ended) << "the worker's end never reached the GUI thread";
    }

    std::vector<int> Rows() {
        std::vector<int> rows;
        for (const Call& call : calls) rows.push_back(call.row);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::mutex mutex;
    std::vector<Call> calls;
};

TEST_F(WorkerTest, ConvertsEveryTaskNotDoneOffTheGuiThreadAndTellsEachRowsReports) {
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
    for (const Call& call : calls) EXPECT_FALSE(call.onGuiThread) << "row " << call.row;
    // Each row's reports, with their own values, then its end; one by one in row order.
    std::vector<std::string> expected;
    for (int row : {0, 2, 3}) {
        const std::string r = std::to_string(row);
        expected.insert(expected.end(),
                        {"progress " + r + " 1/2", "progress " + r + " 2/2", "finished " + r});
    }
    EXPECT_EQ(host.events, expected);
    // One EVT_TASK_FINISHED per run, with its row and the run's outcome as it was returned.
    ASSERT_EQ(host.finished.size(), 3u);
    for (const auto& [row, outcome] : host.finished) {
        EXPECT_EQ(outcome.result, row % 2 ? ConversionResult::Failed : ConversionResult::Converted);
        EXPECT_EQ(outcome.message, "outcome of row " + std::to_string(row));
        EXPECT_EQ(outcome.framesWritten, 10 * row);
    }
    EXPECT_EQ(StopRequested, 1) << "the run is not marked over";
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
        host.atOnce = 2;
        for (int32_t state : c.states) host.Add("clip.avi", state);
        RunWorker(host);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(StopRequested, 1);
    }
}

TEST_F(WorkerTest, StopEndsTheWorkerAfterTheRunInHand) {
    FakeHost host;
    host.Add("a.avi");
    host.Add("b.avi");
    host.Add("c.avi");
    bool stopSeen = false;
    RunWorker(host, [&](int row, const platform::StopLatch& stop) {
        if (row != 1) return;
        MyWorkerThread::RequestStop();
        stopSeen = stop.Tripped();
    });
    EXPECT_EQ(Rows(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(stopSeen) << "the running conversion was not told to stop";
    EXPECT_EQ(host.finished.size(), 2u) << "the stopped run's end must still be told";
    EXPECT_EQ(StopRequested, 1);
}

// Up to N conversions at once, started in row order; Stop stops every running one, and no
// other starts.
TEST_F(WorkerTest, UpToNConversionsRunAtOnceAndStopStopsEveryOne) {
    FakeHost host;
    host.atOnce = 3;
    for (int i = 0; i < 6; ++i) host.Add("clip" + std::to_string(i) + ".avi");
    std::mutex gate;
    std::condition_variable changed;
    int running = 0, most = 0, arrived = 0;
    std::vector<int> startOrder;
    Start(host, [&](const CPartFile&, const std::string&, int row, const ChildProgressHandler&,
                    const platform::StopLatch& stop) {
        std::unique_lock<std::mutex> lock(gate);
        startOrder.push_back(row);
        most = std::max(most, ++running);
        ++arrived;
        changed.notify_all();
        // The first three wait for each other; once all three run, the third presses Stop.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return arrived >= 3; });
        if (row == 2) MyWorkerThread::RequestStop();
        lock.unlock();
        while (!stop.Tripped()) wxMilliSleep(1);
        lock.lock();
        --running;
        ConversionOutcome outcome;
        outcome.result = ConversionResult::Stopped;
        return outcome;
    });
    EXPECT_EQ(most, 3);
    std::sort(startOrder.begin(), startOrder.end());
    EXPECT_EQ(startOrder, (std::vector<int>{0, 1, 2})) << "rows after Stop were started";
    EXPECT_EQ(host.finished.size(), 3u);
}

// Ctrl+C or SIGTERM that an engine run in this process received ends the worker as Stop does;
// the end event names the signal.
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
        RunWorker(host, [&](int row, const platform::StopLatch&) {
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

// The window's path with real children, two at once: each row is converted by a child of its
// own and a child that crashes fails its row alone.
TEST_F(WorkerTest, RealChildrenConvertSideBySideAndACrashFailsOneRowAlone) {
    testmedia::TempDir out;
    FakeHost host;
    host.atOnce = 2;
    host.outputFolder = out.path().string() + "/";
    for (const char* name : {"avi_mpeg4_mp3.avi", "flv_flv1_mp3.flv", "mpg_mpeg2_mp2.mpg"}) {
        CPartFile& task = host.Add(name, TASK_WAITING, testmedia::MediaDir() + "/");
        ProbeTask(task);
    }
    const ChildProgram crashing{{REELSMITH_TEST_CHILD, "--fault=crash", "--conversion-child"}};
    ChildProgram served = ConversionChildProgram();
    ASSERT_TRUE(StartChildServer(served));
    const ConversionRunner others = ConversionsInChildren(served);
    Start(host, [&](const CPartFile& task, const std::string& output, int row,
                    const ChildProgressHandler& onProgress, const platform::StopLatch& stop) {
        if (row == 1) return ConvertInChild(crashing, task, output, row, onProgress, &stop);
        return others(task, output, row, onProgress, stop);
    });
    ASSERT_EQ(host.finished.size(), 3u);
    for (const auto& [row, outcome] : host.finished) {
        SCOPED_TRACE(row);
        if (row == 1) {
            EXPECT_EQ(outcome.result, ConversionResult::Failed);
            EXPECT_EQ(outcome.message.rfind("the conversion process ended: ", 0), 0u)
                << outcome.message;
        } else {
            EXPECT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
        }
    }
    std::vector<std::string> outputs;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        outputs.push_back(entry.path().filename().string());
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<std::string>{"avi_mpeg4_mp3.avi", "mpg_mpeg2_mp2.avi"}));
}

}  // namespace
