/*
 * Keeps the settings text as a chain of line records over two buffers, the parsed text and the
 * lines written since, and finds groups and entries through one hash table. Parsing records every
 * line first and then turns the accepted ones into group and entry records that refer to lines by
 * number. A read splits the key, walks the groups from the root, finds the entry and decodes its
 * value from its line. A write repoints the entry's line at new text or links a new line into the
 * chain, making missing group lines on the way. Writing out follows the chain, so untouched lines
 * come back byte for byte.
 */
#include "ConfigDocument.h"

#include <algorithm>
#include <cwctype>

#include "platform/core/utf8.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::wstring wide(std::string_view utf8) { return platform::fromUtf8(std::string(utf8)); }

// The code point at `at` of valid UTF-8 text and its length in bytes.
char32_t codePointAt(std::string_view s, std::size_t at, std::size_t& length) {
    // A lead byte tells the length and how many of its bits belong to the character; each
    // following byte adds six bits. E2 82 AC gives 2, then 0x82, then 0x20AC.
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80 || at + 1 >= s.size()) {
        length = 1;
        return b;
    }
    length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    // A character cut off by the end of the text is read as far as it goes, so the loop below
    // stays inside the view.
    length = std::min(length, s.size() - at);
    char32_t c = b & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    return c;
}

// What counts as blank beyond ASCII follows the C library's current locale.
bool isBlank(char32_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
bool isBlank(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// The length in bytes of the blank at `at`; 0 when there is none.
std::size_t blankAt(std::string_view s, std::size_t at) {
    std::size_t length = 1;
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) return isBlank(static_cast<char32_t>(b)) ? 1 : 0;
    return isBlank(codePointAt(s, at, length)) ? length : 0;
}

// Gives the text's length when nothing but blanks follows, which callers compare with size() to
// detect a blank rest.
std::size_t skipBlanks(std::string_view s, std::size_t at) {
    while (at < s.size()) {
        const std::size_t blank = blankAt(s, at);
        if (!blank) break;
        at += blank;
    }
    return at;
}

// Steps back over continuation bytes (10xxxxxx) to the first byte of the last character, so that a
// blank of several bytes is tested and removed whole and no character is cut in half.
std::string_view trimmedRight(std::string_view s) {
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        if (!blankAt(s, start)) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

// Names are matched with each character lowered.
std::uint32_t foldedHash(std::string_view name, std::uint32_t seed) {
    // The seed carries the parent group and the kind of item (parent * 2 + group), so the same
    // name in two groups, or as a group and as an entry, starts from different values. For parent
    // 3 an entry gets seed 6 and a subgroup seed 7.
    std::uint32_t h = 2166136261u ^ seed;
    for (std::size_t i = 0, length = 1; i < name.size(); i += length) {
        h ^= static_cast<std::uint32_t>(std::towlower(static_cast<wint_t>(codePointAt(name, i, length))));
        h *= 16777619u;
    }
    // The table uses just the low bits of the hash, so the high bits are mixed down into them
    // here.
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

// Must agree with foldedHash: names equal here have to hash alike, because find compares hashes
// before names. Both sides advance by their own length, as the two cases of a letter may take
// different numbers of bytes. Names are equal only when both end together, so "ab" does not match
// "abc".
bool sameFolded(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0, la = 1, lb = 1;
    for (; i < a.size() && j < b.size(); i += la, j += lb) {
        const char32_t ca = codePointAt(a, i, la), cb = codePointAt(b, j, lb);
        if (ca != cb && std::towlower(static_cast<wint_t>(ca)) != std::towlower(static_cast<wint_t>(cb))) return false;
    }
    return i == a.size() && j == b.size();
}

// Group and entry names: a backslash takes the next character literally (the bytes after its
// first are no backslash in UTF-8, so they are taken as they are).
std::string unescapeName(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\') {
            // A backslash at the very end has nothing to escape and is dropped.
            if (++i == s.size()) break;
        }
        out += s[i];
    }
    return out;
}

std::string escapeName(std::string_view s) {
    static const std::string_view safe = "@_/-!.*%()";
    std::string out;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80 && !std::iswalnum(static_cast<wint_t>(b)) && safe.find(c) == npos) out += '\\';
        out += c;
    }
    return out;
}

