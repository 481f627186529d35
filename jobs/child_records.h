// The records a conversion child and its parent exchange over their channel
// (platform/child_process.h): a 4-byte little-endian length, a type byte, then the fields, each
// a 64-bit integer, a double or a length-prefixed byte string. The parent reads what a child
// sends as it reads a file: a child that has opened a hostile source may send anything, so a
// record that is too long, cut short or of an unknown type ends that child's run as a failure.
// Plain values; no thread rules.
#pragma once

#include <cstdint>
#include <string>

namespace records {

// Record types.
constexpr char kConvert = 'C';   // parent: index, part path, word count, words, readable
                                 //         path count, readable paths
constexpr char kProbe = 'P';     // parent: index, engine input
constexpr char kProgress = 'p';  // child: total frames, current frame, seconds
constexpr char kResult = 'r';    // child: completed, finished output, stopped, opened input,
                                 //        frames written, error text
constexpr char kProbed = 'v';    // child: opened, duration, frame rate, total frames, width,
                                 //        height, audio channels

// Longer records are refused: no field is near this.
constexpr uint32_t kMaxRecordBytes = 1u << 20;

class Writer {
public:
    explicit Writer(char type) : type_(type) {}
    Writer& Int(int64_t value);
    Writer& Real(double value);
    Writer& Text(const std::string& value);
    // The framed record.
    std::string Bytes() const;

private:
    char type_;
    std::string fields_;
};

class Reader {
public:
    explicit Reader(std::string fields) : fields_(std::move(fields)) {}
    // Each false (and the reader spent) when the fields hold no such value.
    bool Int(int64_t* value);
    bool Real(double* value);
    bool Text(std::string* value);
    bool AtEnd() const { return at_ == fields_.size(); }

private:
    bool Take(size_t size, const char** bytes);

    std::string fields_;
    size_t at_ = 0;
};

enum class Take { Whole, NotYet, Malformed };

// Moves the first whole record of `*buffer` into `*type` and `*fields`.
Take TakeRecord(std::string* buffer, char* type, std::string* fields);

}  // namespace records
