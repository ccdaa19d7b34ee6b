/*
 * Turns stored settings text into reader values in two independent ways: variable expansion with
 * its matching escape, and a strict 32-bit number parse. Expansion is a single left-to-right pass
 * that looks names up in the process environment at each call; the escape only has to protect the
 * two signs that pass reacts to.
 */
#include "ConfigValueConversion.h"

#include <cstdlib>
#include <cwctype>
#include <limits>

#include "ConfigTextEncoding.h"
#include "platform/core/utf8.h"

namespace {

// iswalnum follows the current C locale, so which non-ASCII letters can belong to a name depends
// on it.
bool variableChar(wchar_t c) { return c == L'_' || std::iswalnum(static_cast<wint_t>(c)); }

// A variable set to an empty text still counts as a value, so its reference vanishes, while an
// unset one stays as written.
std::optional<std::wstring> environmentValue(const std::wstring& name) {
    if (name.empty()) return std::nullopt;
    const char* value = std::getenv(platform::toUtf8(name).c_str());
    if (!value) return std::nullopt;
    return DecodeUtf8OrLatin1(value);
}

}  // namespace

std::wstring ExpandConfigEnvVars(const std::wstring& text) {
    std::wstring out;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const wchar_t c = text[i];
        if (c == L'\\' && i + 1 < n && (text[i + 1] == L'%' || text[i + 1] == L'$')) {
            out += text[++i];
            continue;
        }
        if (c != L'%' && c != L'$') {
            out += c;
            continue;
        }
        // The closing sign expected after the name: '%' for %NAME%, ')' or '}' after "$(" or
        // "${", none for a bare $NAME.
        wchar_t closing = 0;
        size_t nameStart = i + 1;
        if (c == L'%') {
            closing = L'%';
        } else if (i + 1 < n && (text[i + 1] == L'(' || text[i + 1] == L'{')) {
            closing = text[i + 1] == L'(' ? L')' : L'}';
            ++nameStart;
        }
        size_t nameEnd = nameStart;
        while (nameEnd < n && variableChar(text[nameEnd])) ++nameEnd;
        const std::wstring name = text.substr(nameStart, nameEnd - nameStart);
        const auto value = environmentValue(name);
        if (value) out += *value;
        else out += text.substr(i, nameEnd - i);  // unchanged: sign, bracket and name
        size_t next = nameEnd;
        if (closing && nameEnd < n && text[nameEnd] == closing) {
            if (!value) out += closing;
            ++next;
        }
        // The loop's ++i then lands on next. The inserted value is not scanned again, so signs
        // inside it stay literal.
        i = next - 1;
    }
    return out;
}

// Backslashes themselves are not doubled: `\%` becomes `\\%`, where expansion copies the first
// backslash and drops the second.
std::wstring EscapeConfigEnvVars(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'%' || c == L'$') out += L'\\';
        out += c;
    }
    return out;
}

std::optional<std::int32_t> ParseConfigLong(const std::wstring& text) {
    size_t end = text.size();
    while (end > 0 && std::iswspace(static_cast<wint_t>(text[end - 1]))) --end;
    size_t i = 0;
    while (i < end && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < end && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    if (i == end) return std::nullopt;
    std::int64_t magnitude = 0;
    for (; i < end; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
        magnitude = magnitude * 10 + (text[i] - L'0');
        // One past the maximum is let through for "-2147483648"; without the sign, the check after
        // the loop rejects it. Stopping here also keeps long digit runs from overflowing 64 bits.
        if (magnitude > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}
