// The text view of the larger-text window: one paragraph of large text, wrapped at the view's
// width, centred (left-aligned while typing), with the caret character drawn in colours of its own,
// scrolled vertically by lines of kLargerTextScrollUnit pixels. It takes no input. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/window.h>

#include "features/largertext/LargerTextColours.h"
#include "features/largertext/LargerTextLayout.h"

class LargerTextView : public wxWindow {
public:
    explicit LargerTextView(wxWindow* parent);

    void SetTextFont(const wxFont& font);
    const wxFont& TextFont() const { return font_; }
    // The view's colours and those of the caret character.
    void SetColours(const wxColour& background, const wxColour& text, const LargerTextColours& caret);
    void SetLeftAligned(bool left);

    // Replaces the text and the caret character (-1: none; a position without a character marks
    // nothing). The scroll position goes back to the top.
    void SetContent(const std::wstring& text, long caretPos);
    // Marks another caret character; the text and the scroll position stay.
    void SetCaretCharacter(long caretPos);
    const std::wstring& Content() const { return text_; }
    long CaretCharacter() const { return caret_; }

    // The height the text needs at a view width of `width`, margins included.
    int BestHeightForWidth(int width);
    // The width of the whole text on one line in the view's font.
    int SingleLineWidth();

    // Puts the insertion point at `pos` and scrolls its line into view (centred when it was not).
    void SetInsertionPoint(long pos);
    // Scrolls by `lines` lines of kLargerTextScrollUnit pixels (negative: up), within the text.
    void ScrollByLines(int lines);
    int ScrollOffset() const { return scroll_; }
    int ContentHeight();
    int LineHeight();
    // The lines at the view's current width.
    const std::vector<TextLineSpan>& Lines();

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    static constexpr int kMargin = 5;

private:
    void Measure();                 // extents and line height for the current text and font
    void WrapTo(int width);         // lines for a view width
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    std::wstring text_;
    long caret_ = -1;
    wxFont font_;
    wxColour background_{0, 0, 0};
    wxColour foreground_{255, 255, 255};
    LargerTextColours caretColours_{{255, 255, 255}, {0, 0, 0}};
    bool leftAligned_ = false;
    int scroll_ = 0;

    bool measured_ = false;
    std::vector<int> extents_;
    int lineHeight_ = 0;
    int wrappedWidth_ = -1;
    std::vector<TextLineSpan> lines_;
};
