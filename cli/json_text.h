// JSON text for the front-end's machine-readable lines (probe, convert --json). Pure text, any
// thread.
#pragma once

#include <string>

// A JSON string literal. UTF-8 passes through; bytes that are not UTF-8 (a file name in
// another encoding) become U+FFFD so the line stays valid JSON: a caller that must keep such a
// name whole adds its bytes with JsonHex.
std::string JsonString(const std::string& text);

// Whether `text` is well-formed UTF-8 (JsonString then keeps every byte).
bool IsUtf8(const std::string& text);

// The bytes of `text` as a JSON string of lowercase hex digits, two per byte.
std::string JsonHex(const std::string& text);

// The shortest text that reads back as the same number; null for NaN and infinity, which JSON
// has not. A float keeps its own shortest form (29.97, not 29.969999313354492).
std::string JsonNumber(float value);
std::string JsonNumber(double value);
