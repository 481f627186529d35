// The sub-commands of the command-line front-end. Each returns the process exit status.
#pragma once

// reelsmith probe FILE...
int RunProbeCommand(int argc, char** argv);
// reelsmith engine 'OPTION STRING' [OUTPUT]
int RunEngineCommand(int argc, char** argv);
// reelsmith convert [-o DIR] [-j N] [--json] FILE...
int RunConvertCommand(int argc, char** argv);
