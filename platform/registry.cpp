/*
 * Keeps registry-style string values in one text file under the configuration folder. Each public
 * call builds a full key name and takes an flock on a sibling ".lock" file, exclusive to change
 * and shared to read. It then loads and parses the whole store, and a change is formatted and
 * written back through WriteFileReplacing while the lock is still held. Key and value names
 * compare case-insensitively for ASCII letters only, and the first matching key wins. Keys under
 * roots other than the two known names are dropped when the file is read, so the next save leaves
 * them out.
 */
#include "platform/registry.h"

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/folders.h"

// The store file reads like an exported registry:
//
//   [HKEY_CLASSES_ROOT\Media Type\Extensions\.rm]
//   "Source Filter"="{765035B3-5944-4A94-806B-20EE3415F26F}"
//   @="default value"
//
// Value names and data are quoted, with \\ \" \n \r \0 standing for a backslash, a double
// quote, a line feed, a carriage return and a zero byte. Lines that do not parse are skipped.

namespace platform {

namespace {

// FullKeyName indexes this array by RegistryRoot, so the enum's order must match it.
const char* const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_LOCAL_MACHINE"};

struct Value {
    std::string name;  // "" for the default value
    std::string data;
};

struct Key {
    std::string name;  // the root's name, then the key path, "\"-separated
    std::vector<Value> values;
};

using Store = std::vector<Key>;

// Only A to Z fold; bytes of any other letter compare exactly.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

bool HoldsLineBreak(const std::string& text) {
    // The three-character string is built with its length so that the zero byte is part of the
    // set.
    return text.find_first_of(std::string("\n\r\0", 3)) != std::string::npos;
}

// "\\a\\\\b\\" under a root becomes "ROOT\a\b"; empty when the path names no key.
std::string FullKeyName(RegistryRoot root, const std::string& keyPath) {
    std::string path;
    size_t start = 0;
    // Empty pieces from doubled, leading or trailing backslashes are dropped. A path of only
    // backslashes yields no piece and so an empty name.
    while (start <= keyPath.size()) {
        size_t end = keyPath.find('\\', start);
        if (end == std::string::npos) end = keyPath.size();
        if (end > start) path += "\\" + keyPath.substr(start, end - start);
        start = end + 1;
    }
    return path.empty() ? std::string() : kRootNames[root] + path;
}

std::string Quote(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
            case '\\':
                quoted += "\\\\";
                break;
            case '"':
                quoted += "\\\"";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\0':
                quoted += "\\0";
                break;
            default:
                quoted += c;
        }
    }
    return quoted + "\"";
}

// Reads a quoted text at `*pos` of `line`, leaving `*pos` after its closing quote.
bool Unquote(const std::string& line, size_t* pos, std::string* text) {
    if (*pos >= line.size() || line[*pos] != '"') return false;
    text->clear();
    for (size_t i = *pos + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (c == '\\') {
            if (++i >= line.size()) return false;
            switch (line[i]) {
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case '0':
                    c = '\0';
                    break;
                default:
                    c = line[i];
            }
        }
        *text += c;
    }
    // A line with no closing quote, or one ending in a lone backslash, fails.
    return false;
}

bool IsKnownRoot(const std::string& name) {
    for (const char* root : kRootNames) {
        std::string prefix = std::string(root) + "\\";
        // The name must reach past "ROOT\", so a bare "[HKEY_CLASSES_ROOT]" is not a key; the
        // comparison ignores case.
        if (name.size() > prefix.size() && SameName(name.substr(0, prefix.size()), prefix))
            return true;
    }
    return false;
}

Store Parse(const std::string& text) {
    Store store;
    Key* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A section line ends the key before it. A section under an unknown root leaves `current`
        // null, so its values are skipped.
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            std::string name = line.substr(1, line.size() - 2);
            current = nullptr;
            if (IsKnownRoot(name)) {
                store.push_back(Key{name, {}});
                current = &store.back();
            }
            continue;
        }
        if (!current) continue;
        Value value;
        size_t pos = 0;
        // "@" marks the default value, which is stored with an empty name.
        if (line.compare(0, 1, "@") == 0) {
            pos = 1;
        } else if (!Unquote(line, &pos, &value.name)) {
            continue;
        }
        if (pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        // Any text after the data's closing quote makes the line unparsable.
        if (!Unquote(line, &pos, &value.data) || pos != line.size()) continue;
        current->values.push_back(std::move(value));
    }
    return store;
}

std::string Format(const Store& store) {
    std::string text;
    for (const Key& key : store) {
        // Keys are separated by a blank line, which Parse skips.
        if (!text.empty()) text += "\n";
        text += "[" + key.name + "]\n";
        for (const Value& value : key.values)
            text += (value.name.empty() ? std::string("@") : Quote(value.name)) + "=" +
                    Quote(value.data) + "\n";
    }
    return text;
}

Key* FindKey(Store& store, const std::string& name) {
    for (Key& key : store)
        if (SameName(key.name, name)) return &key;
    return nullptr;
}

