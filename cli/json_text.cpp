/*
 * Builds pieces of JSON text from raw bytes. String literals keep well-formed UTF-8 and turn every
 * other high byte into U+FFFD. Hex strings carry the bytes themselves, and numbers get the
 * shortest text that reads back as the same value. Utf8SequenceLength is the one UTF-8 check,
 * shared by JsonString and IsUtf8, so the two always agree on which bytes pass through unchanged.
 */
#include "cli/json_text.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t lowest = 0;
    // Lead bytes 0x80 to 0xC1 and 0xF5 up fall to the else branch. Continuation bytes cannot start
    // a sequence, and the others can only begin overlong or out-of-range ones.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not well-formed.
    if (i + length > text.size()) return 0;
    // Keeps only the lead's payload bits: for length 3, 0x7F >> 3 is 0x0F, the low four bits of an
    // 0xE0..0xEF lead.
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), code points above U+10FFFF, and
    // UTF-16 surrogate halves.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const size_t length = Utf8SequenceLength(text, i)) {
            out.append(text, i, length);
            i += length;
            continue;
        } else {
            // Only the lead byte is replaced and the scan moves on by one, so the bytes after a
            // bad lead are judged again on their own.
            out += "\\ufffd";
        }
        ++i;
    }
    out += '"';
    return out;
}

namespace {

template <typename Number>
std::string ShortestNumber(Number value) {
    // NaN is the only value unequal to itself. For an infinity, value - value is NaN, which is not
    // 0, and every finite value passes both tests.
    if (value != value || value - value != 0) return "null";
    char text[32];
    // to_chars with no precision writes the shortest form that reads back to the same value of
    // this type, so a float is not widened to double digits.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

std::string JsonNumber(float value) { return ShortestNumber(value); }
std::string JsonNumber(double value) { return ShortestNumber(value); }

bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
        } else if (const size_t length = Utf8SequenceLength(text, i)) {
            i += length;
        } else {
            return false;
        }
    }
    return true;
}

// Each byte gives two digits, high nibble first: byte 0xE9 becomes "e9". An empty text gives "".
std::string JsonHex(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    out += '"';
    return out;
}
