// A compiled gettext catalogue (a .mo file) read whole into memory: the program's texts in one
// language, looked up by their English original. Read here rather than through the C library's
// gettext, which follows the process's locale: it gives no translation under the C/POSIX
// locale, where the program speaks Chinese, nor under a locale that is not installed.
//
// Enters: the file's bytes (untrusted: a malformed file is refused whole). Leaves: the texts,
// UTF-8 as the catalogue holds them. Threads: Parse on any thread; a parsed catalogue is only
// read, from any thread.
#pragma once

#include <map>
#include <memory>
#include <string>

class MessageCatalogue {
public:
    // The catalogue in `bytes` (either byte order), or null when they are not a well-formed
    // catalogue. A plural rule (the header's Plural-Forms) that cannot be read makes every count
    // take the first form.
    static std::unique_ptr<const MessageCatalogue> Parse(const std::string& bytes);

    // The translation of `original`, or null when the catalogue lacks it (or its translation
    // is empty). For an entry with plural forms, its first form.
    const std::string* Find(const std::string& original) const;

    // Sets `form` to the form for `count` of the entry whose singular is `singular`; false
    // when the catalogue lacks it.
    bool FindPlural(const std::string& singular, unsigned long count, std::string* form) const;

    // Every original of the catalogue (a plural entry by its singular) with its translation.
    const std::map<std::string, std::string>& Entries() const { return firstForms_; }

private:
    MessageCatalogue() = default;
    unsigned long FormIndex(unsigned long count) const;

    std::map<std::string, std::string> firstForms_;
    std::map<std::string, std::string> allForms_;  // the forms, separated by NUL
    std::string pluralRule_;                       // the expression after "plural="
};
