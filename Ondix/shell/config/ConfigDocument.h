// The in-memory form of Ondix.ini: the text format of the toolkit's file configuration.
//
//  - Root entries stand before the first group line; a group line is the group's path without
//    the leading slash between square brackets ("[OCR/Windows]"); an entry line is name=value.
//  - Group and entry names are matched without regard to case; of an entry given twice in a
//    group the later line counts.
//  - Names escape special characters with a backslash; values escape \n \r \t \\ and are put
//    between double quotes when they start with a blank or a quote.
//  - A name starting with '!' marks an entry that writes may not change.
//  - Written back, the text keeps every line, comment and the order; a changed entry's line is
//    rewritten in place, a new entry goes after the last entry of its group, a new group after
//    the last line of its parent's last group (or the parent's last entry).
//  - Lines the format does not accept stay in the text and are reported as notices.
//
// The text is held as UTF-8 in one buffer (shared with whoever read it, usually the file's own
// bytes) with the lines as pieces of it; lines written since live in a second buffer. Entries and
// groups are small records that point into the lines, all found through one index: a file of
// megabytes costs little more memory than its bytes, and parsing it allocates a handful of blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ConfigDocument {
public:
    using NoticeSink = std::function<void(const std::wstring&)>;

    ConfigDocument();
    ~ConfigDocument();
    ConfigDocument(const ConfigDocument&) = delete;
    ConfigDocument& operator=(const ConfigDocument&) = delete;

    // Replaces the content by the parsed text (lines split at CR LF, LF or CR).
    void parse(const std::wstring& text, const NoticeSink& notice = {});
    // The same for UTF-8 text: what follows `start` in `text`, which the document keeps (unchanged).
    void parseUtf8(std::shared_ptr<const std::string> text, std::size_t start = 0, const NoticeSink& notice = {});

    // Keys are paths: "/Group/Sub/name"; a key without a leading slash is taken from the root.
    bool hasEntry(const std::wstring& key) const;
    bool hasGroup(const std::wstring& key) const;
    // The entry's value with the format's escapes undone; nothing when the key names no entry.
    std::optional<std::wstring> value(const std::wstring& key) const;
    // Sets the entry, creating it and its groups as needed. A key ending in "/" only makes sure
    // the group has its line.
    void setValue(const std::wstring& key, const std::wstring& value, const NoticeSink& notice = {});

    // The whole text, each line ended by `eol`.
    std::wstring text(const std::wstring& eol) const;
    // The same as UTF-8; `into` gets `head` (a byte-order mark, or nothing) and the text in place of
    // what it held (keeping its memory).
    std::string utf8(std::string_view eol) const;
    void utf8(std::string_view eol, std::string& into, std::string_view head = {}) const;
    // `text` from `start` on is what utf8(eol) gave (saved as the file): the lines are taken from it
    // from now on, and the buffers they were in are let go. Anything else is left as it is.
    void adoptText(std::shared_ptr<const std::string> text, std::string_view eol, std::size_t start = 0);

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // A line: `size` bytes at `start` in the text (or, with kEdited set, in the lines written since).
    struct Line {
        std::uint32_t start;
        std::uint32_t size;
        std::uint32_t next;  // the line after it, kNone for the last
    };
    static constexpr std::uint32_t kEdited = 0x80000000u;
    struct Entry {
        std::uint32_t group;
        std::uint32_t name;  // its name (escapes undone) in names_: start, size
        std::uint32_t nameSize;
        std::uint32_t line = kNone;
        std::uint32_t valueStart = 0;  // where the value starts in its line
        bool immutable = false;
    };
    struct Group {
        std::uint32_t parent;
        std::uint32_t name;
        std::uint32_t nameSize;
        std::uint32_t line = kNone;
        std::uint32_t lastEntry = kNone;
        std::uint32_t lastGroup = kNone;
    };
    // A slot of the index: groups and entries by their group and name without regard to case.
    struct Slot {
        std::uint32_t hash;
        std::uint32_t item;  // kNone: empty; kGroupItem set: a group
    };
    static constexpr std::uint32_t kGroupItem = 0x80000000u;

    void clear(std::size_t expectedLines);
    std::string_view lineText(std::uint32_t line) const;
    std::string_view nameOf(std::uint32_t start, std::uint32_t size) const;
    std::uint32_t addName(std::string_view name);

    std::uint32_t find(bool group, std::uint32_t parent, std::string_view name) const;
    void index(std::uint32_t item, std::uint32_t parent, std::string_view name);
    void growIndex();

    std::uint32_t findGroup(const std::vector<std::string>& components) const;
    std::uint32_t makeGroups(const std::vector<std::string>& components);
    std::uint32_t addEntry(std::uint32_t group, std::string_view name, bool immutable);
    std::string fullName(std::uint32_t group) const;
    std::uint32_t appendLine(std::string_view text);
    std::uint32_t insertAfter(std::uint32_t position, std::string_view text);
    std::uint32_t groupLine(std::uint32_t group);
    std::uint32_t lastEntryLine(std::uint32_t group);
    std::uint32_t lastGroupLine(std::uint32_t group);
    void setLastEntry(std::uint32_t group, std::uint32_t entry);

    std::shared_ptr<const std::string> text_;
    std::string edited_;  // lines written since the text was parsed or adopted
    std::vector<Line> lines_;
    std::uint32_t firstLine_ = kNone;
    std::string names_;  // names of groups and entries, one after the other
    std::vector<Group> groups_;  // the root first
    std::vector<Entry> entries_;
    std::vector<Slot> index_;
    std::size_t indexed_ = 0;
};

// Whether a text has the shape of settings: at least half of its lines that are neither blank nor
// comments are group lines or entry lines (a text without such lines has it too). Bytes taken in
// the wrong encoding come out as lines of neither kind.
bool HasSettingsShapeUtf8(std::string_view text);
