/*
 * Gates what the settings pages may open and looks their addresses up in the translation catalog,
 * where an id without a translation gives an empty string that OpenSettingsLink refuses.
 */
#include "settings/SettingsLockDown.h"

#include <wx/intl.h>
#include <wx/log.h>

#include "platform/core/desktop.h"
#include "shell/config/ConfigStore.h"
#include "shell/windows/WebAddresses.h"

bool IsSettingsLockedDown() { return IsLogonDesktopMode(); }

bool HasAssistiveSignInScreen() { return platform::desktop()->hasAssistiveSignInScreen(); }

wxString CatalogAddress(const char* id) {
    const wxString key = wxString::FromUTF8(id);
    const wxString translated = wxGetTranslation(key);
    // wxGetTranslation hands back the key itself when the catalog has no entry for it.
    if (translated == key) return wxString();
    return translated;
}

wxString MakerSiteAddress(const wxString& path) {
    wxString site = CatalogAddress("제조사웹사이트주소");
    if (site.empty()) return site;
    // Adds the slash only when it is missing, so `path` comes without a leading one: "help" gives
    // "site/help".
    if (!site.EndsWith("/")) site += "/";
    return site + path;
}

wxString SupportMailAddress() { return CatalogAddress("고객지원이메일주소"); }

bool OpenSettingsLink(const wxString& address) {
    if (IsSettingsLockedDown()) {
        wxLogInfo("Address not opened on the sign-in screen.");
        return false;
    }
    if (address.empty()) return false;
    return OpenLink(address);
}
