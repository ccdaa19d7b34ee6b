#include "shell/windows/ImageButton.h"

#include <dlfcn.h>

#include <wx/bmpbuttn.h>

#include "shell/windows/ResourceImages.h"

namespace {

// The button draws no text, so the toolkit gives assistive technology no name for it: the label
// is handed to the accessibility object of the underlying widget (through the accessibility
// toolkit the GUI toolkit has loaded already; nothing happens where there is none).
void SetAccessibleName(wxWindow* window, const wxString& name) {
    using GetAccessibleFn = void* (*)(void*);
    using SetNameFn = void (*)(void*, const char*);
    static const auto getAccessible = reinterpret_cast<GetAccessibleFn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    static const auto setName = reinterpret_cast<SetNameFn>(::dlsym(RTLD_DEFAULT, "atk_object_set_name"));
    if (!getAccessible || !setName || !window->GetHandle()) return;
    if (void* accessible = getAccessible(window->GetHandle())) setName(accessible, name.utf8_str());
}

}  // namespace

wxBitmapButton* CreateImageButton(wxWindow* parent, const ImageButtonImages& images, const wxColour& background,
                                  const wxString& label, bool literalAmpersand) {
    const wxBitmap normal = LoadHalfSizeBitmap(images.normal);
    const wxBitmap focused = LoadHalfSizeBitmap(images.focused);
    const wxBitmap pressed = LoadHalfSizeBitmap(images.pressed);
    const wxSize size = normal.IsOk() ? normal.GetSize() : wxDefaultSize;
    auto* button = new wxBitmapButton(parent, wxID_ANY, normal, wxDefaultPosition, size, wxBORDER_NONE);
    button->SetBackgroundColour(background);
    if (focused.IsOk()) {
        button->SetBitmapCurrent(focused);
        button->SetBitmapFocus(focused);
    }
    if (pressed.IsOk()) button->SetBitmapPressed(pressed);
    button->SetLabel(literalAmpersand ? wxControl::EscapeMnemonics(label) : label);
    SetAccessibleName(button, button->GetLabelText());
    return button;
}
