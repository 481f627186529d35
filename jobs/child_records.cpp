/*
 * Builds and parses the framed records. Writer appends little-endian fields and then frames them
 * with a length and a type byte. Reader takes fields in order from a record's body. TakeRecord
 * cuts whole records off the front of a receive buffer.
 */
#include "jobs/child_records.h"

#include <cstring>

namespace records {

namespace {

// Writes the low `bytes` bytes of value, least significant first: 0x0102 with 2 bytes gives 0x02
// then 0x01.
void PutUnsigned(std::string* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The cast through unsigned char keeps bytes above 0x7f from being sign-extended into the high
// bits.
uint64_t GetUnsigned(const char* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return value;
}

}  // namespace

Writer& Writer::Int(int64_t value) {
    PutUnsigned(&fields_, static_cast<uint64_t>(value), 8);
    return *this;
}

// The double's bit pattern is copied rather than converted, so Reader::Real gets back exactly the
// same value.
Writer& Writer::Real(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutUnsigned(&fields_, bits, 8);
    return *this;
}

Writer& Writer::Text(const std::string& value) {
    PutUnsigned(&fields_, value.size(), 4);
    fields_ += value;
    return *this;
}

std::string Writer::Bytes() const {
    std::string record;
    // The length counts the type byte as well as the fields, so a record with no fields has length
    // 1.
    PutUnsigned(&record, fields_.size() + 1, 4);
    record.push_back(type_);
    return record + fields_;
}

bool Reader::Take(size_t size, const char** bytes) {
    // Written as a subtraction so a large size cannot overflow, since at_ never exceeds
    // fields_.size(). On failure the reader moves to the end, so every later read fails too.
    if (fields_.size() - at_ < size) {
        at_ = fields_.size();
        return false;
    }
    *bytes = fields_.data() + at_;
    at_ += size;
    return true;
}

bool Reader::Int(int64_t* value) {
    const char* bytes = nullptr;
    if (!Take(8, &bytes)) return false;
    *value = static_cast<int64_t>(GetUnsigned(bytes, 8));
    return true;
}

bool Reader::Real(double* value) {
    const char* bytes = nullptr;
    if (!Take(8, &bytes)) return false;
    const uint64_t bits = GetUnsigned(bytes, 8);
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

bool Reader::Text(std::string* value) {
    const char* bytes = nullptr;
    if (!Take(4, &bytes)) return false;
    const size_t size = GetUnsigned(bytes, 4);
    if (!Take(size, &bytes)) return false;
    value->assign(bytes, size);
    return true;
}

Take TakeRecord(std::string* buffer, char* type, std::string* fields) {
    if (buffer->size() < 4) return Take::NotYet;
    const uint64_t length = GetUnsigned(buffer->data(), 4);
    // Zero is refused because every record holds at least its type byte.
    if (length == 0 || length > kMaxRecordBytes) return Take::Malformed;
    // Waits for the rest: length 9 needs 13 bytes in the buffer. Only a whole record is erased, so
    // a partial one stays for the next read.
    if (buffer->size() - 4 < length) return Take::NotYet;
    *type = (*buffer)[4];
    fields->assign(*buffer, 5, length - 1);
    buffer->erase(0, 4 + length);
    return Take::Whole;
}

}  // namespace records
