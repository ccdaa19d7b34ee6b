/*
 * Draws a wrapped paragraph and marks one character in it, working from two cached stages. A new
 * text or font invalidates the measured extents, and measuring again invalidates the wrapped
 * lines, which also depend on the width. Painting, scrolling and the height queries reach the
 * lines through these stages, so the setters only mark what is stale and ask for a repaint.
 */
#include "features/largertext/LargerTextView.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>

LargerTextView::LargerTextView(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "text") {
    // The buffered paint DC needs this style; the background is then left to OnPaint, which clears
    // the whole view.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    font_ = GetFont();
    Bind(wxEVT_PAINT, &LargerTextView::OnPaint, this);
    Bind(wxEVT_SIZE, &LargerTextView::OnSize, this);
    Enable(false);  // the view takes no input
}

void LargerTextView::SetTextFont(const wxFont& font) {
    if (!font.IsOk()) return;
    font_ = font;
    measured_ = false;
    Refresh();
}

void LargerTextView::SetColours(const wxColour& background, const wxColour& text, const LargerTextColours& caret) {
    background_ = background;
    foreground_ = text;
    caretColours_ = caret;
    SetBackgroundColour(background);
    Refresh();
}

void LargerTextView::SetLeftAligned(bool left) {
    if (leftAligned_ == left) return;
    leftAligned_ = left;
    Refresh();
}

void LargerTextView::SetContent(const std::wstring& text, long caretPos) {
    // An equal text keeps its extents and lines; the caret and the scroll position are reset
    // either way.
    if (text != text_) {
        text_ = text;
        measured_ = false;
    }
    caret_ = caretPos;
    scroll_ = 0;
    Refresh();
}

void LargerTextView::SetCaretCharacter(long caretPos) {
    if (caret_ == caretPos) return;
    caret_ = caretPos;
    Refresh();
}

void LargerTextView::Measure() {
    if (measured_) return;
    // A one-pixel bitmap is enough to get a DC for measuring outside a paint event.
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    dc.SetFont(font_);
    wxArrayInt widths;
    extents_.clear();
    // If measuring fails, the extents stay empty and the text wraps to one empty line.
    if (!text_.empty() && dc.GetPartialTextExtents(wxString(text_), widths)) {
        extents_.assign(widths.begin(), widths.end());
        // Characters outside the basic plane are two units in the toolkit's text and one here; keep
        // one extent per character of ours.
        extents_.resize(text_.size(), extents_.empty() ? 0 : extents_.back());
    }
    lineHeight_ = std::max(1, dc.GetCharHeight());
    measured_ = true;
    // No view width is -1, so the next WrapTo is forced to wrap again.
    wrappedWidth_ = -1;
}

void LargerTextView::WrapTo(int width) {
    Measure();
    if (width == wrappedWidth_) return;
    // The margins come off both sides, and at least 1 pixel is left for a view that has no size
    // yet.
    lines_ = WrapTextLines(text_, extents_, std::max(1, width - 2 * kMargin));
    wrappedWidth_ = width;
}

const std::vector<TextLineSpan>& LargerTextView::Lines() {
    WrapTo(GetClientSize().GetWidth());
    return lines_;
}

int LargerTextView::LineHeight() {
    Measure();
    return lineHeight_;
}

int LargerTextView::BestHeightForWidth(int width) {
    WrapTo(width);
    const int height = static_cast<int>(lines_.size()) * lineHeight_ + 2 * kMargin;
    // Only one wrap is kept at a time, so the one for the real width is put back after the trial.
    // Three lines of 60 pixels give a height of 190.
    WrapTo(GetClientSize().GetWidth());
    return height;
}

int LargerTextView::SingleLineWidth() {
    Measure();
    return extents_.empty() ? 0 : extents_.back();
}

int LargerTextView::ContentHeight() {
    return static_cast<int>(Lines().size()) * LineHeight() + 2 * kMargin;
}

void LargerTextView::SetInsertionPoint(long pos) {
    // This scrolls only; the marked character is a separate value, set through SetContent or
    // SetCaretCharacter.
    const std::vector<TextLineSpan>& lines = Lines();
    const int line = LineOfPosition(lines, text_.size(), pos);
    if (line < 0) return;
    scroll_ = ScrollOffsetShowingLine(scroll_, kMargin + line * lineHeight_, lineHeight_, GetClientSize().GetHeight(),
                                      ContentHeight());
    Refresh();
}

void LargerTextView::ScrollByLines(int lines) {
    const int offset = ClampScrollOffset(scroll_ + lines * kLargerTextScrollUnit, GetClientSize().GetHeight(),
                                         ContentHeight());
    if (offset == scroll_) return;
    scroll_ = offset;
    Refresh();
}

void LargerTextView::OnSize(wxSizeEvent& event) {
    // A new width can change the number of lines and so the content height, which may leave the
    // old offset past the end.
    scroll_ = ClampScrollOffset(scroll_, event.GetSize().GetHeight(), ContentHeight());
    Refresh();
    event.Skip();
}

void LargerTextView::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(background_));
    dc.Clear();
    const std::vector<TextLineSpan>& lines = Lines();
    dc.SetFont(font_);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // The width of the text before character i, 0 for the first.
    auto extentBefore = [&](std::size_t i) { return i == 0 || extents_.empty() ? 0 : extents_[i - 1]; };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TextLineSpan& line = lines[i];
        const int y = kMargin + static_cast<int>(i) * lineHeight_ - scroll_;
        // Lines above the view are skipped, and the first one below it ends the loop.
        if (y + lineHeight_ < 0) continue;
        if (y > client.GetHeight()) break;
        // The line's width leaves out its trailing blanks, so they do not push a centred line to
        // the left.
        const int x = leftAligned_ ? kMargin : (client.GetWidth() - line.width) / 2;
        dc.SetTextForeground(foreground_);
        dc.DrawText(wxString(text_.substr(line.start, line.end - line.start)), x, y);
        // A caret at the end of the text lies in no line and marks nothing, while one on a
        // trailing blank is still drawn.
        if (caret_ >= 0 && static_cast<std::size_t>(caret_) >= line.start &&
            static_cast<std::size_t>(caret_) < line.end) {
            const std::size_t c = static_cast<std::size_t>(caret_);
            const int left = x + extentBefore(c) - extentBefore(line.start);
            // Padded extents can make a character 0 wide; one pixel keeps the mark visible.
            const int width = std::max(1, extents_[c] - extentBefore(c));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(caretColours_.background));
            // The line is already drawn, so the rectangle covers the character in its normal
            // colour before it is drawn again in the caret's.
            dc.DrawRectangle(left, y, width, lineHeight_);
            dc.SetTextForeground(caretColours_.text);
            dc.DrawText(wxString(text_.substr(c, 1)), left, y);
        }
    }
}
