// The version reader on our own binaries, on an ELF file without our note, and on ELF files built
// here to show how it reads the version block.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake/fake_paths.h"
#include "test_support.h"
#include "shell/config/wxFileVersion.h"

namespace {

// An ELF file holding one note section (or, without section headers, one note segment) with a
// version block, optionally after a note of another kind.
struct ElfLayout {
    bool is64 = true;
    bool bigEndian = false;
    // When false, a program header describes the notes instead, and the file has no section
    // headers at all.
    bool sectionHeaders = true;
    bool otherNoteFirst = false;
    // Each number holds two 16-bit parts, the high one first: 0x00010002 and 0x00030004 together
    // read as 1.2.3.4.
    std::uint32_t fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
    // With an empty list the block is still well formed, but the reader is expected to refuse it.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations = {{0x0409, 1200}};
};

// A growing buffer that writes numbers in the chosen byte order. Offsets known only later are
// first written as zero and then patched with putAt.
class Bytes {
public:
    explicit Bytes(bool bigEndian) : big_(bigEndian) {}
    // Appends the lowest bytes of the value. For 0x0102 in two bytes, little-endian gives 02 01
    // and big-endian 01 02.
    void put(std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            data_ += static_cast<char>(value >> (8 * (big_ ? size - 1 - i : i)));
    }
    // Overwrites bytes that are already there and never grows the buffer, so the whole range must
    // have been written before.
    void putAt(size_t offset, std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            data_[offset + i] = static_cast<char>(value >> (8 * (big_ ? size - 1 - i : i)));
    }
    void raw(const std::string& s) { data_ += s; }
    // Adds nothing when the size is already a multiple. The alignment must not be zero, as it is a
    // divisor.
    void padTo(size_t alignment) {
        while (data_.size() % alignment) data_ += '\0';
    }
    size_t size() const { return data_.size(); }
    const std::string& data() const { return data_; }

private:
    bool big_;
    std::string data_;
};

// Writes the file header, an optional program header, the notes, padding and then the optional
// section headers. The file header comes first but needs the later offsets, so their places are
// remembered and filled in.
std::string buildElf(const ElfLayout& layout) {
    Bytes b(layout.bigEndian);
    const int word = layout.is64 ? 8 : 4;
    const size_t headerSize = layout.is64 ? 64 : 52;
    // The literal is split because the E would otherwise be read as another hex digit of the
    // escape.
    b.raw(std::string("\x7F" "ELF", 4));
    b.put(layout.is64 ? 2 : 1, 1);
    b.put(layout.bigEndian ? 2 : 1, 1);
    b.put(1, 1);
    // Fills the identification up to 16 bytes: 4 + 1 + 1 + 1 + 9.
    b.raw(std::string(9, '\0'));
    b.put(2, 2);    // executable
    b.put(62, 2);   // machine
    b.put(1, 4);    // version
    b.put(0, word);  // entry
    const size_t phoffAt = b.size();
    b.put(0, word);
    const size_t shoffAt = b.size();
    b.put(0, word);
    b.put(0, 4);  // flags
    b.put(headerSize, 2);
    b.put(layout.is64 ? 56 : 32, 2);
    // Either one program header or two section headers are announced, never both, so the reader
    // has just one way to the notes.
    b.put(layout.sectionHeaders ? 0 : 1, 2);
    b.put(layout.is64 ? 64 : 40, 2);
    b.put(layout.sectionHeaders ? 2 : 0, 2);
    // No section name table is given, so the reader cannot find the notes by a section's name.
    b.put(0, 2);

    size_t phAt = 0;
    if (!layout.sectionHeaders) {
        phAt = b.size();
        b.putAt(phoffAt, phAt, word);
        b.raw(std::string(layout.is64 ? 56 : 32, '\0'));
    }

    const size_t notesAt = b.size();
    if (layout.otherNoteFirst) {
        b.put(4, 4);
        b.put(4, 4);
        b.put(3, 4);
        b.raw(std::string("GNU\0", 4));
        b.put(0xDEADBEEF, 4);
    }
    // The name's size counts its terminating zero but not the padding: 6 here, while 8 bytes are
    // written to keep the description aligned to four.
    b.put(6, 4);
    // The 13 fixed words, the count of translations and four bytes for each: 52 + 4 + 4 = 60 with
    // the default single entry.
    b.put(13 * 4 + 4 + 4 * layout.translations.size(), 4);
    b.put(1, 4);
    b.raw(std::string("Ondix\0\0\0", 8));
    const std::uint32_t fixed[13] = {0xFEEF04BD, 0x10000, layout.fileMS, layout.fileLS, layout.productMS,
                                     layout.productLS, 0x3F, 0, 0, 1, 0, 0, 0};
    for (std::uint32_t w : fixed) b.put(w, 4);
    b.put(layout.translations.size(), 4);
    for (auto [language, codePage] : layout.translations) {
        b.put(language, 2);
        b.put(codePage, 2);
    }
    // Taken before the padding, so the zero bytes added next are not read as the start of another
    // note.
    const size_t notesSize = b.size() - notesAt;
    b.padTo(8);

    if (layout.sectionHeaders) {
        const size_t shAt = b.size();
        b.putAt(shoffAt, shAt, word);
        b.raw(std::string(layout.is64 ? 64 : 40, '\0'));  // the null section
        const size_t sh = b.size();
        b.raw(std::string(layout.is64 ? 64 : 40, '\0'));
        b.putAt(sh + 4, 7, 4);  // a note section
        // The offset, size and alignment fields lie at different places in the two classes, and
        // are 8 bytes wide in one and 4 in the other.
        if (layout.is64) {
            b.putAt(sh + 0x18, notesAt, 8);
            b.putAt(sh + 0x20, notesSize, 8);
            b.putAt(sh + 0x30, 4, 8);
        } else {
            b.putAt(sh + 0x10, notesAt, 4);
            b.putAt(sh + 0x14, notesSize, 4);
            b.putAt(sh + 0x20, 4, 4);
        }
    } else {
        b.putAt(phAt, 4, 4);  // a note segment
        if (layout.is64) {
            b.putAt(phAt + 0x08, notesAt, 8);
            b.putAt(phAt + 0x20, notesSize, 8);
            b.putAt(phAt + 0x30, 4, 8);
        } else {
            b.putAt(phAt + 0x04, notesAt, 4);
            b.putAt(phAt + 0x10, notesSize, 4);
            b.putAt(phAt + 0x1C, 4, 4);
        }
    }
    return b.data();
}

// Asks for the text even when opening failed, so callers can check that a refused file gives an
// empty one.
std::string versionOf(const std::string& path, bool* opened = nullptr) {
    wxFileVersion version;
    const bool ok = version.Open(wxString::FromUTF8(path));
    if (opened) *opened = ok;
    return std::string(version.GetProductVersionText().utf8_str());
}

TEST(FileVersion, OurBinariesCarryTheProductVersion) {
    for (const char* name : {"Ondix", "OndixUpdate", "libOndixHelper.so"}) {
        SCOPED_TRACE(name);
        bool opened = false;
        EXPECT_EQ(versionOf(testsupport::binDir() + "/" + name, &opened), ONDIX_EXPECTED_VERSION);
        EXPECT_TRUE(opened);
    }
    wxFileVersion helper;
    ASSERT_TRUE(helper.Open(wxString::FromUTF8(testsupport::binDir() + "/libOndixHelper.so")));
    wxFileVersion::FixedInfo info;
    ASSERT_TRUE(helper.GetFixedInfo(info));
    EXPECT_EQ(info.signature, 0xFEEF04BDu);
    EXPECT_EQ(info.fileType, 2u);  // a library
}

TEST(FileVersion, TheEmptyNameMeansTheRunningExecutable) {
    auto fake = std::make_shared<platform::FakePaths>();
    // Names another program than the running test, which shows that the path comes from the
    // installed paths.
    fake->setExecutablePath(testsupport::binDir() + "/OndixUpdate");
    platform::setPaths(fake);
    wxFileVersion version;
    EXPECT_TRUE(version.Open());
    EXPECT_EQ(std::string(version.GetProductVersionText().utf8_str()), ONDIX_EXPECTED_VERSION);
    platform::setPaths(nullptr);
}

TEST(FileVersion, FilesWithoutOurNoteGiveNothing) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "text", "not an ELF file at all");
    // The full 64-byte header remains, but the cut falls inside the version block, and the section
    // headers it points to, at byte 144, are gone.
    const std::string truncated = buildElf({}).substr(0, 100);
    testsupport::writeFile(dir / "truncated", truncated);
    for (const std::string& path : {std::string("/bin/ls"), dir / "text", dir / "truncated", dir / "missing"}) {
        SCOPED_TRACE(path);
        // Starts as the opposite of the expected result, so a flag that was never set fails.
        bool opened = true;
        EXPECT_EQ(versionOf(path, &opened), "");
        EXPECT_FALSE(opened);
    }
    wxFileVersion closed;
    wxFileVersion::FixedInfo info;
    EXPECT_FALSE(closed.GetFixedInfo(info));
    EXPECT_TRUE(closed.GetProductVersionText().empty());
}

