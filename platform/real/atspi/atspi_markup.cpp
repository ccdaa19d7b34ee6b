// Rich text to plain text.
#include "platform/real/atspi/atspi_markup.h"

#include <cwctype>

namespace platform::atspi {

namespace {

// Reduces a tagged text to the words it shows, in one pass from left to right. plainTextOf first
// lets looksLikeRichText turn plain texts away, then takes each position as a tag, an entity or an
// ordinary character. A tag leaves at most a blank behind or switches hiding on and off, and an
// entity becomes one character. What remains goes out through one small function, which drops
// hidden characters and holds a blank back until a visible character follows it.
bool isBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v'; }

// Needs a character after the '<', so a '<' that ends the text is plain text, as is one before a
// blank or a digit.
bool startsTag(const std::wstring& text, std::size_t at) {
    if (at + 1 >= text.size() || text[at] != L'<') return false;
    const wchar_t next = text[at + 1];
    return (next < 128 && std::iswalpha(wint_t(next))) || next == L'/' || next == L'!';
}

// The tag's name in lower case, without a leading '/'.
std::wstring tagName(const std::wstring& tag) {
    // Index 0 is the '<'. The name ends at the first character that is no ASCII letter or digit,
    // so attributes and a closing slash stay out; a comment or doctype opening with '!' gives an
    // empty name, which matches nothing below.
    std::size_t at = 1;
    if (at < tag.size() && tag[at] == L'/') ++at;
    std::wstring name;
    while (at < tag.size() && tag[at] < 128 && std::iswalnum(wint_t(tag[at]))) name += wchar_t(std::towlower(wint_t(tag[at++])));
    return name;
}

// Headings count only where they close. The other blocks count at both ends, which adds no second
// blank because plainTextOf merges neighbouring ones.
bool breaksLine(const std::wstring& name, bool closing) {
    if (name == L"br" || name == L"hr") return true;
    if (!closing) return name == L"p" || name == L"div" || name == L"li" || name == L"tr" || name == L"td";
    return name == L"p" || name == L"div" || name == L"li" || name == L"tr" || name == L"td" ||
           (name.size() == 2 && name[0] == L'h' && name[1] >= L'1' && name[1] <= L'6');
}

bool hidesContent(const std::wstring& name) { return name == L"head" || name == L"style" || name == L"script"; }

// The entity at `at` (a '&'): the character it stands for and how long it is; 0 when it is none.
std::size_t entityAt(const std::wstring& text, std::size_t at, wchar_t& out) {
    const std::size_t end = text.find(L';', at);
    // At most nine characters may stand between '&' and ';', enough for "#x10FFFF"; a ';' further
    // off is taken as part of the later text.
    if (end == std::wstring::npos || end - at > 10) return 0;
    const std::wstring name = text.substr(at + 1, end - at - 1);
    static const struct {
        const wchar_t* name;
        wchar_t c;
    } named[] = {{L"lt", L'<'}, {L"gt", L'>'}, {L"amp", L'&'}, {L"quot", L'"'}, {L"apos", L'\''}, {L"nbsp", L' '}};
    for (const auto& n : named)
        if (name == n.name) {
            out = n.c;
            return end - at + 1;
        }
    if (name.size() >= 2 && name[0] == L'#') {
        const bool hex = name[1] == L'x' || name[1] == L'X';
        const std::wstring digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return 0;
        unsigned long value = 0;
        for (wchar_t d : digits) {
            const int v = (d >= L'0' && d <= L'9') ? d - L'0'
                          : hex && d >= L'a' && d <= L'f' ? d - L'a' + 10
                          : hex && d >= L'A' && d <= L'F' ? d - L'A' + 10
                                                          : -1;
            if (v < 0) return 0;
            value = value * (hex ? 16 : 10) + unsigned(v);
            // Tested after each digit, so a long row of digits is refused before the value can
            // overflow.
            if (value > 0x10FFFF) return 0;
        }
        out = wchar_t(value);
        return end - at + 1;
    }
    return 0;
}

}  // namespace

bool looksLikeRichText(const std::wstring& text) {
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at]) && text[at] != L'\n') ++at;
    if (!startsTag(text, at)) return false;
    return text.find(L'>', at) != std::wstring::npos;
}

std::wstring plainTextOf(const std::wstring& text) {
    if (!looksLikeRichText(text)) return text;
    std::wstring out;
    bool blankDue = false;
    int hidden = 0;  // inside <head>, <style> or <script>
    const auto put = [&](wchar_t c) {
        if (hidden) return;
        if (isBlank(c)) {
            // A blank is only noted here and written ahead of the next visible character, so none
            // opens or ends the result: paragraphs "One" and "Two" give "One Two".
            blankDue = !out.empty();
            return;
        }
        if (blankDue) out += L' ';
        blankDue = false;
        out += c;
    };
    for (std::size_t at = 0; at < text.size();) {
        if (startsTag(text, at)) {
            const std::size_t end = text.find(L'>', at);
            if (end == std::wstring::npos) break;  // an unclosed tag ends the text
            const std::wstring tag = text.substr(at, end - at + 1);
            const bool closing = tag.size() > 1 && tag[1] == L'/';
            const std::wstring name = tagName(tag);
            // Counts nesting, and a closing tag without an opening one leaves the count at 0
            // rather than below it.
            if (hidesContent(name)) hidden = closing ? (hidden > 0 ? hidden - 1 : 0) : hidden + 1;
            if (breaksLine(name, closing)) put(L' ');
            at = end + 1;
            continue;
        }
        wchar_t c = text[at];
        std::size_t length = 1;
        if (c == L'&') {
            wchar_t decoded = 0;
            // A decoded character goes out as text and is not looked at again, so a '<' written as
            // an entity opens no tag. A '&' that starts no entity stays as it is.
            if (const std::size_t n = entityAt(text, at, decoded)) {
                c = decoded;
                length = n;
            }
        }
        put(c);
        at += length;
    }
    return out;
}

}  // namespace platform::atspi
