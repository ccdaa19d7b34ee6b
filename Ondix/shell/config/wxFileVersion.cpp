/*
 * Loads the version block of a program file into memory and decodes its words on demand. Open must
 * succeed before the getters give anything: it keeps the block and its byte order, which each
 * later word read depends on. The block is the fixed record followed directly by a translation
 * table, and a block without a translation entry is discarded.
 */
#include "shell/config/wxFileVersion.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <wx/debug.h>

#include "base/VersionNote.h"
#include "platform/core/paths.h"

namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr size_t kFixedInfoSize = 13 * 4;

}  // namespace

// Takes the most significant byte first in either byte order: the little-endian bytes 04 03 02 01
// give 0x01020304. There is no bounds check, so callers must make sure that offset + 4 lies within
// the block.
std::uint32_t wxFileVersion::word(size_t offset) const {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned char b = m_lpVersionData[offset + (m_bigEndian ? i : 3 - i)];
        value = (value << 8) | b;
    }
    return value;
}

bool wxFileVersion::Open(const wxString& moduleName) {
    wxASSERT_MSG(m_lpVersionData.empty(), "wxFileVersion is already open");
    std::string path = moduleName.empty() ? platform::paths()->executablePath()
                                          : std::string(moduleName.utf8_str());
    wxASSERT_MSG(!path.empty(), "the path of the running executable is unknown");
    if (path.empty()) return false;

    std::vector<unsigned char> block;
    bool bigEndian = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = ReadVersionNote(fd, block, bigEndian);
    if (fd >= 0) ::close(fd);
    if (!read) return false;
    // The members change only after a successful read; the byte order must be set before the first
    // call of word below.
    m_lpVersionData = std::move(block);
    m_bigEndian = bigEndian;

    // The translation table: a count, then entries of a 16-bit language and a 16-bit code page.
    const size_t table = kFixedInfoSize;
    // Eight bytes cover the count and the first entry, the only one used.
    if (m_lpVersionData.size() >= table + 8 && word(table) >= 1) {
        const std::uint32_t entry = word(table + 4);
        // The entry is two 16-bit values read as one word, so their halves swap with the byte
        // order. The little-endian bytes 09 04 B0 04 read as 0x04B00409: language 0x0409, code
        // page 0x04B0, kept as 0x040904B0.
        const std::uint32_t language = m_bigEndian ? entry >> 16 : entry & 0xFFFF;
        const std::uint32_t codePage = m_bigEndian ? entry & 0xFFFF : entry >> 16;
        m_dwTranslation = language << 16 | codePage;
        return true;
    }
    // Emptying the block makes GetFixedInfo answer false after this failure.
    m_lpVersionData.clear();
    m_dwTranslation = 0;
    return false;
}

bool wxFileVersion::GetFixedInfo(FixedInfo& info) const {
    if (m_lpVersionData.size() < kFixedInfoSize || word(0) != kFixedInfoSignature) return false;
    std::uint32_t* fields[] = {&info.signature, &info.structVersion, &info.fileVersionMS,
                               &info.fileVersionLS, &info.productVersionMS, &info.productVersionLS,
                               &info.fileFlagsMask, &info.fileFlags, &info.fileOS, &info.fileType,
                               &info.fileSubtype, &info.fileDateMS, &info.fileDateLS};
    // The pointers above stand in the order of the record's words, so reordering them would assign
    // wrong values.
    for (size_t i = 0; i < 13; ++i) *fields[i] = word(i * 4);
    return true;
}

wxString wxFileVersion::GetProductVersionText() const {
    FixedInfo info;
    if (!GetFixedInfo(info)) return wxString();
    return wxString::Format("%u.%u.%u.%u", info.productVersionMS >> 16, info.productVersionMS & 0xFFFF,
                            info.productVersionLS >> 16, info.productVersionLS & 0xFFFF);
}
