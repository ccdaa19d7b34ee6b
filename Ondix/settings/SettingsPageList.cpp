#include "settings/SettingsPageList.h"

#include <wx/intl.h>

#include "settings/OndixSettingsPage.h"
#include "settings/pages/OndixGeneralPage.h"
#include "settings/pages/OndixHighlightPage.h"
#include "settings/pages/OndixOCRPage.h"
#include "settings/pages/OndixProfilePage.h"
#include "settings/pages/OndixShortcutPage.h"

namespace {

template <class Page>
OndixSettingsPage* Make(wxWindow* book) {
    return new Page(book);
}

// A page whose controls are not built yet.
OndixSettingsPage* MakeEmpty(wxWindow* book) { return new OndixSettingsPage(book); }

}  // namespace

const std::vector<SettingsPageEntry>& SettingsPageEntries() {
    static const std::vector<SettingsPageEntry> entries = {
        {wxTRANSLATE("일반"), "Settings_General", &Make<OndixGeneralPage>},
        {wxTRANSLATE("단축키"), "Settings_Shortcut", &Make<OndixShortcutPage>},
        {wxTRANSLATE("카메라확대"), "Settings_Camera", &MakeEmpty},
        {wxTRANSLATE("하이라이트"), "Settings_Highlight", &Make<OndixHighlightPage>},
        {wxTRANSLATE("큰글자"), "Settings_Text", &MakeEmpty},
        {wxTRANSLATE("화면확대"), "Settings_Magnifier", &MakeEmpty},
        {wxTRANSLATE("음성"), "Settings_Voice", &MakeEmpty},
        {wxTRANSLATE("OCR"), "Settings_OCR", &Make<OndixOCRPage>},
        {wxTRANSLATE("프로필"), "Settings_Profile", &Make<OndixProfilePage>},
    };
    return entries;
}
