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
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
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
    // The same as bytes, each line and its end turned into bytes by `encode` (a stateless encoding
    // such as UTF-8): a file of megabytes is not held whole as wide text on the way.
    std::string bytes(const std::wstring& eol, const std::function<std::string(const std::wstring&)>& encode) const;

private:
    struct Group;
    struct Entry;
    using Line = std::list<std::wstring>::iterator;

    Group* findGroup(const std::vector<std::wstring>& components) const;
    Group* makeGroups(const std::vector<std::wstring>& components);
    std::optional<Line> insertAfter(const std::optional<Line>& position, const std::wstring& text);
    std::optional<Line> groupLine(Group& group);
    std::optional<Line> lastEntryLine(Group& group);
    std::optional<Line> lastGroupLine(Group& group);
    static void setLastEntry(Group& group, Entry* entry);

    std::list<std::wstring> lines_;
    std::unique_ptr<Group> root_;
};

// Whether a text has the shape of settings: at least half of its lines that are neither blank nor
// comments are group lines or entry lines (a text without such lines has it too). Bytes taken in
// the wrong encoding come out as lines of neither kind.
bool HasSettingsShape(const std::wstring& text);
