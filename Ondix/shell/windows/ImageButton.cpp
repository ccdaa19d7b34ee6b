/*
 * Builds a bitmap button from three image resources and gives it an accessible name taken from its
 * label.
 */
#include "shell/windows/ImageButton.h"

#include <wx/bmpbuttn.h>

#include "shell/windows/AccessibleName.h"
#include "shell/windows/ResourceImages.h"

wxBitmapButton* CreateImageButton(wxWindow* parent, const ImageButtonImages& images, const wxColour& background,
                                  const wxString& label, bool literalAmpersand) {
    const wxBitmap normal = LoadHalfSizeBitmap(images.normal);
    const wxBitmap focused = LoadHalfSizeBitmap(images.focused);
    const wxBitmap pressed = LoadHalfSizeBitmap(images.pressed);
    // The normal image fixes the button's size; without it the toolkit's default size applies. A
    // missing focused or pressed image is left unset.
    const wxSize size = normal.IsOk() ? normal.GetSize() : wxDefaultSize;
    auto* button = new wxBitmapButton(parent, wxID_ANY, normal, wxDefaultPosition, size, wxBORDER_NONE);
    button->SetBackgroundColour(background);
    if (focused.IsOk()) {
        button->SetBitmapCurrent(focused);
        button->SetBitmapFocus(focused);
    }
    if (pressed.IsOk()) button->SetBitmapPressed(pressed);
    button->SetLabel(literalAmpersand ? wxControl::EscapeMnemonics(label) : label);
    // GetLabelText removes mnemonic marks: "&Save" is announced as "Save", while an escaped "A &&
    // B" comes back as "A & B".
    SetAccessibleName(button, button->GetLabelText());
    return button;
}
