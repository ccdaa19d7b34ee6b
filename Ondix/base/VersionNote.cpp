/*
 * Finds the version note in an ELF file and turns its fixed information into a dotted version
 * text, which can be compared field by field. The reader takes word size and byte order from the
 * file's identification bytes, then walks the note sections, or the note segments when there are
 * no section headers. The description goes back with its byte order, because the words inside it
 * are decoded later by ProductVersionText. Reading is by absolute offset, so the descriptor's own
 * position does not move.
 */
#include "base/VersionNote.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
// Thirteen 32-bit words, 52 bytes; the word after them is the translation table's entry count.
constexpr std::size_t kFixedInfoSize = 13 * 4;
constexpr std::uint32_t kVersionNoteType = 1;
// sizeof counts the terminating zero, so a note matches only with a name size of 6, zero included.
constexpr char kVersionNoteName[] = "Ondix";
constexpr std::uint32_t kSectionNotes = 7;  // SHT_NOTE
constexpr std::uint32_t kSegmentNotes = 4;  // PT_NOTE
constexpr std::uint64_t kMaxNotesSize = 1 << 20;

// Reads the version note of an ELF file: the file's byte order and the note's description.
class ElfVersionNoteReader {
public:
    explicit ElfVersionNoteReader(int descriptor) : fd_(descriptor) {}
    ElfVersionNoteReader(const ElfVersionNoteReader&) = delete;
    ElfVersionNoteReader& operator=(const ElfVersionNoteReader&) = delete;

    bool read(std::vector<unsigned char>& description, bool& bigEndian) {
        unsigned char ident[16];
        if (!readAt(0, ident, sizeof ident)) return false;
        if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') return false;
        if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2)) return false;
        // Both flags must be set before the first get(), which decodes by the byte order; every
        // header offset below depends on the word size.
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
        // Segments are a fallback for a file with no section headers at all; one that has them but
        // no matching note ends here.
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
            // An end of file counts as a failure like an error, so a truncated file never yields a
            // partly filled buffer.
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Builds the value from its most significant byte down: the bytes 34 12 give 0x1234 in a
    // little-endian file and 0x3412 in a big-endian one.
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
        // The size comes from the file, so it is bounded before memory is allocated for it.
        if (size == 0 || size > kMaxNotesSize) return false;
        std::vector<unsigned char> notes(size);
        if (!readAt(offset, notes.data(), notes.size())) return false;
        const std::uint64_t pad = align == 8 ? 8 : 4;
        // Rounds up to a multiple of pad: with pad 4, a name of 6 bytes takes 8, so in a note at 0
        // the name starts at 12 and the description at 20.
        auto padded = [pad](std::uint64_t n) { return (n + pad - 1) / pad * pad; };
        std::uint64_t pos = 0;
        while (pos + 12 <= size) {
            const std::uint64_t nameSize = get(&notes[pos], 4);
            const std::uint64_t descSize = get(&notes[pos + 4], 4);
            const std::uint64_t type = get(&notes[pos + 8], 4);
            const std::uint64_t nameAt = pos + 12;
            const std::uint64_t descAt = nameAt + padded(nameSize);
            // Testing descAt first keeps the subtraction from wrapping below zero. An entry that
            // runs past the end stops the walk, as no later position could be relied on.
            if (descAt > size || descSize > size - descAt) return false;
            if (type == kVersionNoteType && nameSize == sizeof kVersionNoteName &&
                std::equal(kVersionNoteName, kVersionNoteName + sizeof kVersionNoteName,
                           notes.begin() + static_cast<std::ptrdiff_t>(nameAt))) {
                description.assign(notes.begin() + static_cast<std::ptrdiff_t>(descAt),
                                   notes.begin() + static_cast<std::ptrdiff_t>(descAt + descSize));
                return true;
            }
            // Moves on by at least the 12 header bytes, so the loop ends even when name and
            // description are empty.
            pos = descAt + padded(descSize);
        }
        return false;
    }

    int fd_;
    bool is64_ = true;
    bool bigEndian_ = false;
};


std::array<unsigned, 4> VersionFields(const std::string& text) {
    std::array<unsigned, 4> fields{0, 0, 0, 0};
    // Like "%u.%u.%u.%u": fields up to the first one that cannot be read; the rest stay 0.
    std::sscanf(text.c_str(), "%u.%u.%u.%u", &fields[0], &fields[1], &fields[2], &fields[3]);
    return fields;
}

}  // namespace

bool ReadVersionNote(int descriptor, std::vector<unsigned char>& block, bool& bigEndian) {
    // A note with an empty description counts as none.
    return descriptor >= 0 && ElfVersionNoteReader(descriptor).read(block, bigEndian) && !block.empty();
}

std::string ProductVersionText(int descriptor) {
    std::vector<unsigned char> block;
    bool bigEndian = false;
    if (!ReadVersionNote(descriptor, block, bigEndian)) return {};
    // Reads a 32-bit word in the file's byte order without a bounds check, so the size test must
    // stay first in the condition below.
    auto word = [&](std::size_t offset) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | block[offset + (bigEndian ? i : 3 - i)];
        return value;
    };
    // The fixed information, then a translation table of at least one entry.
    if (block.size() < kFixedInfoSize + 8 || word(kFixedInfoSize) < 1 || word(0) != kFixedInfoSignature) return {};
    const std::uint32_t high = word(4 * 4), low = word(5 * 4);
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
    return text;
}

int CompareVersionTexts(const std::string& first, const std::string& second) {
    const auto a = VersionFields(first);
    const auto b = VersionFields(second);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] < b[i]) return -1;
        if (a[i] > b[i]) return 1;
    }
    return 0;
}