TEST(FileVersion, ReadsTheProductVersionOfAnyLayout) {
    struct Case {
        const char* name;
        ElfLayout layout;
        bool opens;
        const char* version;
    };
    auto layout = [](bool is64, bool big, bool sections, bool otherFirst) {
        ElfLayout s;
        s.is64 = is64;
        s.bigEndian = big;
        s.sectionHeaders = sections;
        s.otherNoteFirst = otherFirst;
        s.fileMS = 0x00090009;
        s.fileLS = 0x00090009;
        s.productMS = 0x00010002;
        s.productLS = 0x00030004;
        return s;
    };
    ElfLayout wide = layout(true, false, true, false);
    // The largest value in the first and last parts: 0xFFFF0000 gives 65535 and 0, 0x0000FFFF
    // gives 0 and 65535. A signed reading would turn 65535 into -1.
    wide.productMS = 0xFFFF0000;
    wide.productLS = 0x0000FFFF;
    ElfLayout noTranslation = layout(true, false, true, false);
    noTranslation.translations.clear();
    const Case cases[] = {
        {"64-bit little-endian", layout(true, false, true, false), true, "1.2.3.4"},
        {"64-bit big-endian", layout(true, true, true, false), true, "1.2.3.4"},
        {"32-bit little-endian", layout(false, false, true, false), true, "1.2.3.4"},
        {"32-bit big-endian", layout(false, true, true, true), true, "1.2.3.4"},
        {"after another note", layout(true, false, true, true), true, "1.2.3.4"},
        {"note segment only", layout(true, false, false, true), true, "1.2.3.4"},
        {"fields of 65535", wide, true, "65535.0.0.65535"},
        {"no translation entry", noTranslation, false, ""},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(dir / "file", buildElf(c.layout));
        bool opened = !c.opens;
        EXPECT_EQ(versionOf(dir / "file", &opened), c.version);
        EXPECT_EQ(opened, c.opens);
    }
}

}  // namespace
