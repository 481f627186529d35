// The names of the files a conversion writes, the same for the window's worker and `convert`:
// which path each task's output takes, and how a whole output takes that name at the end of
// its run. Nothing the program did not write is ever replaced: a name where something already
// stands is passed over for the next free one ("clip (1).avi", "clip (2).avi"...), unless it is
// the task's own earlier output (the file it remembers writing, by device, inode, size and
// modification time) or the task may replace any output (`convert --overwrite`).
// Pure functions of the tasks and the file system; any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

class CPartFile;

// Output paths of every task, in list order. A task's name is its file name up to the last
// "." plus ".avi", in `outputFolder` (which ends in "/"); a name longer than the folder's file
// system takes is cut short before ".avi" (never inside a UTF-8 character). A name is passed over
// for "name (1).avi", "name (2).avi"... (the first that is free) when it is the source of any task
// (by its path, or by the file it reaches: device and inode), was already given to an earlier task,
// or something stands there that the task may not replace (see above). Done tasks count too, so
// names are stable from run to run.
std::vector<std::string> PlanOutputPaths(const std::vector<const CPartFile*>& tasks,
                                         const std::string& outputFolder);

// "/out/clip (n).avi" for the path "/out/clip.avi"; n from 1. Cut short as the plan cuts.
std::string NumberedOutputPath(const std::string& plannedPath, int n);

// Whether the output's name was cut short to fit its file system (it does not begin with the
// task's file name up to its last ".").
bool OutputNameShortened(const CPartFile& task, const std::string& outputPath);

// What giving a whole output its name did.
struct PublishedOutput {
    int error = 0;              // 0, or the errno code of the failure
    std::string path;           // the name the file took
    platform::FileStamp stamp;  // the file as it stands under that name
};

// Gives the finished file at `partialPath` the planned name, or, when something the task may not
// replace appeared there during the run, the next free numbered name. Never replaces a file
// that is not the task's own earlier output, unless the task may replace any output. On a
// failure the file stays at `partialPath`.
PublishedOutput PublishOutput(const std::string& partialPath, const std::string& plannedPath,
                              const CPartFile& task);

// Whether the task may put its output where `path` stands now: nothing stands there, it is the
// task's own earlier output unchanged, or the task may replace any output (never a folder).
bool TaskMayWriteAt(const CPartFile& task, const std::string& path);
