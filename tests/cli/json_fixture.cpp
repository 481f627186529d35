/*
 * Parses single-line flat JSON objects whose values are strings, numbers or null into JsonObject,
 * keeping the keys in the order they appear. ParseString and ParseObject share one index into the
 * line: each step consumes its token and leaves the index on the next character. No whitespace is
 * accepted between tokens. ParseLines applies ParseObject to every line of the output and records
 * a test failure for each line that does not parse.
 */
#include "tests/cli/json_fixture.h"

#include <sstream>

#include <gtest/gtest.h>

namespace clitest {

namespace {

// Expects text[i] to be the opening quote; on success i is left just past the closing quote.
bool ParseString(const std::string& text, size_t& i, std::string* value) {
    if (text[i] != '"') return false;
    for (++i; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c < 0x20) return false;  // control characters must be escaped
        if (c != '\\') {
            *value += static_cast<char>(c);
            continue;
        }
        if (++i >= text.size()) return false;
        switch (text[i]) {
            case '"':
                *value += '"';
                break;
            case '\\':
                *value += '\\';
                break;
            case '/':
                *value += '/';
                break;
            case 'n':
                *value += '\n';
                break;
            case 't':
                *value += '\t';
                break;
            case 'r':
                *value += '\r';
                break;
            case 'b':
                *value += '\b';
                break;
            case 'f':
                *value += '\f';
                break;
            case 'u': {
                // Four hex digits must follow the 'u' and still leave room for more text after
                // them.
                if (i + 4 >= text.size()) return false;
                const unsigned code = std::stoul(text.substr(i + 1, 4), nullptr, 16);
                i += 4;
                if (code < 0x80) {
                    *value += static_cast<char>(code);
                } else if (code == 0xFFFD) {
                    *value += "\xEF\xBF\xBD";
                } else {
                    return false;  // not needed by these tests
                }
                break;
            }
            default:
                return false;
        }
    }
    // The text ended before a closing quote.
    return false;
}

}  // namespace

bool ParseObject(const std::string& line, JsonObject* object) {
    size_t i = 0;
    // "{}" is rejected, because the key position must hold a quote.
    if (line.empty() || line[i++] != '{') return false;
    while (i < line.size()) {
        std::string key;
        if (!ParseString(line, i, &key) || i >= line.size() || line[i++] != ':') return false;
        object->keys.push_back(key);
        if (line[i] == '"') {
            // A repeated key overwrites its map entry but appears twice in keys.
            if (!ParseString(line, i, &object->strings[key])) return false;
        } else if (line.compare(i, 4, "null") == 0) {
            object->nulls.push_back(key);
            i += 4;
        } else {
            size_t used = 0;
            // stod reads the longest numeric prefix: for "2.5,..." used is 3.
            object->numbers[key] = std::stod(line.substr(i), &used);
            if (used == 0) return false;
            i += used;
        }
        if (i >= line.size()) return false;
        // The closing brace must be the last character, so any text after it makes the parse fail.
        if (line[i] == '}') return i + 1 == line.size();
        if (line[i++] != ',') return false;
    }
    return false;
}

std::vector<JsonObject> ParseLines(const std::string& out) {
    std::vector<JsonObject> objects;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        JsonObject object;
        // A line that fails to parse is still pushed, so objects stays aligned with the output's
        // lines.
        EXPECT_TRUE(ParseObject(line, &object)) << line;
        objects.push_back(object);
    }
    return objects;
}

}  // namespace clitest
