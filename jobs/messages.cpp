#include "jobs/messages.h"

#include <atomic>

#include <wx/filename.h>
#include <wx/translation.h>

namespace {

constexpr char kDomain[] = "reelsmith";

// Reads <folder>/<language>/LC_MESSAGES/<domain>.mo and nothing else: the program's own
// catalogues, found without the toolkit's search of the system's folders (which needs a
// running application object, and the command-line front-end has none).
class CatalogueLoader : public wxTranslationsLoader {
public:
    explicit CatalogueLoader(const wxString& folder) : folder_(folder) {}
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& language) override {
        const wxString path = Path(domain, language);
        if (folder_.empty() || !wxFileName::FileExists(path)) return nullptr;
        return wxMsgCatalog::CreateFromFile(path, domain);
    }
    wxArrayString GetAvailableTranslations(const wxString& domain) const override {
        wxArrayString available;
        for (const char* language : {"zh_CN"})
            if (!folder_.empty() && wxFileName::FileExists(Path(domain, language)))
                available.push_back(language);
        return available;
    }

private:
    wxString Path(const wxString& domain, const wxString& language) const {
        return folder_ + "/" + language + "/LC_MESSAGES/" + domain + ".mo";
    }
    wxString folder_;
};

// Written once at start, before other threads run (see the header).
std::atomic<platform::UiLanguage> chosenLanguage{platform::UiLanguage::kEnglish};

}  // namespace

bool UseUiLanguage(platform::UiLanguage language, const std::string& catalogFolder) {
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);  // the toolkit owns it from here
    const std::string name = platform::CatalogName(language);
    if (name.empty()) {
        translations->SetLanguage(wxLANGUAGE_ENGLISH_US);
        chosenLanguage = language;
        return true;
    }
    translations->SetLoader(new CatalogueLoader(wxString::FromUTF8(catalogFolder)));
    translations->SetLanguage(wxString::FromUTF8(name));
    if (!translations->AddCatalog(kDomain, wxLANGUAGE_ENGLISH_US)) {
        translations->SetLanguage(wxLANGUAGE_ENGLISH_US);
        chosenLanguage = platform::UiLanguage::kEnglish;
        return false;
    }
    chosenLanguage = language;
    return true;
}

platform::UiLanguage CurrentUiLanguage() { return chosenLanguage; }

std::string Translated(const char* english) {
    return wxGetTranslation(wxString::FromUTF8(english)).utf8_string();
}

std::string TranslatedPlural(const char* singular, const char* plural, unsigned long count) {
    return wxGetTranslation(wxString::FromUTF8(singular), wxString::FromUTF8(plural),
                            static_cast<unsigned>(count))
        .utf8_string();
}
