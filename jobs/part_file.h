// One conversion task: a source file, what the probe found out about it, and how far its
// conversion has got. A plain record owned by the task list; it is written on the GUI thread
// only (creation, probe results, progress reports) and read by the worker while the dialog
// keeps the list unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

enum TaskState : int32_t {
    TASK_WAITING = 0,     // added and probed, not converted
    TASK_CONVERTING = 1,  // a progress report arrived with frames done != expected total
    TASK_DONE = 3,        // a progress report arrived with frames done == expected total
    TASK_FAILED = 4,      // its last conversion failed; the next Start tries it again
    TASK_STOPPED = 5,     // Stop ended its conversion; the next Start converts it again
};

class CPartFile {
public:
    CPartFile() = default;
    CPartFile(std::string fileName, std::string filePath)
        : FileName(std::move(fileName)), FilePath(std::move(filePath)) {}
    virtual ~CPartFile() = default;

    std::string FileName;  // name without folder, as the file chooser reports it (UTF-8)
    std::string FilePath;  // full path, the engine's input
    float DurationSeconds = 0;
    double ProgressSeconds = 0;
    int64_t TotalFrames = 0;
    int64_t FramesDone = 0;
    int32_t FrameHeight = 0;
    int32_t FrameWidth = 0;
    int32_t AudioChannels = 0;
    float FrameRate = 0;
    int32_t State = TASK_WAITING;
    std::string FailureMessage;  // why its last conversion failed (UTF-8); empty otherwise
    std::string OutputFolder;    // where its last conversion wrote, ending in "/"
    // The file its last conversion wrote, as it stood then: only that file may be replaced when
    // the task is converted again (see jobs/output_name.h). Empty and unknown before.
    std::string WrittenOutputPath;
    platform::FileStamp WrittenOutputStamp;
    double WrittenOutputSeconds = -1;  // how long that file plays; -1 when unknown
    // Whatever stands at its output name may be replaced (`convert --overwrite`).
    bool ReplaceExistingOutput = false;
};

struct ProbeValues;
struct ConversionOutcome;

// Remembers the file a conversion wrote (when it wrote one) as the task's own output, and how
// long it plays.
void RememberWrittenOutput(CPartFile& task, const ConversionOutcome& outcome);

// Copies the probe results of a run into the task and clears its progress.
void CopyProbeResults(const ProbeValues& probe, CPartFile& task);

// Leaves the task's source values unknown (a playing time below 0, shown as "N/A"; no size,
// rate, frames or channels) and clears its progress: what a probe that could not open the
// source gives.
void ClearProbeResults(CPartFile& task);

// Applies one progress report: with currentFrame == totalFrames the task is done and takes
// that total; otherwise it stores the frames and seconds and is converting.
void ApplyProgressReport(CPartFile& task, int32_t totalFrames, int32_t currentFrame,
                         double progressSeconds);
