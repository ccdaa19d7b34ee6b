#include "ConfigDocument.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <unordered_map>

namespace {

std::wstring folded(const std::wstring& name) {
    std::wstring out(name);
    for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

// Groups or entries in the order they came, found by name without regard to case in constant
// time: a file grown to many entries still parses in time proportional to its length.
template <class Item>
class NamedItems {
public:
    Item* find(const std::wstring& name) const {
        const auto found = index_.find(folded(name));
        return found == index_.end() ? nullptr : found->second;
    }
    Item* add(std::unique_ptr<Item> item) {
        Item* added = item.get();
        index_.emplace(folded(added->name), added);
        items_.push_back(std::move(item));
        return added;
    }

private:
    std::vector<std::unique_ptr<Item>> items_;
    std::unordered_map<std::wstring, Item*> index_;
};

}  // namespace

// An entry's value is read from its line when asked for: a file of many entries then holds each
// value once.
struct ConfigDocument::Entry {
    std::wstring name;
    size_t valueStart = 0;  // where the value starts in its line
    std::optional<Line> line;
    bool immutable = false;
};

struct ConfigDocument::Group {
    std::wstring name;
    Group* parent = nullptr;
    NamedItems<Group> groups;
    NamedItems<Entry> entries;
    std::optional<Line> line;
    Entry* lastEntry = nullptr;
    Group* lastGroup = nullptr;

    std::wstring fullName() const {
        return parent ? parent->fullName() + L"/" + name : std::wstring();
    }
};

namespace {

bool isBlank(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

std::wstring trimmedRight(std::wstring s) {
    while (!s.empty() && isBlank(s.back())) s.pop_back();
    return s;
}

// Group and entry names: a backslash takes the next character literally.
std::wstring unescapeName(const std::wstring& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'\\') {
            if (++i == s.size()) break;
        }
        out += s[i];
    }
    return out;
}

std::wstring escapeName(const std::wstring& s) {
    static const std::wstring safe = L"@_/-!.*%()";
    std::wstring out;
    for (wchar_t c : s) {
        const bool ascii = static_cast<std::uint32_t>(c) < 0x80;
        if (ascii && !std::iswalnum(static_cast<wint_t>(c)) && safe.find(c) == std::wstring::npos)
            out += L'\\';
        out += c;
    }
    return out;
}

std::wstring unescapeValue(const std::wstring& s, const ConfigDocument::NoticeSink& notice) {
    std::wstring out;
    if (s.empty()) return out;
    out.reserve(s.size());
    size_t i = 0;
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
std::vector<std::wstring> splitPath(const std::wstring& path, const ConfigDocument::NoticeSink& notice) {
    std::vector<std::wstring> parts;
    std::wstring current;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'/') {
            if (current == L"..") {
                if (parts.empty()) {
                    if (notice) notice(L"'" + path + L"' has extra '..', ignored");
                } else {
                    parts.pop_back();
                }
            } else if (!current.empty() && current != L".") {
                parts.push_back(current);
            }
            current.clear();
        } else {
            current += path[i];
        }
    }
    return parts;
}

// A key's group components and entry name: the name is what follows the last slash.
void splitKey(const std::wstring& key, std::vector<std::wstring>& components, std::wstring& name) {
    const size_t slash = key.rfind(L'/');
    if (slash == std::wstring::npos) {
        components.clear();
        name = key;
        return;
    }
    components = splitPath(key.substr(0, slash), {});
    name = key.substr(slash + 1);
}

// Where a group line's closing ']' stands, `open` being its '['; npos when it has none.
size_t groupLineEnd(const std::wstring& s, size_t open) {
    for (size_t q = open + 1; q < s.size(); ++q) {
        if (s[q] == L'\\') {
            if (++q == s.size()) break;
        } else if (s[q] == L']') {
            return q;
        }
    }
    return std::wstring::npos;
}

// Where an entry line's '=' stands, looking from the name's start (a backslash escapes it in the
// name); the line's length when it has none.
size_t entryEquals(const std::wstring& s, size_t start) {
    size_t q = start;
    while (q < s.size() && s[q] != L'=') {
        if (s[q] == L'\\' && q + 1 < s.size()) ++q;
        ++q;
    }
    return std::min(q, s.size());
}

