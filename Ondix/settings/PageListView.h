// The settings window's list of pages: one row per page with its picture and its title, the
// titles wrapping rather than cut off, a visible scroll bar when the rows do not fit. It is the
// toolkit's native list, so that assistive technology meets a named list of named list items and
// hears the focus and each change of selection ("General, list item, 1 of 9"). Up, Down, Home
// and End move the selection; a click selects. GUI thread only.
#pragma once

#include <functional>

#include <wx/nativewin.h>

class wxBitmap;
class wxColour;
class wxFont;

class PageListView : public wxNativeWindow {
public:
    // `name`: the list's name for assistive technology.
    PageListView(wxWindow* parent, const wxString& name, const wxFont& font);
    ~PageListView() override;

    void Append(const wxString& title, const wxBitmap& image);
    int GetItemCount() const;
    // The title of a row as it is shown and named; empty for an index out of range.
    wxString GetItemText(int index) const;

    // The selected row (wxNOT_FOUND when none); selecting a row tells the handler when it differs
    // from the row selected before, whether a key, a click or the program selected it.
    int GetSelection() const;
    void Select(int index);
    void SetSelectionHandler(std::function<void(int)> handler) { onSelect_ = std::move(handler); }

    // The keyboard focus goes to the selected row (the first when none is selected); a window not
    // yet on the screen gives it there when it shows.
    void SetFocus() override;
    // Whether the keyboard focus is on one of the rows.
    bool HasKeyboardFocus() const;

    // The widest row at its natural size, without wrapping, in pixels.
    int NaturalWidth() const;
    // Makes the list exactly `width` pixels wide; longer titles wrap.
    void FixWidth(int width);

    // Scrolls the list so that the selected row is in view (once the rows are laid out).
    void ScrollToSelection();

    // Colour of the titles of the rows that are not selected.
    void SetTextColour(const wxColour& colour);

private:
    void RowSelected(int index);

    struct Native;
    Native* native_;
    std::function<void(int)> onSelect_;
    int selected_ = wxNOT_FOUND;
    bool selecting_ = false;
    bool scrollPending_ = false;  // the selected row is to be scrolled into view
};
