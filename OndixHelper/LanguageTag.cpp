/*
 * Turns language names of several spellings into hyphenated tags and asks ICU about them. ParseTag
 * is the gate in front of ICU: each function that needs a locale goes through it and, when it
 * refuses, gives its own failure result, which is an empty string, false or the tag unchanged.
 * CaseLanguageTag and PrimaryLanguage work on the text alone. UserLanguages feeds the
 * environment's locale names through NormalizeLanguageTag, so that repeats can be found by
 * comparing plain strings.
 */
#include "OndixHelper/LanguageTag.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace ondixhelper {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ToUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Besides ICU's own errors this refuses a locale without a language, so "und" does not pass. After
// false the locale must not be used.
bool ParseTag(const std::string& tag, icu::Locale& locale) {
    if (tag.empty()) return false;
    UErrorCode err = U_ZERO_ERROR;
    locale = icu::Locale::forLanguageTag(tag, err);
    return U_SUCCESS(err) && !locale.isBogus() && *locale.getLanguage() != '\0';
}

}  // namespace

std::string NormalizeLanguageTag(const std::string& text) {
    std::string tag = text;
    // POSIX locale names: "ko_KR.UTF-8@variant".
    tag = tag.substr(0, tag.find_first_of(".@"));
    std::replace(tag.begin(), tag.end(), '_', '-');
    // Only letters, digits and hyphens can form a tag; anything else is refused before ICU sees it.
    for (char c : tag) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return {};
    }
    icu::Locale locale;
    if (!ParseTag(tag, locale)) return {};
    UErrorCode err = U_ZERO_ERROR;
    std::string out = locale.toLanguageTag<std::string>(err);
    if (U_FAILURE(err) || out == "und") return {};
    return out;
}

std::string CaseLanguageTag(const std::string& text) {
    std::string tag = text.substr(0, text.find_first_of(".@"));
    std::replace(tag.begin(), tag.end(), '_', '-');
    std::string out;
    bool privateUse = false;
    size_t start = 0, index = 0;
    // With <= a trailing separator gives one more, empty part, so "en-" is refused, and so is an
    // empty text. After the last real part start is size + 1, which ends the loop.
    while (start <= tag.size()) {
        size_t end = tag.find('-', start);
        if (end == std::string::npos) end = tag.size();
        std::string part = tag.substr(start, end - start);
        if (part.empty() || part.size() > 8) return {};
        bool letters = true;
        for (char c : part) {
            unsigned char u = static_cast<unsigned char>(c);
            if (!std::isalnum(u)) return {};
            if (!std::isalpha(u)) letters = false;
        }
        if (index == 0 && (!letters || part.size() < 2)) return {};
        part = Lower(part);
        // The length rules stop after an "x" subtag: in "en-gb-x-RP" the "gb" becomes "GB", but
        // "rp" stays in lower case.
        if (index > 0 && !privateUse) {
            if (part.size() == 2 && letters) {
                for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            } else if (part.size() == 4 && letters) {
                part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
            }
        }
        if (part == "x") privateUse = true;
        if (!out.empty()) out += '-';
        out += part;
        start = end + 1;
        ++index;
    }
    return out;
}

// Splits at a hyphen only, so underscores must have been replaced already: "en_US" would come back
// as "en_us".
std::string PrimaryLanguage(const std::string& tag) {
    return Lower(tag.substr(0, tag.find('-')));
}

// Two spellings meet once filled in: "zh-TW" and "zh-Hant" both become "zh-Hant-TW".
std::string MaximizeLanguageTag(const std::string& tag) {
    icu::Locale locale;
    if (!ParseTag(tag, locale)) return tag;
    UErrorCode err = U_ZERO_ERROR;
    icu::Locale full(locale);
    full.canonicalize(err);
    if (U_FAILURE(err)) return tag;
    full.addLikelySubtags(err);
    if (U_FAILURE(err)) return tag;
    std::string out = full.toLanguageTag<std::string>(err);
    return U_FAILURE(err) ? tag : out;
}

std::vector<std::string> UserLanguages() {
    std::vector<std::string> names;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string all = list;
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            // An empty entry, as in "de::en", is kept here and dropped below, since it normalises
            // to nothing.
            names.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) {
            names.emplace_back(value);
            break;  // the first one set decides, as for the C library
        }
    }
    std::vector<std::string> tags;
    for (const std::string& name : names) {
        std::string base = name.substr(0, name.find_first_of(".@"));
        // C and POSIX are compared with the encoding cut off, so that "C.UTF-8" counts too.
        std::string tag = (base == "C" || base == "POSIX") ? std::string("en") : NormalizeLanguageTag(name);
        // Repeats are found after normalising: "en_US" and "en_US.UTF-8" make one entry, at the
        // earlier place, while "de" and "de-DE" stay two.
        if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
    }
    return tags;
}

bool LanguageKnown(const std::string& tag) {
    icu::Locale locale;
    if (!ParseTag(tag, locale)) return false;
    icu::UnicodeString name;
    // English is asked for explicitly, so the answer does not hang on the process's default
    // locale.
    locale.getDisplayLanguage(icu::Locale::getEnglish(), name);
    return ToUtf8(name) != locale.getLanguage();  // unknown languages are named by their code
}

std::string LanguageDisplayName(const std::string& tag) {
    icu::Locale locale;
    if (!ParseTag(tag, locale)) return tag;
    icu::UnicodeString name;
    locale.getDisplayName(icu::Locale::getDefault(), name);
    std::string display = ToUtf8(name);
    if (display == tag) {  // a display language without names (the root locale): English
        name.remove();
        locale.getDisplayName(icu::Locale::getEnglish(), name);
        display = ToUtf8(name);
    }
    return display;
}

std::string LanguageNativeName(const std::string& tag) {
    icu::Locale locale;
    if (!ParseTag(tag, locale)) return tag;
    icu::UnicodeString name;
    // The locale is also the display language: "de" gives "Deutsch".
    locale.getDisplayName(locale, name);
    return ToUtf8(name);
}

}  // namespace ondixhelper
