// The worker mode of the program: the child side of a conversion or a probe that the window or
// `convert` runs in a process of its own (jobs/conversion_child.h starts it). Started as
// "PROGRAM --conversion-child PARENT-PID", it reads requests from its channel
// (platform::kChildChannelFd, records of jobs/child_records.h), runs the engine for each, and
// sends the progress reports and the result back; it ends when the parent closes the channel,
// and with its parent. SIGTERM and SIGINT are Stop: a conversion under way ends with a complete
// file. Runs on the child's main thread; the engine's progress records come from its threads.
#pragma once

#include <string>

// The word that selects the worker mode, as the first argument.
constexpr char kConversionChildFlag[] = "--conversion-child";
// The word, in its place, that makes the program a fork server of worker-mode children
// ("PROGRAM --conversion-server", platform::ChildServer): each child it forks runs the worker
// mode as a started one does, with the server as its parent.
constexpr char kConversionServerFlag[] = "--conversion-server";

// Faults a test makes a child commit in the middle of a conversion (at its first progress
// report), to see that the parent survives it or that the confinement refuses it. Only the
// tests' child program sets these; the program's own entries pass none.
struct ChildTestHooks {
    enum class Fault {
        None,
        Abort,            // abort()
        Crash,            // a write through a null pointer
        AllocateForever,  // allocate memory until the process ends
        OpenOutside,      // open `path` for writing (outside the run's allowance)
        OpenSocket,       // create a network socket
        Exec,             // start `path` as a program
        Hang,             // stop reporting and ignore Stop (the parent must end it)
    };
    Fault fault = Fault::None;
    std::string path;
};

// Whether the program's arguments ask for the worker mode or its server.
bool IsConversionChildMode(int argc, char** argv);

// The whole life of the worker mode or of its server; `argv` is the program's. Returns the exit
// status.
int RunConversionChild(int argc, char** argv, const ChildTestHooks& hooks = ChildTestHooks());
