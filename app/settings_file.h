// Where the window program keeps its settings (the chooser folders, the output folder, the
// list's layout): one file of the toolkit's settings store in the user's configuration folder,
// $XDG_CONFIG_HOME/reelsmith/settings (~/.config/reelsmith/settings without the variable).
// Earlier versions wrote it as ~/.reelsmith; that file is moved there once, its keys as they
// were. GUI thread, before the dialog is made.
#pragma once

#include <string>

std::string SettingsFilePath();

// Moves ~/.reelsmith to SettingsFilePath() when the new file does not exist yet; an old file
// that cannot be read stays where it is. Returns 0 (also when there was nothing to move), or
// the errno code of the failure.
int MoveOldSettingsFile();

// Makes a store on SettingsFilePath() the toolkit's settings object, after the move above;
// an earlier one is written out and deleted.
void UseSettingsFile();