// The lines of a text, split at CR LF, LF or CR: `line` gets each one's start and end in turn.
template <class Visit>
void forEachLine(const std::wstring& text, Visit line) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(L"\r\n", start);
        size_t next;
        if (end == std::wstring::npos) end = next = text.size();
        else if (text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') next = end + 2;
        else next = end + 1;
        line(start, end);
        start = next;
    }
}

// Where the content of the line [start, end) of `text` starts, counted from `start`; npos for a
// blank line or a comment.
size_t contentStart(const std::wstring& text, size_t start, size_t end) {
    size_t p = start;
    while (p < end && isBlank(text[p])) ++p;
    if (p == end || text[p] == L';' || text[p] == L'#') return std::wstring::npos;
    return p - start;
}

}  // namespace

bool HasSettingsShape(const std::wstring& text) {
    size_t content = 0, shaped = 0;
    forEachLine(text, [&](size_t start, size_t end) {
        const size_t p = contentStart(text, start, end);
        if (p == std::wstring::npos) return;
        ++content;
        const std::wstring s = text.substr(start, end - start);
        if (s[p] == L'[' ? groupLineEnd(s, p) != std::wstring::npos : entryEquals(s, p) < s.size()) ++shaped;
    });
    return shaped * 2 >= content;
}

ConfigDocument::ConfigDocument() : root_(std::make_unique<Group>()) {}
ConfigDocument::~ConfigDocument() = default;

ConfigDocument::Group* ConfigDocument::findGroup(const std::vector<std::wstring>& components) const {
    Group* group = root_.get();
    for (const auto& part : components)
        if (!(group = group->groups.find(part))) return nullptr;
    return group;
}

ConfigDocument::Group* ConfigDocument::makeGroups(const std::vector<std::wstring>& components) {
    Group* group = root_.get();
    for (const auto& part : components) {
        Group* next = group->groups.find(part);
        if (!next) {
            auto created = std::make_unique<Group>();
            created->name = part;
            created->parent = group;
            next = group->groups.add(std::move(created));
        }
        group = next;
    }
    return group;
}

std::optional<ConfigDocument::Line> ConfigDocument::insertAfter(const std::optional<Line>& position,
                                                               const std::wstring& text) {
    if (!position) return lines_.insert(lines_.begin(), text);
    return lines_.insert(std::next(*position), text);
}

// The group's own line, made now for a group that has none (the root never gets one this way).
std::optional<ConfigDocument::Line> ConfigDocument::groupLine(Group& group) {
    if (!group.line && group.parent) {
        group.line = insertAfter(lastGroupLine(*group.parent),
                                 L"[" + escapeName(group.fullName().substr(1)) + L"]");
        group.parent->lastGroup = &group;
    }
    return group.line;
}

std::optional<ConfigDocument::Line> ConfigDocument::lastEntryLine(Group& group) {
    if (group.lastEntry) return group.lastEntry->line;
    return groupLine(group);
}

std::optional<ConfigDocument::Line> ConfigDocument::lastGroupLine(Group& group) {
    if (group.lastGroup) return lastGroupLine(*group.lastGroup);
    return lastEntryLine(group);
}

void ConfigDocument::setLastEntry(Group& group, Entry* entry) {
    group.lastEntry = entry;
    // Only the root can hold entries without a line of its own: its first entry's line stands in.
    if (!group.line) group.line = entry->line;
}