std::wstring unescapeValue(const std::wstring& s, const ConfigDocument::NoticeSink& notice) {
    std::wstring out;
    if (s.empty()) return out;
    out.reserve(s.size());
    size_t i = 0;
    // Only a quote in first place makes the value quoted; in any other value quotes are ordinary
    // characters, so 5" stays 5". Within a quoted value unescaped quotes are dropped, with a
    // notice unless the quote is the last character and so closes the value: "a"b" reads as ab
    // with one notice.
    const bool quoted = s[0] == L'"';
    if (quoted) ++i;
    for (; i < s.size(); ++i) {
        wchar_t c = s[i];
        if (c == L'\\') {
            if (++i == s.size()) {
                if (notice) notice(L"trailing backslash ignored in '" + s + L"'");
                break;
            }
            switch (s[i]) {
                case L'n': out += L'\n'; break;
                case L'r': out += L'\r'; break;
                case L't': out += L'\t'; break;
                case L'\\': out += L'\\'; break;
                case L'"': out += L'"'; break;
                default: break;  // an unknown escape stands for nothing
            }
        } else if (c != L'"' || !quoted) {
            out += c;
        } else if (i != s.size() - 1 && notice) {
            notice(L"unexpected \" in '" + s + L"'");
        }
    }
    return out;
}

// The inverse of unescapeValue. A leading blank needs the quotes because parsing skips blanks
// after '=', and a leading quote because it would be read as an opening one. Trailing blanks need
// none, since the value is not trimmed on the right. Line breaks must be escaped or the value
// would split into two lines.
std::wstring escapeValue(const std::wstring& s) {
    if (s.empty()) return s;
    const bool quote = isBlank(s[0]) || s[0] == L'"';
    std::wstring out;
    if (quote) out += L'"';
    for (wchar_t c : s) {
        switch (c) {
            case L'\n': out += L"\\n"; break;
            case L'\r': out += L"\\r"; break;
            case L'\t': out += L"\\t"; break;
            case L'\\': out += L"\\\\"; break;
            case L'"':
                if (quote) out += L"\\\"";
                else out += c;
                break;
            default: out += c;
        }
    }
    if (quote) out += L'"';
    return out;
}

// Splits a group path at '/': empty parts and "." are skipped, ".." goes up a level.
std::vector<std::string> splitPath(std::string_view path, const ConfigDocument::NoticeSink& notice) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Runs one step past the last character so that the end of the path closes the last part as a
    // slash would. "/a//b/../c" gives a and c.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string_view current = path.substr(start, i - start);
        if (current == "..") {
            if (parts.empty()) {
                if (notice) notice(L"'" + wide(path) + L"' has extra '..', ignored");
            } else {
                parts.pop_back();
            }
        } else if (!current.empty() && current != ".") {
            parts.emplace_back(current);
        }
        start = i + 1;
    }
    return parts;
}

// A key's group components and entry name: the name is what follows the last slash.
void splitKey(const std::string& key, std::vector<std::string>& components, std::string& name) {
    // "/OCR/Windows/language" gives OCR, Windows and "language"; "/version" gives no components,
    // which means the root. A key ending in a slash gives an empty name, which setValue takes as a
    // request for the group alone. Backslashes in a key are not undone, unlike those in the text.
    const size_t slash = key.rfind('/');
    if (slash == npos) {
        components.clear();
        name = key;
        return;
    }
    components = splitPath(std::string_view(key).substr(0, slash), {});
    name = key.substr(slash + 1);
}

// Where a group line's closing ']' stands, `open` being its '['; npos when it has none.
size_t groupLineEnd(std::string_view s, size_t open) {
    // An escaped bracket is stepped over together with its backslash: in [a\]b] the end is at 5,
    // not at 3.
    for (size_t q = open + 1; q < s.size(); ++q) {
        if (s[q] == '\\') {
            if (++q == s.size()) break;
        } else if (s[q] == ']') {
            return q;
        }
    }
    return npos;
}

