#include "jobs/toolkit_messages.h"

#include <wx/filename.h>
#include <wx/translation.h>

#include "jobs/messages.h"

namespace {

constexpr char kDomain[] = "reelsmith";

// Reads <folder>/<language>/LC_MESSAGES/<domain>.mo and nothing else: the program's own
// catalogues, found without the toolkit's search of the system's folders.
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

}  // namespace

bool UseWindowLanguage(platform::UiLanguage language, const std::string& catalogFolder) {
    const bool found = UseUiLanguage(language, catalogFolder);
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);  // the toolkit owns it from here
    const std::string name = platform::CatalogName(language);
    if (name.empty() || !found) {
        translations->SetLanguage(wxLANGUAGE_ENGLISH_US);
        return found;
    }
    translations->SetLoader(new CatalogueLoader(wxString::FromUTF8(catalogFolder)));
    translations->SetLanguage(wxString::FromUTF8(name));
    if (!translations->AddCatalog(kDomain, wxLANGUAGE_ENGLISH_US)) {
        // The two readers disagree on the file: both speak English rather than half of each.
        translations->SetLanguage(wxLANGUAGE_ENGLISH_US);
        UseUiLanguage(platform::UiLanguage::kEnglish, catalogFolder);
        return false;
    }
    return true;
}
