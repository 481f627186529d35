/*
 * Reads a gettext .mo file. Parse tests the first word against the magic in both byte orders,
 * which sets how Words assembles every later 32-bit value. It then reads the revision, the entry
 * count and the two descriptor tables, and reads each original and translation through
 * bounds-checked descriptors, refusing the whole file on any bad one. The entry with an empty
 * original is the header, from which PluralRule extracts the plural rule. Find and FindPlural look
 * up by singular in two maps. FindPlural runs the rule through PluralEvaluator, a
 * recursive-descent parser with C's precedence, to choose among NUL-separated forms.
 */
#include "jobs/message_catalogue.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kSwappedMagic = 0xde120495;

// Reads the file's 32-bit words in its own byte order.
class Words {
public:
    Words(const std::string& bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}
    bool At(uint64_t offset, uint32_t* value) const {
        if (offset + 4 > bytes_.size()) return false;
        unsigned char b[4];
        // Unswapped, the bytes 01 00 00 00 read as 1; swapped, they read as 0x01000000.
        std::memcpy(b, bytes_.data() + offset, 4);
        *value = swapped_
                     ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
                     : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
        return true;
    }
    // The string described at `descriptor` (its length, then its offset); a catalogue ends each
    // string with a NUL, which a well-formed file must hold.
    bool String(uint64_t descriptor, std::string* text) const {
        uint32_t length = 0, offset = 0;
        if (!At(descriptor, &length) || !At(descriptor + 4, &offset)) return false;
        // In 64 bits offset+length+1 cannot wrap; length 5 at offset 100 needs at least 106 bytes,
        // with byte 105 a NUL.
        if (uint64_t{offset} + length + 1 > bytes_.size() || bytes_[offset + length] != '\0')
            return false;
        text->assign(bytes_, offset, length);
        return true;
    }

private:
    const std::string& bytes_;
    const bool swapped_;
};

// The rule of the header's "Plural-Forms: nplurals=N; plural=EXPRESSION;" line, empty when
// there is none.
std::string PluralRule(const std::string& header) {
    const size_t line = header.find("Plural-Forms:");
    if (line == std::string::npos) return std::string();
    const size_t end = std::min(header.find('\n', line), header.size());
    const size_t rule = header.find("plural=", line);
    // A "plural=" at or past the line's end would belong to a later line. "Plural-Forms:
    // nplurals=2; plural=(n != 1);\n" gives "(n != 1)", cut at the ';' or, when there is none, at
    // the line's end.
    if (rule == std::string::npos || rule >= end) return std::string();
    const size_t start = rule + 7;
    const size_t stop = std::min(header.find(';', start), end);
    return header.substr(start, stop - start);
}

// Evaluates a plural rule, the C expression gettext's catalogues carry (n, numbers, ! * / % + -
// < > <= >= == != && || ?: and parentheses), for one count. A malformed rule or a division by
// zero fails the whole evaluation.
class PluralEvaluator {
public:
    PluralEvaluator(const std::string& rule, unsigned long n) : text_(rule), n_(n) {}

    bool Evaluate(unsigned long* value) {
        *value = Conditional();
        Skip();
        // The whole rule must be consumed: "n != 1 x" stops at "x" and fails even though "n != 1"
        // parsed.
        return ok_ && at_ == text_.size();
    }

private:
    static constexpr int kDeepest = 64;  // nesting, so that no rule can exhaust the stack