// Where an entry line's '=' stands, looking from the name's start (a backslash escapes it in the
// name); the line's length when it has none.
size_t entryEquals(std::string_view s, size_t start) {
    size_t q = start;
    while (q < s.size() && s[q] != '=') {
        // Steps over the escaped character too, so in a\=b=1 the sign found is the one at 4. A
        // backslash that ends the line has no character to skip.
        if (s[q] == '\\' && q + 1 < s.size()) ++q;
        ++q;
    }
    return std::min(q, s.size());
}

// The lines of a text, split at CR LF, LF or CR: `line` gets each one in turn.
template <class Visit>
void forEachLine(std::string_view text, Visit line) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        // CR LF counts as one break. A break at the end of the text does not add an empty line
        // after it: "a\r\nb\n" gives a at 0 and b at 3. Two breaks in a row do give an empty line,
        // so blank lines are kept.
        size_t next;
        if (end == text.size()) next = end;
        else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') next = end + 2;
        else next = end + 1;
        line(start, text.substr(start, end - start));
        start = next;
    }
}

// Where the content of a line starts; npos for a blank line or a comment.
size_t contentStart(std::string_view s) {
    // A ';' or '#' starts a comment only as the first character after blanks; further on in an
    // entry line it belongs to the name or the value.
    const size_t p = skipBlanks(s, 0);
    if (p == s.size() || s[p] == ';' || s[p] == '#') return npos;
    return p;
}

}  // namespace

bool HasSettingsShapeUtf8(std::string_view text) {
    size_t content = 0, shaped = 0;
    forEachLine(text, [&](size_t, std::string_view s) {
        const size_t p = contentStart(s);
        if (p == npos) return;
        ++content;
        // An opening bracket commits the line to being a group line: without its closing bracket
        // it does not count, even if it holds an '='.
        if (s[p] == '[' ? groupLineEnd(s, p) != npos : entryEquals(s, p) < s.size()) ++shaped;
    });
    // Multiplying avoids the rounding of a division: of three content lines two must fit (4 >= 3),
    // while one is not enough (2 < 3).
    return shaped * 2 >= content;
}

// Even an empty document needs the root group and a table with free slots, because find relies on
// both.
ConfigDocument::ConfigDocument() { clear(0); }
ConfigDocument::~ConfigDocument() = default;

void ConfigDocument::clear(std::size_t expectedLines) {
    text_.reset();
    edited_.clear();
    lines_.clear();
    firstLine_ = kNone;
    names_.clear();
    groups_.clear();
    entries_.clear();
    indexed_ = 0;
    // The smallest power of two, from 16 up, that holds the expected lines at most three quarters
    // full: 96 lines get 128 slots, 100 lines get 256. It must be a power of two because positions
    // are taken with size - 1 as a mask.
    std::size_t slots = 16;
    while (slots * 3 < expectedLines * 4) slots *= 2;
    index_.assign(slots, Slot{0, kNone});
    lines_.reserve(expectedLines);
    entries_.reserve(expectedLines);
    // The root is always group 0 and is not in the index; group walks start from it. Its missing
    // parent is what ends the walk up in fullName.
    groups_.push_back(Group{kNone, 0, 0});
}

// The top bit of the start chooses the buffer and the rest is the offset. The view is good until
// edited_ is changed or text_ is replaced.
std::string_view ConfigDocument::lineText(std::uint32_t line) const {
    const Line& l = lines_[line];
    if (l.start & kEdited) return std::string_view(edited_).substr(l.start & ~kEdited, l.size);
    return std::string_view(*text_).substr(l.start, l.size);
}

std::string_view ConfigDocument::nameOf(std::uint32_t start, std::uint32_t size) const {
    return std::string_view(names_).substr(start, size);
}

// Gives an offset rather than a view, since names_ may move when it grows.
std::uint32_t ConfigDocument::addName(std::string_view name) {
    const auto start = static_cast<std::uint32_t>(names_.size());
    names_.append(name);
    return start;
}

