// The files a conversion keeps only while it runs (its partial output ".reelsmith-...part" in the
// output folder, the RealMedia script "convert-...avs") carry this machine's name and the
// process's id, so that what a killed run left can be told from what a live one is writing:
// ".reelsmith-<host>-<pid>-<n>.part" and "convert-<host>-<pid>-<n>.avs". A file of that form made
// on this machine by a process that no longer exists, owned by this user, is swept. Files of
// other machines (a shared folder) or of live processes are never touched.
// Any thread; sweeping reads and removes only those files.
#pragma once

#include <string>

// ".reelsmith-<host>-<pid>-" and "convert-<host>-<pid>-" of this process; a file's name is the
// prefix, a number and ".part" or ".avs".
std::string PartialOutputPrefix();
std::string ScriptPrefix();

// Removes from `outputFolder` (ending in "/" or not) the partial outputs, and from the RealMedia
// script folder the scripts, that processes of this machine no longer running left behind.
void SweepLeftovers(const std::string& outputFolder);