// Holds an flock on the store's lock file for its lifetime (none when the file cannot be
// opened: readers then go on unlocked, writers fail anyway when they save).
class StoreLock {
public:
    explicit StoreLock(int operation) {
        // An flock on the store file itself would stay on the old inode once WriteFileReplacing
        // renames a new file over it, so the lock lives in a separate file.
        fd_ = ::open((RegistryStorePath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // flock blocks until the lock is granted, and EINTR retries.
        if (fd_ >= 0)
            while (::flock(fd_, operation) != 0 && errno == EINTR) {
            }
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

// Loads the store; a missing file is an empty store. Returns 0 or the errno code.
int Load(Store* store) {
    store->clear();
    std::string text;
    int error = ReadWholeFile(RegistryStorePath(), &text);
    // A missing store counts as an empty one, so the first SetRegistryString creates the file.
    if (error) return error == ENOENT ? 0 : error;
    *store = Parse(text);
    return 0;
}

int Save(const Store& store) { return WriteFileReplacing(RegistryStorePath(), Format(store)); }

int CreateStoreFolder() {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(RegistryStorePath()).parent_path(),
                                        error);
    return error.value();
}

}  // namespace

std::string RegistryStorePath() { return ConfigurationFolder() + "/reelsmith/registry"; }

int SetRegistryString(const std::string& keyPath, const std::string& data, RegistryRoot root,
                      const std::string& valueName) {
    const std::string name = FullKeyName(root, keyPath);
    // A path that names no key changes nothing, yet the call reports success.
    if (name.empty()) return 0;
    // The key name is written unquoted between brackets, where a line break would split the line.
    if (HoldsLineBreak(name) || HoldsLineBreak(valueName)) return EINVAL;
    // This runs before the lock is taken, because the lock file lives in this folder.
    if (int error = CreateStoreFolder()) return error;
    StoreLock lock(LOCK_EX);
    Store store;
    if (int error = Load(&store)) return error;
    // Create the key and every missing parent, parents first.
    for (size_t slash = name.find('\\'); slash != std::string::npos;
         slash = name.find('\\', slash + 1)) {
        // For "HKEY_CLASSES_ROOT\a\b" the prefixes are "HKEY_CLASSES_ROOT\a" then the full name.
        // The root alone never becomes a key, and because the last prefix is the full name,
        // FindKey below always finds it.
        size_t end = name.find('\\', slash + 1);
        std::string prefix = name.substr(0, end);
        if (!FindKey(store, prefix)) store.push_back(Key{prefix, {}});
    }
    Key* key = FindKey(store, name);
    bool replaced = false;
    for (Value& value : key->values) {
        // Every value whose name matches, ignoring case, gets the data; the stored name keeps its
        // earlier spelling.
        if (SameName(value.name, valueName)) {
            value.data = data;
            replaced = true;
        }
    }
    if (!replaced) key->values.push_back(Value{valueName, data});
    // Save runs before the lock is released, so no other writer can load the store in between.
    return Save(store);
}

size_t GetRegistryString(const std::string& keyPath, RegistryRoot root,
                         const std::string& valueName, std::string* data) {
    if (!data) return 0;
    data->clear();
    const std::string name = FullKeyName(root, keyPath);
    if (name.empty()) return 0;
    StoreLock lock(LOCK_SH);
    Store store;
    // A read failure, a missing key and an empty value all return 0 alike.
    if (Load(&store) != 0) return 0;
    const Key* key = FindKey(store, name);
    if (!key) return 0;
    for (const Value& value : key->values) {
        if (SameName(value.name, valueName)) {
            *data = value.data;
            // The size counts the whole data, zero bytes included.
            return data->size();
        }
    }
    return 0;
}

bool RegistryKeyExists(const std::string& keyPath, RegistryRoot root) {
    const std::string name = FullKeyName(root, keyPath);
    if (name.empty()) return false;
    StoreLock lock(LOCK_SH);
    Store store;
    return Load(&store) == 0 && FindKey(store, name) != nullptr;
}

int DeleteRegistryKey(const std::string& keyPath, RegistryRoot root) {
    const std::string name = FullKeyName(root, keyPath);
    // Unlike SetRegistryString, a path that names no key is an error here.
    if (name.empty()) return EINVAL;
    StoreLock lock(LOCK_EX);
    Store store;
    if (int error = Load(&store)) return error;
    // The appended backslash limits the match to descendants: deleting "ROOT\a" removes "ROOT\a\b"
    // but keeps "ROOT\ab".
    const std::string below = name + "\\";
    Store kept;
    bool found = false;
    for (Key& key : store) {
        bool gone = SameName(key.name, name) || (key.name.size() > below.size() &&
                                                 SameName(key.name.substr(0, below.size()), below));
        if (gone)
            found = true;
        else
            kept.push_back(std::move(key));
    }
    // When nothing matched, the file is left unwritten.
    if (!found) return ENOENT;
    return Save(kept);
}

}  // namespace platform