    void Skip() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    }
    bool Take(const char* token) {
        Skip();
        const size_t length = std::strlen(token);
        if (text_.compare(at_, length, token) != 0) return false;
        // "<" is not the start of "<=", nor "!" of "!=".
        if (length == 1 && at_ + 1 < text_.size() && text_[at_ + 1] == '=' &&
            (token[0] == '<' || token[0] == '>' || token[0] == '!' || token[0] == '='))
            return false;
        at_ += length;
        return true;
    }
    unsigned long Fail() {
        ok_ = false;
        return 0;
    }

    unsigned long Conditional() {
        // Right-associative, and both branches are always parsed, with only the chosen one's value
        // kept. With n=5, "n==1 ? 0 : 1" gives condition 0 and value 1.
        if (++depth_ > kDeepest) return Fail();
        const unsigned long condition = Or();
        unsigned long value = condition;
        if (ok_ && Take("?")) {
            const unsigned long yes = Conditional();
            if (!Take(":")) return Fail();
            const unsigned long no = Conditional();
            value = condition ? yes : no;
        }
        --depth_;
        return value;
    }
    unsigned long Or() {
        unsigned long value = And();
        while (ok_ && Take("||")) value = (And() != 0) || value != 0;
        return value;
    }
    unsigned long And() {
        unsigned long value = Equality();
        while (ok_ && Take("&&")) value = (Equality() != 0) && value != 0;
        return value;
    }
    unsigned long Equality() {
        unsigned long value = Relation();
        for (;;) {
            if (Take("=="))
                value = value == Relation();
            else if (Take("!="))
                value = value != Relation();
            else
                return value;
        }
    }
    unsigned long Relation() {
        unsigned long value = Sum();
        for (;;) {
            if (Take("<="))
                value = value <= Sum();
            else if (Take(">="))
                value = value >= Sum();
            else if (Take("<"))
                value = value < Sum();
            else if (Take(">"))
                value = value > Sum();
            else
                return value;
        }
    }
    unsigned long Sum() {
        unsigned long value = Product();
        for (;;) {
            // Arithmetic is unsigned and wraps: with n=0, "n-1" gives the largest unsigned long,
            // which FindPlural treats as past the last form.
            if (Take("+"))
                value += Product();
            else if (Take("-"))
                value -= Product();
            else
                return value;
        }
    }
    unsigned long Product() {
        unsigned long value = Unary();
        for (;;) {
            const bool divides = Take("/");
            const bool remainder = !divides && Take("%");
            if (!divides && !remainder && !Take("*")) return value;
            const unsigned long right = Unary();
            // With n=23, "n%10" gives 3, while "n%0" fails the whole rule instead of dividing by
            // zero.
            if ((divides || remainder) && right == 0) return Fail();
            value = divides ? value / right : remainder ? value % right : value * right;
        }
    }
    unsigned long Unary() {
        if (Take("!")) {
            if (++depth_ > kDeepest) return Fail();
            const unsigned long value = !Unary();
            --depth_;
            return value;
        }
        Skip();
        // "n" is the only name; any other letter reaches the final Fail.
        if (at_ < text_.size() && text_[at_] == 'n') {
            ++at_;
            return n_;
        }
        if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            unsigned long value = 0;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
                value = value * 10 + static_cast<unsigned long>(text_[at_++] - '0');
            return value;
        }
        if (Take("(")) {
            const unsigned long value = Conditional();
            if (!Take(")")) return Fail();
            return value;
        }
        return Fail();
    }

    const std::string& text_;
    const unsigned long n_;
    size_t at_ = 0;
    int depth_ = 0;
    bool ok_ = true;
};

}  // namespace

std::unique_ptr<const MessageCatalogue> MessageCatalogue::Parse(const std::string& bytes) {
    uint32_t magic = 0;
    if (!Words(bytes, false).At(0, &magic) || (magic != kMagic && magic != kSwappedMagic))
        return nullptr;
    const Words words(bytes, magic == kSwappedMagic);
    uint32_t revision = 0, count = 0, originals = 0, translations = 0;
    if (!words.At(4, &revision) || !words.At(8, &count) || !words.At(12, &originals) ||
        !words.At(16, &translations))
        return nullptr;
    if ((revision >> 16) > 1) return nullptr;  // a later format than gettext writes
    std::unique_ptr<MessageCatalogue> catalogue(new MessageCatalogue);
    // i is 64-bit, so 8*i added to a 32-bit table offset cannot wrap.
    for (uint64_t i = 0; i < count; ++i) {
        std::string original, translation;
        if (!words.String(originals + 8 * i, &original) ||
            !words.String(translations + 8 * i, &translation))
            return nullptr;
        // The empty original is the header entry; its translation holds the "Plural-Forms:" line.
        if (original.empty()) {
            catalogue->pluralRule_ = PluralRule(translation);
            continue;
        }
        // An entry with an empty translation is left out, so Find reports that text as missing.
        if (translation.empty()) continue;
        // A plural original is "singular\0plural". Both maps are keyed by the singular:
        // firstForms_ keeps the first translated form and allForms_ keeps all of them.
        const std::string singular = original.substr(0, original.find('\0'));
        catalogue->firstForms_[singular] = translation.substr(0, translation.find('\0'));
        catalogue->allForms_[singular] = translation;
    }
    return catalogue;
}

const std::string* MessageCatalogue::Find(const std::string& original) const {
    const auto found = firstForms_.find(original);
    return found == firstForms_.end() ? nullptr : &found->second;
}

unsigned long MessageCatalogue::FormIndex(unsigned long count) const {
    unsigned long index = 0;
    // A rule that fails to evaluate picks form 0.
    if (pluralRule_.empty() || !PluralEvaluator(pluralRule_, count).Evaluate(&index)) return 0;
    return index;
}

bool MessageCatalogue::FindPlural(const std::string& singular, unsigned long count,
                                  std::string* form) const {
    const auto found = allForms_.find(singular);
    if (found == allForms_.end()) return false;
    // The form's place among the NUL-separated forms; a rule that points past the last form
    // takes the first.
    const std::string& forms = found->second;
    size_t start = 0;
    // With forms "a\0b\0c" and index 2, the walk stops after the second NUL and gives "c"; index 3
    // finds no third NUL and gives "a".
    for (unsigned long index = FormIndex(count); index > 0; --index) {
        const size_t end = forms.find('\0', start);
        if (end == std::string::npos) {
            start = 0;
            break;
        }
        start = end + 1;
    }
    const size_t end = forms.find('\0', start);
    *form = forms.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}
