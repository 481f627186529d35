// Where a conversion run through the task list stands: which of its tasks is being converted,
// how far that one has got, and how long the rest will take at the speed so far; and, at the
// end, how many converted and how many failed. Pure functions over the run's tasks as their
// rows show them; no window. Any thread that may read the tasks (the GUI thread).
#pragma once

#include <cstdint>
#include <vector>

class CPartFile;

struct RunProgress {
    int current = 0;           // 1-based number of the task in hand; 0 when there is none
    int total = 0;             // tasks in the run
    int percent = 0;           // of the task in hand, 0 to 100
    int64_t secondsLeft = -1;  // for the whole run; -1 while the speed is not known yet
};

// `tasks` are the run's tasks in the order the run takes them; `elapsedSeconds` the time since
// the run started. A task that is done or failed is behind the run; the first one that is
// neither is the task in hand. Each task weighs its playing time (a task whose playing time is
// unknown weighs the mean of the known ones), so the time left is the weight still to convert
// at the weight converted per second so far.
RunProgress MeasureRun(const std::vector<const CPartFile*>& tasks, double elapsedSeconds);

struct RunTotals {
    int converted = 0;
    int failed = 0;
};
RunTotals CountOutcomes(const std::vector<const CPartFile*>& tasks);
