/*
 * Holds the fixed table of settings pages, each entry pairing a title and an identifier string
 * with the function that creates the page.
 */
#include "settings/SettingsPageList.h"

#include <wx/intl.h>

#include "settings/OndixSettingsPage.h"
#include "settings/pages/OndixCameraPage.h"
#include "settings/pages/OndixGeneralPage.h"
#include "settings/pages/OndixHighlightPage.h"
#include "settings/pages/OndixMagnifierPage.h"
#include "settings/pages/OndixOCRPage.h"
#include "settings/pages/OndixProfilePage.h"
#include "settings/pages/OndixShortcutPage.h"
#include "settings/pages/OndixTextPage.h"
#include "settings/pages/OndixVoicePage.h"

namespace {

// Gives every page class a function of one common type, which the table can store; the address of
// a constructor cannot be taken.
template <class Page>
OndixSettingsPage* Make(wxWindow* book) {
    return new Page(book);
}

}  // namespace

const std::vector<SettingsPageEntry>& SettingsPageEntries() {
    // Built on the first call and kept until the program exits, so the returned reference stays
    // valid. wxTRANSLATE only marks a title for the catalog: the entry holds the untranslated
    // text, which has to be translated when it is shown.
    static const std::vector<SettingsPageEntry> entries = {
        {wxTRANSLATE("일반"), "Settings_General", &Make<OndixGeneralPage>},
        {wxTRANSLATE("단축키"), "Settings_Shortcut", &Make<OndixShortcutPage>},
        {wxTRANSLATE("카메라확대"), "Settings_Camera", &Make<OndixCameraPage>},
        {wxTRANSLATE("하이라이트"), "Settings_Highlight", &Make<OndixHighlightPage>},
        {wxTRANSLATE("큰글자"), "Settings_Text", &Make<OndixTextPage>},
        {wxTRANSLATE("화면확대"), "Settings_Magnifier", &Make<OndixMagnifierPage>},
        {wxTRANSLATE("음성"), "Settings_Voice", &Make<OndixVoicePage>},
        {wxTRANSLATE("OCR"), "Settings_OCR", &Make<OndixOCRPage>},
        {wxTRANSLATE("프로필"), "Settings_Profile", &Make<OndixProfilePage>},
    };
    return entries;
}
