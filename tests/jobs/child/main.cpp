// The program's worker mode for the tests, with the faults only this entry accepts:
//   reelsmith-test-child [--fault=NAME[:PATH]] --conversion-child PARENT-PID
// NAME is abort, crash, allocate, open-outside, socket, exec or hang (jobs/child_worker.h);
// the fault comes at the conversion's first progress report.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jobs/child_worker.h"

int main(int argc, char** argv) {
    using Fault = ChildTestHooks::Fault;
    ChildTestHooks hooks;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--fault=", 0) != 0) {
            rest.push_back(argv[i]);
            continue;
        }
        std::string name = word.substr(8);
        const size_t colon = name.find(':');
        if (colon != std::string::npos) {
            hooks.path = name.substr(colon + 1);
            name.resize(colon);
        }
        const struct {
            const char* name;
            Fault fault;
        } faults[] = {{"abort", Fault::Abort},
                      {"crash", Fault::Crash},
                      {"allocate", Fault::AllocateForever},
                      {"open-outside", Fault::OpenOutside},
                      {"socket", Fault::OpenSocket},
                      {"exec", Fault::Exec},
                      {"hang", Fault::Hang}};
        bool known = false;
        for (const auto& entry : faults) {
            if (name == entry.name) {
                hooks.fault = entry.fault;
                known = true;
            }
        }
        if (!known) {
            std::fprintf(stderr, "reelsmith-test-child: unknown fault '%s'\n", name.c_str());
            return 2;
        }
    }
    rest.push_back(nullptr);
    return RunConversionChild(static_cast<int>(rest.size()) - 1, rest.data(), hooks);
}
