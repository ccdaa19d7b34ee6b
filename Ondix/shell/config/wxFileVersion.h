// Reads the version information a program file carries and gives its product version as text
// ("1.2.3.4"). Our binaries carry it in an ELF note (see cmake/OndixVersion.cmake).
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

class wxFileVersion {
public:
    // The fixed file-information record of the version block.
    struct FixedInfo {
        std::uint32_t signature = 0;
        std::uint32_t structVersion = 0;
        std::uint32_t fileVersionMS = 0;  // high and low word of the file version
        std::uint32_t fileVersionLS = 0;
        std::uint32_t productVersionMS = 0;
        std::uint32_t productVersionLS = 0;
        std::uint32_t fileFlagsMask = 0;
        std::uint32_t fileFlags = 0;
        std::uint32_t fileOS = 0;
        std::uint32_t fileType = 0;
        std::uint32_t fileSubtype = 0;
        std::uint32_t fileDateMS = 0;
        std::uint32_t fileDateLS = 0;
    };

    wxFileVersion() = default;

    // Opens the version information of the named file; the empty name means the running
    // executable. False when the file has none, or none with a translation entry. An object
    // opens once.
    bool Open(const wxString& moduleName = wxString());
    // False when nothing is open or the block holds no fixed information.
    bool GetFixedInfo(FixedInfo& info) const;
    // "%u.%u.%u.%u" of the product version's four 16-bit fields; empty without fixed information.
    wxString GetProductVersionText() const;

private:
    std::uint32_t word(size_t offset) const;

    std::vector<unsigned char> m_lpVersionData;  // the raw version block; empty when nothing is open
    std::uint32_t m_dwTranslation = 0;           // first translation: language << 16 | code page
    bool m_bigEndian = false;                    // byte order of the block's words
};
