#include "shell/config/wxFileVersion.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <wx/debug.h>

#include "platform/core/paths.h"

namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr size_t kFixedInfoSize = 13 * 4;
constexpr std::uint32_t kVersionNoteType = 1;
constexpr char kVersionNoteName[] = "Ondix";
constexpr std::uint32_t kSectionNotes = 7;  // SHT_NOTE
constexpr std::uint32_t kSegmentNotes = 4;  // PT_NOTE
constexpr std::uint64_t kMaxNotesSize = 1 << 20;

// Reads the version note of an ELF file: the file's byte order and the note's description.
class ElfVersionNoteReader {
public:
    explicit ElfVersionNoteReader(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ElfVersionNoteReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    ElfVersionNoteReader(const ElfVersionNoteReader&) = delete;
    ElfVersionNoteReader& operator=(const ElfVersionNoteReader&) = delete;

    bool read(std::vector<unsigned char>& description, bool& bigEndian) {
        unsigned char ident[16];
        if (!readAt(0, ident, sizeof ident)) return false;
        if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') return false;
        if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2)) return false;
        is64_ = ident[4] == 2;
        bigEndian_ = ident[5] == 2;
        bigEndian = bigEndian_;

        unsigned char header[64];
        if (!readAt(0, header, is64_ ? 64 : 52)) return false;
        const std::uint64_t phoff = is64_ ? get(header + 0x20, 8) : get(header + 0x1C, 4);
        const std::uint64_t shoff = is64_ ? get(header + 0x28, 8) : get(header + 0x20, 4);
        const unsigned phentsize = get(header + (is64_ ? 0x36 : 0x2A), 2);
        const unsigned phnum = get(header + (is64_ ? 0x38 : 0x2C), 2);
        const unsigned shentsize = get(header + (is64_ ? 0x3A : 0x2E), 2);
        const unsigned shnum = get(header + (is64_ ? 0x3C : 0x30), 2);

        // Note sections first; a file without section headers still has its note segments.
        for (unsigned i = 0; i < shnum && shentsize >= (is64_ ? 64u : 40u); ++i) {
            unsigned char sh[64];
            if (!readAt(shoff + std::uint64_t(i) * shentsize, sh, is64_ ? 64 : 40)) return false;
            if (get(sh + 4, 4) != kSectionNotes) continue;
            const std::uint64_t offset = is64_ ? get(sh + 0x18, 8) : get(sh + 0x10, 4);
            const std::uint64_t size = is64_ ? get(sh + 0x20, 8) : get(sh + 0x14, 4);
            const std::uint64_t align = is64_ ? get(sh + 0x30, 8) : get(sh + 0x20, 4);
            if (findNote(offset, size, align, description)) return true;
        }
        if (shnum > 0) return false;
        for (unsigned i = 0; i < phnum && phentsize >= (is64_ ? 56u : 32u); ++i) {
            unsigned char ph[56];
            if (!readAt(phoff + std::uint64_t(i) * phentsize, ph, is64_ ? 56 : 32)) return false;
            if (get(ph, 4) != kSegmentNotes) continue;
            const std::uint64_t offset = is64_ ? get(ph + 0x08, 8) : get(ph + 0x04, 4);
            const std::uint64_t size = is64_ ? get(ph + 0x20, 8) : get(ph + 0x10, 4);
            const std::uint64_t align = is64_ ? get(ph + 0x30, 8) : get(ph + 0x1C, 4);
            if (findNote(offset, size, align, description)) return true;
        }
        return false;
    }

private:
    bool readAt(std::uint64_t offset, void* buffer, size_t size) {
        if (fd_ < 0) return false;
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, size - done,
                                static_cast<off_t>(offset + done));
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    std::uint64_t get(const unsigned char* p, int size) const {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            const unsigned char b = p[bigEndian_ ? i : size - 1 - i];
            value = (value << 8) | b;
        }
        return value;
    }

    // Walks the notes of one section or segment (entries padded to its alignment, 4 or 8).
    bool findNote(std::uint64_t offset, std::uint64_t size, std::uint64_t align,
                  std::vector<unsigned char>& description) {
        if (size == 0 || size > kMaxNotesSize) return false;
        std::vector<unsigned char> notes(size);
        if (!readAt(offset, notes.data(), notes.size())) return false;
        const std::uint64_t pad = align == 8 ? 8 : 4;
        auto padded = [pad](std::uint64_t n) { return (n + pad - 1) / pad * pad; };
        std::uint64_t pos = 0;
        while (pos + 12 <= size) {
            const std::uint64_t nameSize = get(&notes[pos], 4);
            const std::uint64_t descSize = get(&notes[pos + 4], 4);
            const std::uint64_t type = get(&notes[pos + 8], 4);
            const std::uint64_t nameAt = pos + 12;
            const std::uint64_t descAt = nameAt + padded(nameSize);
            if (descAt > size || descSize > size - descAt) return false;
            if (type == kVersionNoteType && nameSize == sizeof kVersionNoteName &&
                std::equal(kVersionNoteName, kVersionNoteName + sizeof kVersionNoteName,
                           notes.begin() + static_cast<std::ptrdiff_t>(nameAt))) {
                description.assign(notes.begin() + static_cast<std::ptrdiff_t>(descAt),
                                   notes.begin() + static_cast<std::ptrdiff_t>(descAt + descSize));
                return true;
            }
            pos = descAt + padded(descSize);
        }
        return false;
    }

    int fd_;
    bool is64_ = true;
    bool bigEndian_ = false;
};

}  // namespace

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
    if (!ElfVersionNoteReader(path).read(block, bigEndian) || block.empty()) return false;
    m_lpVersionData = std::move(block);
    m_bigEndian = bigEndian;

    // The translation table: a count, then entries of a 16-bit language and a 16-bit code page.
    const size_t table = kFixedInfoSize;
    if (m_lpVersionData.size() >= table + 8 && word(table) >= 1) {
        const std::uint32_t entry = word(table + 4);
        const std::uint32_t language = m_bigEndian ? entry >> 16 : entry & 0xFFFF;
        const std::uint32_t codePage = m_bigEndian ? entry & 0xFFFF : entry >> 16;
        m_dwTranslation = language << 16 | codePage;
        return true;
    }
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
    for (size_t i = 0; i < 13; ++i) *fields[i] = word(i * 4);
    return true;
}

wxString wxFileVersion::GetProductVersionText() const {
    FixedInfo info;
    if (!GetFixedInfo(info)) return wxString();
    return wxString::Format("%u.%u.%u.%u", info.productVersionMS >> 16, info.productVersionMS & 0xFFFF,
                            info.productVersionLS >> 16, info.productVersionLS & 0xFFFF);
}
