// Message ids are UTF-8 texts in the sources; these look them up in the catalog. Mark each id with
// wxTRANSLATE where it is written, so that the catalog check finds it.
#pragma once

#include <string>

#include <wx/string.h>
#include <wx/translation.h>

inline wxString Translated(const char* id) { return wxGetTranslation(wxString::FromUTF8(id)); }
inline std::wstring TranslatedWide(const char* id) { return Translated(id).ToStdWstring(); }
