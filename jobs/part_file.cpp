/*
 * Writes a task's record from what the engine reports: probe results replace its source values and
 * zero its progress, each progress report moves it to converting or done, and a conversion that
 * wrote a file makes that file the one the task may later replace.
 */
#include "jobs/part_file.h"

#include "jobs/conversion_runner.h"

void CopyProbeResults(const ProbeValues& probe, CPartFile& task) {
    task.DurationSeconds = probe.duration_seconds;
    task.FrameHeight = probe.frame_height;
    task.FrameWidth = probe.frame_width;
    task.TotalFrames = probe.total_frames;
    task.FrameRate = probe.frame_rate;
    task.AudioChannels = probe.audio_channels;
    task.ProgressSeconds = 0.0;
    task.FramesDone = 0;
}

void ClearProbeResults(CPartFile& task) {
    task.DurationSeconds = -1;
    task.FrameHeight = 0;
    task.FrameWidth = 0;
    task.TotalFrames = 0;
    task.FrameRate = 0;
    task.AudioChannels = 0;
    task.ProgressSeconds = 0.0;
    task.FramesDone = 0;
}

void ApplyProgressReport(CPartFile& task, int32_t totalFrames, int32_t currentFrame,
                         double progressSeconds) {
    // A report is final only when its frame matches its total, e.g. 500 of 500 gives done with 500
    // frames; 120 of 500 gives converting with 120.
    if (currentFrame != totalFrames) {
        task.FramesDone = currentFrame;
        task.ProgressSeconds = progressSeconds;
        task.State = TASK_CONVERTING;
    } else {
        task.FramesDone = totalFrames;
        task.TotalFrames = totalFrames;
        task.State = TASK_DONE;
    }
}

void RememberWrittenOutput(CPartFile& task, const ConversionOutcome& outcome) {
    // A run that wrote nothing keeps the earlier remembered output.
    if (outcome.outputPath.empty()) return;
    task.WrittenOutputPath = outcome.outputPath;
    task.WrittenOutputStamp = outcome.outputStamp;
    task.WrittenOutputSeconds = outcome.outputSeconds;
}