// Probes slot after slot from the hash's position. An empty slot proves that the name is absent,
// which holds because items are never removed one by one; the search ends because index() keeps
// some slots empty.
std::uint32_t ConfigDocument::find(bool group, std::uint32_t parent, std::string_view name) const {
    const std::uint32_t hash = foldedHash(name, parent * 2 + group);
    const std::size_t mask = index_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = index_[at];
        if (slot.item == kNone) return kNone;
        if (slot.hash != hash || ((slot.item & kGroupItem) != 0) != group) continue;
        const std::uint32_t item = slot.item & ~kGroupItem;
        if (group) {
            const Group& g = groups_[item];
            // Equal hashes prove nothing by themselves, so the parent and the name are compared as
            // well.
            if (g.parent == parent && sameFolded(nameOf(g.name, g.nameSize), name)) return item;
        } else {
            const Entry& e = entries_[item];
            if (e.group == parent && sameFolded(nameOf(e.name, e.nameSize), name)) return item;
        }
    }
}

// Does not look for duplicates, so callers must have had kNone from find for the same name and
// parent.
void ConfigDocument::index(std::uint32_t item, std::uint32_t parent, std::string_view name) {
    // Growing comes before the mask is taken, as it changes the size. With 16 slots the thirteenth
    // item causes it: 13 * 4 = 52 is more than 48.
    if ((indexed_ + 1) * 4 > index_.size() * 3) growIndex();  // at most three slots in four taken
    const bool group = (item & kGroupItem) != 0;
    const std::uint32_t hash = foldedHash(name, parent * 2 + group);
    const std::size_t mask = index_.size() - 1;
    std::size_t at = hash & mask;
    while (index_[at].item != kNone) at = (at + 1) & mask;
    index_[at] = Slot{hash, item};
    ++indexed_;
}

void ConfigDocument::growIndex() {
    // Starts as the larger empty table and holds the former one after the swap. The stored hashes
    // are enough to place the items again, without reading their names.
    std::vector<Slot> old(index_.size() * 2, Slot{0, kNone});
    old.swap(index_);
    const std::size_t mask = index_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.item == kNone) continue;
        std::size_t at = slot.hash & mask;
        while (index_[at].item != kNone) at = (at + 1) & mask;
        index_[at] = slot;
    }
}

std::uint32_t ConfigDocument::findGroup(const std::vector<std::string>& components) const {
    std::uint32_t group = 0;
    for (const auto& part : components)
        if ((group = find(true, group, part)) == kNone) return kNone;
    return group;
}

// Walks like findGroup but adds what is missing. A new group has no line yet: "[OCR/Windows]"
// alone makes records for both groups, and just the inner one gets that line.
std::uint32_t ConfigDocument::makeGroups(const std::vector<std::string>& components) {
    std::uint32_t group = 0;
    for (const auto& part : components) {
        std::uint32_t next = find(true, group, part);
        if (next == kNone) {
            next = static_cast<std::uint32_t>(groups_.size());
            groups_.push_back(Group{group, addName(part), static_cast<std::uint32_t>(part.size())});
            index(next | kGroupItem, group, part);
        }
        group = next;
    }
    return group;
}

// The record starts without a line; the caller sets its line and value start, then calls
// setLastEntry.
std::uint32_t ConfigDocument::addEntry(std::uint32_t group, std::string_view name, bool immutable) {
    const auto entry = static_cast<std::uint32_t>(entries_.size());
    Entry created{group, addName(name), static_cast<std::uint32_t>(name.size())};
    created.immutable = immutable;
    entries_.push_back(created);
    index(entry, group, name);
    return entry;
}

// Builds the path from the root down, with a leading slash that groupLine cuts off, as group lines
// have none.
std::string ConfigDocument::fullName(std::uint32_t group) const {
    const Group& g = groups_[group];
    if (g.parent == kNone) return std::string();
    return fullName(g.parent) + "/" + std::string(nameOf(g.name, g.nameSize));
}

// The new line is not part of the text until insertAfter links it into the chain.
std::uint32_t ConfigDocument::appendLine(std::string_view text) {
    const auto line = static_cast<std::uint32_t>(lines_.size());
    lines_.push_back(Line{static_cast<std::uint32_t>(edited_.size()) | kEdited, static_cast<std::uint32_t>(text.size()), kNone});
    edited_.append(text);
    return line;
}

