/*
 * Derives a run's progress figures from the states and playing times of its tasks. MeasureRun
 * weighs each task, takes the first task that is neither done nor failed as the one in hand, and
 * estimates the time left from the weight converted so far; CountOutcomes tallies the done and
 * failed tasks. The helpers in the anonymous namespace decide which tasks are behind the run and
 * whose playing time can serve as a weight.
 */
#include "listctrl/run_progress.h"

#include <algorithm>
#include <cmath>

#include "jobs/part_file.h"
#include "listctrl/row_paint_math.h"

namespace {

// Waiting, converting and stopped tasks are not behind the run.
bool BehindTheRun(const CPartFile& task) {
    return task.State == TASK_DONE || task.State == TASK_FAILED;
}

bool KnownDuration(const CPartFile& task) {
    return std::isfinite(task.DurationSeconds) && task.DurationSeconds > 0;
}

}  // namespace

RunProgress MeasureRun(const std::vector<const CPartFile*>& tasks, double elapsedSeconds) {
    RunProgress progress;
    progress.total = static_cast<int>(tasks.size());
    double known = 0;
    int knownCount = 0;
    for (const CPartFile* task : tasks) {
        if (KnownDuration(*task)) {
            known += task->DurationSeconds;
            ++knownCount;
        }
    }
    // Example: known playing times of 60 and 180 seconds make each unknown one weigh 120; with
    // none known every task weighs 1, so the estimate goes by task count.
    const double unknownWeight = knownCount > 0 ? known / knownCount : 1.0;
    auto weight = [&](const CPartFile& task) {
        return KnownDuration(task) ? static_cast<double>(task.DurationSeconds) : unknownWeight;
    };

    double whole = 0, converted = 0;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const CPartFile& task = *tasks[i];
        whole += weight(task);
        if (BehindTheRun(task)) {
            converted += weight(task);
        } else if (progress.current == 0) {
            progress.current = static_cast<int>(i) + 1;
            const double fraction = ConvertedFraction(task);
            progress.percent = static_cast<int>(std::floor(fraction * 100));
            converted += weight(task) * fraction;
        }
    }
    // Example: a whole of 300 with 100 converted after 50 seconds leaves 200 * 50 / 100 = 100
    // seconds. Before a second has passed, or while nothing is converted, secondsLeft stays -1.
    if (converted > 0 && elapsedSeconds >= 1) {
        const double left = (whole - converted) * elapsedSeconds / converted;
        progress.secondsLeft = static_cast<int64_t>(std::llround(std::max(0.0, left)));
    }
    return progress;
}

RunTotals CountOutcomes(const std::vector<const CPartFile*>& tasks) {
    RunTotals totals;
    for (const CPartFile* task : tasks) {
        if (task->State == TASK_DONE) ++totals.converted;
        if (task->State == TASK_FAILED) ++totals.failed;
    }
    return totals;
}
