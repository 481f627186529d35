#include "jobs/messages.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "jobs/message_catalogue.h"

namespace {

constexpr char kDomain[] = "reelsmith";
// Far above any catalogue of the program's; a larger file is not one of them.
constexpr std::streamoff kLargestCatalogue = 16 << 20;

// Written by UseUiLanguage at start, before other threads run (see the header), read after.
std::atomic<platform::UiLanguage> chosenLanguage{platform::UiLanguage::kEnglish};
std::atomic<const MessageCatalogue*> chosenCatalogue{nullptr};

// Every catalogue loaded stays until the process ends, so that a text handed out by one
// never dangles when another language is chosen (the tests switch languages).
const MessageCatalogue* Keep(std::unique_ptr<const MessageCatalogue> catalogue) {
    static std::mutex mutex;
    static std::vector<std::unique_ptr<const MessageCatalogue>> loaded;
    const std::lock_guard<std::mutex> lock(mutex);
    loaded.push_back(std::move(catalogue));
    return loaded.back().get();
}

std::unique_ptr<const MessageCatalogue> Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kLargestCatalogue) return nullptr;
    in.seekg(0);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) return nullptr;
    return MessageCatalogue::Parse(bytes);
}

}  // namespace

bool UseUiLanguage(platform::UiLanguage language, const std::string& catalogFolder) {
    const std::string name = platform::CatalogName(language);
    if (name.empty()) {
        chosenCatalogue = nullptr;
        chosenLanguage = language;
        return true;
    }
    std::unique_ptr<const MessageCatalogue> catalogue;
    if (!catalogFolder.empty())
        catalogue = Load(catalogFolder + "/" + name + "/LC_MESSAGES/" + kDomain + ".mo");
    if (!catalogue) {
        chosenCatalogue = nullptr;
        chosenLanguage = platform::UiLanguage::kEnglish;
        return false;
    }
    chosenCatalogue = Keep(std::move(catalogue));
    chosenLanguage = language;
    return true;
}

platform::UiLanguage CurrentUiLanguage() { return chosenLanguage; }

std::string Translated(const char* english) {
    const MessageCatalogue* catalogue = chosenCatalogue;
    const std::string* text = catalogue ? catalogue->Find(english) : nullptr;
    return text ? *text : english;
}

std::string TranslatedPlural(const char* singular, const char* plural, unsigned long count) {
    const MessageCatalogue* catalogue = chosenCatalogue;
    std::string form;
    if (catalogue && catalogue->FindPlural(singular, count, &form)) return form;
    return count == 1 ? singular : plural;
}