std::uint32_t ConfigDocument::insertAfter(std::uint32_t position, std::string_view text) {
    const std::uint32_t line = appendLine(text);
    // Taken after appendLine, which may move lines_ as it grows. A position of kNone means the top
    // of the text.
    std::uint32_t& before = position == kNone ? firstLine_ : lines_[position].next;
    lines_[line].next = before;
    before = line;
    return line;
}

// The group's own line, made now for a group that has none (the root never gets one this way).
std::uint32_t ConfigDocument::groupLine(std::uint32_t group) {
    Group& g = groups_[group];
    if (g.line == kNone && g.parent != kNone) {
        const std::uint32_t parent = g.parent;
        // This may first write the parent's own line. For a new /A/B it leads through
        // lastEntryLine to groupLine of A, so "[A]" is written before "[A/B]" is placed after it.
        const std::uint32_t after = lastGroupLine(parent);
        const std::uint32_t line = insertAfter(after, "[" + escapeName(fullName(group).substr(1)) + "]");
        groups_[group].line = line;
        // The next new subgroup of this parent goes after this one.
        groups_[parent].lastGroup = group;
    }
    return groups_[group].line;
}

// Where a new entry goes: after the group's last entry, else after the group's line. For a root
// with neither the answer is kNone, which puts the entry at the top, before the first group line.
std::uint32_t ConfigDocument::lastEntryLine(std::uint32_t group) {
    const Group& g = groups_[group];
    if (g.lastEntry != kNone) return entries_[g.lastEntry].line;
    return groupLine(group);
}

// Follows the last subgroup down as deep as it goes, so a new group lands after everything in its
// last sibling and does not split that sibling's entries.
std::uint32_t ConfigDocument::lastGroupLine(std::uint32_t group) {
    const Group& g = groups_[group];
    if (g.lastGroup != kNone) return lastGroupLine(g.lastGroup);
    return lastEntryLine(group);
}

// To be called once the entry has its line, which is read here and later by lastEntryLine.
void ConfigDocument::setLastEntry(std::uint32_t group, std::uint32_t entry) {
    Group& g = groups_[group];
    g.lastEntry = entry;
    // Only the root can hold entries without a line of its own: its first entry's line stands in.
    if (g.line == kNone) g.line = entries_[entry].line;
}

void ConfigDocument::parse(const std::wstring& text, const NoticeSink& notice) {
    parseUtf8(std::make_shared<const std::string>(platform::toUtf8(text)), 0, notice);
}

