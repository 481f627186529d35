// A strict reader of the flat JSON objects the front-end prints one per line (probe, convert
// --json): strings, numbers and null, nothing else. Test thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace clitest {

struct JsonObject {
    std::map<std::string, std::string> strings;
    std::map<std::string, double> numbers;
    std::vector<std::string> nulls;  // keys whose value is null
    std::vector<std::string> keys;   // in order
};

// Reads one line (without its end of line); false for anything that is not such an object.
bool ParseObject(const std::string& line, JsonObject* object);

// Every line of `out`, each of which must be an object (a test failure otherwise).
std::vector<JsonObject> ParseLines(const std::string& out);

}  // namespace clitest