void ConfigDocument::parse(const std::wstring& text, const NoticeSink& notice) {
    lines_.clear();
    root_ = std::make_unique<Group>();
    Group* current = root_.get();
    size_t lineNumber = 0;

    auto report = [&](const std::wstring& what) {
        if (notice) notice(L"line " + std::to_wstring(lineNumber) + L": " + what);
    };

    forEachLine(text, [&](size_t start, size_t end) {
        lines_.push_back(text.substr(start, end - start));
        ++lineNumber;

        const Line line = std::prev(lines_.end());
        const std::wstring& s = *line;
        const size_t p = contentStart(s, 0, s.size());
        if (p == std::wstring::npos) return;

        if (s[p] == L'[') {
            const size_t q = groupLineEnd(s, p);
            if (q == std::wstring::npos) {
                report(L"group line without ']' skipped");
                return;
            }
            current = makeGroups(splitPath(unescapeName(s.substr(p + 1, q - p - 1)), report));
            if (current->parent) current->parent->lastGroup = current;
            current->line = line;
            for (size_t r = q + 1; r < s.size(); ++r) {
                if (s[r] == L';' || s[r] == L'#') break;
                if (s[r] == L' ' || s[r] == L'\t') continue;
                report(L"'" + s.substr(r) + L"' ignored after group line");
                break;
            }
            return;
        }

        size_t q = entryEquals(s, p);
        std::wstring name = unescapeName(trimmedRight(s.substr(p, q - p)));
        if (q == s.size()) {
            report(L"'=' expected");
            return;
        }
        ++q;
        while (q < s.size() && isBlank(s[q])) ++q;

        bool immutable = false;
        if (!name.empty() && name[0] == L'!') {
            immutable = true;
            name.erase(0, 1);
        }
        Entry* entry = current->entries.find(name);
        if (entry) {
            report(L"entry '" + name + L"' given again; the later value counts");
        } else {
            auto created = std::make_unique<Entry>();
            created->name = name;
            created->immutable = immutable;
            entry = current->entries.add(std::move(created));
        }
        entry->line = line;
        entry->valueStart = q;
        setLastEntry(*current, entry);
        // Only a backslash or a quote can make a notice.
        if (notice && s.find_first_of(L"\\\"", q) != std::wstring::npos) unescapeValue(s.substr(q), report);
    });
}

bool ConfigDocument::hasEntry(const std::wstring& key) const { return value(key).has_value(); }

bool ConfigDocument::hasGroup(const std::wstring& key) const {
    if (key.empty()) return false;
    return findGroup(splitPath(key, {})) != nullptr;
}

std::optional<std::wstring> ConfigDocument::value(const std::wstring& key) const {
    std::vector<std::wstring> components;
    std::wstring name;
    splitKey(key, components, name);
    const Group* group = findGroup(components);
    if (!group) return std::nullopt;
    const Entry* entry = group->entries.find(name);
    if (!entry || !entry->line) return std::nullopt;
    return unescapeValue((*entry->line)->substr(entry->valueStart), {});
}

void ConfigDocument::setValue(const std::wstring& key, const std::wstring& value,
                              const NoticeSink& notice) {
    std::vector<std::wstring> components;
    std::wstring name;
    splitKey(key, components, name);
    Group* group = makeGroups(components);
    if (name.empty()) {
        groupLine(*group);
        return;
    }
    if (name[0] == L'!') {
        if (notice) notice(L"entry name '" + name + L"' may not start with '!'");
        return;
    }
    Entry* entry = group->entries.find(name);
    if (!entry) {
        auto created = std::make_unique<Entry>();
        created->name = name;
        entry = group->entries.add(std::move(created));
    }
    if (entry->immutable) {
        if (notice) notice(L"entry '" + name + L"' may not be changed");
        return;
    }
    const std::wstring escapedName = escapeName(entry->name);
    const std::wstring lineText = escapedName + L"=" + escapeValue(value);
    entry->valueStart = escapedName.size() + 1;
    if (entry->line) {
        **entry->line = lineText;
    } else {
        entry->line = insertAfter(lastEntryLine(*group), lineText);
        setLastEntry(*group, entry);
    }
}

std::string ConfigDocument::bytes(const std::wstring& eol,
                                  const std::function<std::string(const std::wstring&)>& encode) const {
    std::size_t length = 0;
    for (const auto& line : lines_) length += line.size() + eol.size();
    std::string out;
    out.reserve(length);
    const std::string end = encode(eol);
    for (const auto& line : lines_) {
        out += encode(line);
        out += end;
    }
    return out;
}

std::wstring ConfigDocument::text(const std::wstring& eol) const {
    std::size_t length = 0;
    for (const auto& line : lines_) length += line.size() + eol.size();
    std::wstring out;
    out.reserve(length);
    for (const auto& line : lines_) {
        out += line;
        out += eol;
    }
    return out;
}
