/*
 * Scans the voice list in order, turning each UTF-8 language name wide before comparing it, and
 * stops at the first match.
 */
#include "features/controller/VoiceChoice.h"

#include <cwctype>

#include <wx/string.h>

namespace {

// Whole names must agree: "KO_kr" equals "ko-KR", but "ko" fails the length test against either.
bool SameLanguage(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i] == L'_' ? L'-' : static_cast<wchar_t>(std::towlower(a[i]));
        wchar_t y = b[i] == L'_' ? L'-' : static_cast<wchar_t>(std::towlower(b[i]));
        if (x != y) return false;
    }
    return true;
}

std::wstring Wide(const std::string& utf8) { return wxString::FromUTF8(utf8).ToStdWstring(); }

}  // namespace

std::wstring VoiceForLanguage(const web::json::value& voices, const std::wstring& language) {
    if (!voices.is_array() || language.empty()) return {};
    for (const auto& voice : voices.as_array()) {
        // Passing over entries without both strings keeps at() and as_string() below from
        // throwing.
        if (!voice.is_object() || !voice.has_string_field(U("language")) || !voice.has_string_field(U("id")))
            continue;
        if (SameLanguage(Wide(voice.at(U("language")).as_string()), language))
            return Wide(voice.at(U("id")).as_string());
    }
    return {};
}
