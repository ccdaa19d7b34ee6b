// The nine pages of the settings window, in list order: the one place where a page is registered
// with its title, its image and how it is made. The position in the list is the page's index in
// the window and the index of its image.
#pragma once

#include <cstddef>
#include <vector>

class OndixSettingsPage;
class wxWindow;

enum SettingsPageIndex {
    kGeneralPage = 0,
    kShortcutPage,
    kCameraPage,
    kHighlightPage,
    kTextPage,
    kMagnifierPage,
    kVoicePage,
    kOcrPage,
    kProfilePage,
};

struct SettingsPageEntry {
    const char* title;  // message id
    const char* image;  // PNG resource, stored at 108 x 108
    OndixSettingsPage* (*create)(wxWindow* book);
};

const std::vector<SettingsPageEntry>& SettingsPageEntries();