void ConfigDocument::parseUtf8(std::shared_ptr<const std::string> text, std::size_t start, const NoticeSink& notice) {
    // The view stays valid when the pointer is moved into text_ below, since the string itself
    // does not move. A start beyond the end gives an empty document.
    const std::string_view all = std::string_view(*text).substr(std::min(start, text->size()));
    // Only an estimate for reserving memory: a text with bare CR breaks counts as one line, and
    // the containers then grow as needed.
    clear(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
    text_ = std::move(text);
    names_.reserve(all.size() / 4);
    // Entries before the first group line belong to the root.
    std::uint32_t current = 0;
    size_t lineNumber = 0;

    auto report = [&](const std::wstring& what) {
        if (notice) notice(L"line " + std::to_wstring(lineNumber) + L": " + what);
    };

    forEachLine(all, [&](size_t at, std::string_view s) {
        // The line is recorded before it is examined, so blank lines, comments and rejected lines
        // are written back too.
        const auto line = static_cast<std::uint32_t>(lines_.size());
        if (line) lines_.back().next = line;
        else firstLine_ = line;
        // Positions from forEachLine count from start, while lineText reads from the beginning of
        // the whole buffer.
        lines_.push_back(Line{static_cast<std::uint32_t>(start + at), static_cast<std::uint32_t>(s.size()), kNone});
        ++lineNumber;

        const size_t p = contentStart(s);
        if (p == npos) return;

        if (s[p] == '[') {
            const size_t q = groupLineEnd(s, p);
            // The current group stays as it was, so entries after a rejected group line go to the
            // group before it.
            if (q == npos) {
                report(L"group line without ']' skipped");
                return;
            }
            // Escapes are undone before the split, so a slash written with a backslash still
            // separates groups.
            current = makeGroups(splitPath(unescapeName(s.substr(p + 1, q - p - 1)), report));
            if (groups_[current].parent != kNone) groups_[groups_[current].parent].lastGroup = current;
            groups_[current].line = line;
            // Spaces, tabs and a comment may follow the bracket. Anything else is reported once,
            // and the group line counts all the same.
            for (size_t r = q + 1; r < s.size(); ++r) {
                if (s[r] == ';' || s[r] == '#') break;
                if (s[r] == ' ' || s[r] == '\t') continue;
                report(L"'" + wide(s.substr(r)) + L"' ignored after group line");
                break;
            }
            return;
        }

        size_t q = entryEquals(s, p);
        const std::string_view raw = trimmedRight(s.substr(p, q - p));
        // Declared out here because name may view it until the end of the line's handling. Names
        // without a backslash are used straight from the text, without a copy.
        std::string unescaped;
        std::string_view name = raw;
        if (raw.find('\\') != npos) name = unescaped = unescapeName(raw);
        if (q == s.size()) {
            report(L"'=' expected");
            return;
        }
        ++q;
        // Blanks after '=' are not part of the value: in "key =  5" the value starts at 7.
        q = skipBlanks(s, q);

        bool immutable = false;
        if (!name.empty() && name[0] == '!') {
            immutable = true;
            name.remove_prefix(1);
        }
        std::uint32_t entry = find(false, current, name);
        if (entry != kNone) report(L"entry '" + wide(name) + L"' given again; the later value counts");
        else entry = addEntry(current, name, immutable);
        // An entry given again is moved to its later line; the earlier line stays in the text but
        // is no longer read.
        entries_[entry].line = line;
        entries_[entry].valueStart = static_cast<std::uint32_t>(q);
        setLastEntry(current, entry);
        // Only a backslash or a quote can make a notice.
        if (notice && s.find_first_of("\\\"", q) != npos) unescapeValue(wide(s.substr(q)), report);
    });
}

bool ConfigDocument::hasEntry(const std::wstring& key) const { return value(key).has_value(); }

// The whole key is a path here, with no entry name split off. "/" names the root and is found, an
// empty key is not.
bool ConfigDocument::hasGroup(const std::wstring& key) const {
    if (key.empty()) return false;
    return findGroup(splitPath(platform::toUtf8(key), {})) != kNone;
}

std::optional<std::wstring> ConfigDocument::value(const std::wstring& key) const {
    std::vector<std::string> components;
    std::string name;
    splitKey(platform::toUtf8(key), components, name);
    const std::uint32_t group = findGroup(components);
    if (group == kNone) return std::nullopt;
    const std::uint32_t entry = find(false, group, name);
    if (entry == kNone || entries_[entry].line == kNone) return std::nullopt;
    // Values are decoded from the line on each call and not cached, so a write has nothing to
    // update but the line and its value start.
    return unescapeValue(wide(lineText(entries_[entry].line).substr(entries_[entry].valueStart)), {});
}

void ConfigDocument::setValue(const std::wstring& key, const std::wstring& value, const NoticeSink& notice) {
    std::vector<std::string> components;
    std::string name;
    splitKey(platform::toUtf8(key), components, name);
    // Missing groups get records here; their lines are written further down, when a place for the
    // entry is looked up.
    const std::uint32_t group = makeGroups(components);
    if (name.empty()) {
        groupLine(group);
        return;
    }
    // escapeName leaves '!' plain, so the next parse would take such a name as a marked entry.
    if (name[0] == '!') {
        if (notice) notice(L"entry name '" + wide(name) + L"' may not start with '!'");
        return;
    }
    std::uint32_t entry = find(false, group, name);
    if (entry == kNone) entry = addEntry(group, name, false);
    // Refusing the write also keeps the mark in the file, as the stored name no longer has its
    // '!'.
    if (entries_[entry].immutable) {
        if (notice) notice(L"entry '" + wide(name) + L"' may not be changed");
        return;
    }
    // Uses the name as stored, not as given in the key, so writing "ENGINE" over "engine" keeps
    // the file's spelling.
    const std::string escapedName = escapeName(nameOf(entries_[entry].name, entries_[entry].nameSize));
    const std::string lineText = escapedName + "=" + platform::toUtf8(escapeValue(value));
    // The value follows the '=' directly: in "engine=2" it starts at 7.
    entries_[entry].valueStart = static_cast<std::uint32_t>(escapedName.size() + 1);
    if (entries_[entry].line != kNone) {
        Line& line = lines_[entries_[entry].line];
        // When the line's old text is the tail of edited_ it is cut off first, so setting one
        // entry over and over does not make the buffer grow. A line at 12 with 8 bytes in a buffer
        // of 20 qualifies. Otherwise the old bytes stay behind, unused, until the buffer is
        // cleared. The line's next is untouched, so it keeps its place.
        const bool lastWritten = (line.start & kEdited) && (line.start & ~kEdited) + line.size == edited_.size();
        if (lastWritten) edited_.resize(line.start & ~kEdited);  // its old text is nowhere else
        line.start = static_cast<std::uint32_t>(edited_.size()) | kEdited;
        line.size = static_cast<std::uint32_t>(lineText.size());
        edited_.append(lineText);
    } else {
        // Also writes the group's line first if it has none.
        const std::uint32_t line = insertAfter(lastEntryLine(group), lineText);
        entries_[entry].line = line;
        setLastEntry(group, entry);
    }
}

std::string ConfigDocument::utf8(std::string_view eol) const {
    std::string out;
    utf8(eol, out);
    return out;
}

void ConfigDocument::utf8(std::string_view eol, std::string& into, std::string_view head) const {
    // Measures everything first, so the appends below need no further allocation. A text of 3200
    // bytes reserves 3300.
    std::size_t length = head.size();
    for (std::uint32_t line = firstLine_; line != kNone; line = lines_[line].next) length += lines_[line].size + eol.size();
    into.clear();
    // Room to grow, so that the next text, a little longer, still fits in the same memory.
    if (into.capacity() < length) into.reserve(length + length / 32);
    into.append(head);
    // The order comes from the next links, not from lines_, where inserted lines stand at the end.
    // The last line gets an end as well, even if the parsed text had none.
    for (std::uint32_t line = firstLine_; line != kNone; line = lines_[line].next) {
        into.append(lineText(line));
        into.append(eol);
    }
}

std::wstring ConfigDocument::text(const std::wstring& eol) const {
    std::wstring out;
    for (std::uint32_t line = firstLine_; line != kNone; line = lines_[line].next) {
        out += wide(lineText(line));
        out += eol;
    }
    return out;
}

void ConfigDocument::adoptText(std::shared_ptr<const std::string> text, std::string_view eol, std::size_t start) {
    if (!text || start > text->size()) return;
    std::size_t at = start;
    // First a pass that only compares, so a text that differs anywhere leaves the document
    // untouched.
    for (std::uint32_t line = firstLine_; line != kNone; line = lines_[line].next) {
        const std::string_view own = lineText(line);
        // The length is checked before comparing, because compare throws for a position beyond the
        // end.
        if (at + own.size() + eol.size() > text->size() || text->compare(at, own.size(), own) != 0 ||
            text->compare(at + own.size(), eol.size(), eol) != 0)
            return;
        at += own.size() + eol.size();
    }
    if (at != text->size()) return;
    at = start;
    for (std::uint32_t line = firstLine_; line != kNone; line = lines_[line].next) {
        // The new start lacks the kEdited bit, so the line now reads from the adopted text. Value
        // starts remain right, as they count from the start of a line whose bytes are the same.
        lines_[line].start = static_cast<std::uint32_t>(at);
        at += lines_[line].size + eol.size();
    }
    text_ = std::move(text);
    edited_.clear();
    edited_.shrink_to_fit();
}
