// Stands in for the system registry: string values under keys of two roots, kept in a small
// file of the user's configuration folder ("reelsmith/registry"), read afresh by every call.
//
// Key paths are "\"-separated key names ("Media Type\Extensions\.rm"); leading and doubled
// "\" are ignored, and names compare without regard to ASCII case. A key holds a default value
// (value name "") and named values; creating a key creates its parents. Every change is one
// locked read-modify-write that replaces the file whole, so other processes see the old or
// the new store, never a mix. Any thread.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum RegistryRoot { HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE };

// The file that holds the store.
std::string RegistryStorePath();

// Sets the value `valueName` ("" for the default value) of `keyPath` under `root` to `data`,
// creating the key. An empty key path writes nothing and succeeds. Returns 0, or an errno code
// when the store cannot be read or written (EINVAL for a key or value name holding a line
// break), in which case the store is unchanged.
int SetRegistryString(const std::string& keyPath, const std::string& data, RegistryRoot root,
                      const std::string& valueName);

// Reads the value `valueName` of `keyPath` under `root` into `*data` and returns its length in
// bytes; 0, with `*data` emptied, when the key or value does not exist or `data` is null.
size_t GetRegistryString(const std::string& keyPath, RegistryRoot root,
                         const std::string& valueName, std::string* data);

// True when the key exists under `root`.
bool RegistryKeyExists(const std::string& keyPath, RegistryRoot root);

// Deletes the key with its values and every key below it. Returns 0, ENOENT when the key does
// not exist, or another errno code when the store cannot be written.
int DeleteRegistryKey(const std::string& keyPath, RegistryRoot root = HKEY_CLASSES_ROOT);

}  // namespace platform
