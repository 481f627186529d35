/*
 * Turns the add-file chooser's filter string into what other code needs. Split cuts it at '|' and
 * ';', CaseBlindWildcard rewrites its pattern parts, and OfferedPatterns collects the distinct
 * patterns that are not catch-alls. MatchesPattern tests names against those patterns.
 * IsOfferedSourceName builds the pattern list once from kSourceFileWildcard, and OfferedSourcesIn
 * walks a folder tree with it.
 */
#include "app/source_kinds.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/control_table.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Keeps empty pieces and returns at least one: "a||b" gives "a", "", "b", and "" gives a single
// empty string.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

std::string CaseBlindWildcard(const std::string& wildcard) {
    std::vector<std::string> parts = Split(wildcard, '|');
    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += '|';
        if (i % 2 == 0) {  // a description
            result += parts[i];
            continue;
        }
        for (char c : parts[i]) {
            if (IsAsciiLetter(c)) {
                result += '[';
                result += Lower(c);
                result += Upper(c);
                result += ']';
            } else {
                result += c;
            }
        }
    }
    return result;
}

std::vector<std::string> OfferedPatterns(const std::string& wildcard) {
    std::vector<std::string> patterns;
    const std::vector<std::string> parts = Split(wildcard, '|');
    for (size_t i = 1; i < parts.size(); i += 2) {
        for (const std::string& pattern : Split(parts[i], ';')) {
            // Empty pieces from a stray ';' are skipped along with the catch-alls; a pattern
            // repeated in several parts is kept once, in first-seen order.
            if (pattern.empty() || pattern == "*" || pattern == "*.*") continue;
            if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
                patterns.push_back(pattern);
        }
    }
    return patterns;
}

bool MatchesPattern(const std::string& pattern, const std::string& name) {
    // Greedy match with one backtrack point: the last "*" seen.
    size_t p = 0, n = 0;
    size_t starAt = std::string::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool IsOfferedSourceName(const std::string& fileName) {
    // Built once, on the first call; C++ makes the initialisation of a local static happen only
    // once, even across threads.
    static const std::vector<std::string> patterns = OfferedPatterns(kSourceFileWildcard);
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return MatchesPattern(pattern, fileName);
    });
}

std::vector<std::string> OfferedSourcesIn(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code error;
    // The walk ends at the first error from the constructor or from increment, and returns what it
    // found so far; skip_permission_denied passes over subfolders it cannot open.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code statError;
        // is_regular_file follows links, so a link to a regular file is counted; a stat error
        // makes it false and the entry is skipped.
        if (!it->is_regular_file(statError)) continue;
        if (IsOfferedSourceName(it->path().filename().string()))
            found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}
