// The kinds of source the add-file chooser offers, and what follows from them: the chooser's
// filter made blind to letter case, whether a file name is of an offered kind, and the files
// of offered kinds inside a folder tree. Works on names and paths as bytes; holds no toolkit
// type. Any thread.
#pragma once

#include <string>
#include <vector>

// The file chooser's filter ("description|patterns|description|patterns..."), with every
// letter of the patterns turned into a bracket of its two cases ("*.avi" -> "*.[aA][vV][iI]"),
// so that "CLIP.AVI" and "Movie.Wmv" show as well. Descriptions stay as they are.
std::string CaseBlindWildcard(const std::string& wildcard);

// The patterns of a filter that name a kind: every pattern of every part but the catch-alls
// ("*.*", "*").
std::vector<std::string> OfferedPatterns(const std::string& wildcard);

// Whether a name matches a pattern of "*" (any run of bytes) and "?" (one byte), with ASCII
// letters compared without case.
bool MatchesPattern(const std::string& pattern, const std::string& name);

// Whether a file name (without folder) is of a kind the add-file chooser offers.
bool IsOfferedSourceName(const std::string& fileName);

// Every regular file of an offered kind in `folder` and in its subfolders, sorted by path
// (bytes). Folders that cannot be read are passed over; links to folders are not followed.
std::vector<std::string> OfferedSourcesIn(const std::string& folder);
