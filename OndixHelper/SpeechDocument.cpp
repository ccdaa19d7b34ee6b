/*
 * Builds the SSML text for one synthesis. The body passes through three filters in a fixed order,
 * is wrapped in the speak element and an optional voice element, and is converted to UTF-8 at the
 * very end. The functions share no state and work on wide strings, so one index step is one
 * character.
 */
#include "OndixHelper/SpeechDocument.h"

#include "OndixHelper/LanguageTag.h"
#include "OndixHelper/ScriptLanguages.h"
#include "OndixHelper/SpeakableText.h"
#include "platform/core/utf8.h"

namespace ondixhelper {

// One pass over the input, so the ampersand of an inserted entity is not escaped again: a<b
// becomes a&lt;b.
std::wstring EscapeXml(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
            case L'&': out += L"&amp;"; break;
            case L'\'': out += L"&apos;"; break;
            case L'"': out += L"&quot;"; break;
            case L'<': out += L"&lt;"; break;
            case L'>': out += L"&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::wstring DoubleQuoteAttributes(const std::wstring& markup) {
    std::wstring out;
    out.reserve(markup.size() + 8);
    std::size_t i = 0;
    const std::size_t n = markup.size();
    while (i < n) {
        if (markup[i] != L'<') {
            out += markup[i++];
            continue;
        }
        // Inside a tag up to its closing '>', which does not count inside a quoted value.
        out += markup[i++];
        while (i < n && markup[i] != L'>') {
            wchar_t c = markup[i];
            if (c != L'\'' && c != L'"') {
                out += c;
                ++i;
                continue;
            }
            // The value ends at the next quote of the same kind; a '>' or the other quote before
            // it is plain content.
            std::size_t close = markup.find(c, i + 1);
            if (close == std::wstring::npos) {  // unterminated value: leave the rest as it is
                out.append(markup, i, std::wstring::npos);
                return out;
            }
            out += L'"';
            for (std::size_t k = i + 1; k < close; ++k) {
                // A double quote was legal inside single quotes but would now end the value early,
                // so 'a"b' becomes "a&quot;b".
                if (markup[k] == L'"') out += L"&quot;";
                else out += markup[k];
            }
            out += L'"';
            i = close + 1;
        }
        // Writes the closing '>'; there is none when the markup ends inside a tag.
        if (i < n) out += markup[i++];
    }
    return out;
}

std::string SpeechLanguageTag(const std::wstring& language) {
    if (language.empty()) return "en-US";
    return CaseLanguageTag(platform::toUtf8(language));
}

std::string BuildSpeechDocument(const std::string& languageTag, const std::wstring& voiceName, const std::wstring& body) {
    std::wstring doc = L"<speak version=\"1.0\" xmlns=\"http://www.w3.org/2001/10/synthesis\" xml:lang = \"";
    doc += EscapeXml(platform::fromUtf8(languageTag));
    doc += L"\">";
    if (!voiceName.empty()) {
        doc += L"<voice name=\"";
        doc += EscapeXml(voiceName);
        doc += L"\">";
    }
    // Quotes must be converted before ScriptsInTheirLanguages, which recognises only double quotes
    // when it looks for the end of a tag.
    doc += ScriptsInTheirLanguages(DoubleQuoteAttributes(SpeakableText(body)), languageTag);
    if (!voiceName.empty()) doc += L"</voice>";
    doc += L"</speak>";
    return platform::toUtf8(doc);
}

}  // namespace ondixhelper
