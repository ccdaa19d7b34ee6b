/*
 * Names a widget's accessibility object through functions looked up by name at run time, so the
 * program needs no link dependency on them, and builds the "group: caption" texts used as such
 * names.
 */
#include "shell/windows/AccessibleName.h"

#include <dlfcn.h>

#include <wx/window.h>

void SetAccessibleName(wxWindow* window, const wxString& name) {
    using GetAccessibleFn = void* (*)(void*);
    using SetNameFn = void (*)(void*, const char*);
    // Both lookups run once, at the first call, and their results are kept, even when nothing was
    // found.
    static const auto getAccessible = reinterpret_cast<GetAccessibleFn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    static const auto setName = reinterpret_cast<SetNameFn>(::dlsym(RTLD_DEFAULT, "atk_object_set_name"));
    if (!window || !getAccessible || !setName || !window->GetHandle()) return;
    if (void* accessible = getAccessible(window->GetHandle())) setName(accessible, name.utf8_str());
}

wxString CaptionInGroup(const wxString& group, const wxString& caption) {
    if (group.empty()) return caption;
    if (caption.empty()) return group;
    return group + ": " + caption;
}
