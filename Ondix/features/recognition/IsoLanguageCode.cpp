#include "features/recognition/IsoLanguageCode.h"

#include <dlfcn.h>

// Only for the names: ICU's entry points carry its major version ("uloc_getISO3Language_72"), and
// the header's macro spells the name this build was made against.
#include <unicode/uloc.h>
#include <unicode/uvernum.h>

namespace {

#define ONDIX_ICU_TEXT(x) #x
#define ONDIX_ICU_EXPANDED_TEXT(x) ONDIX_ICU_TEXT(x)

using Iso3LanguageFn = const char* (*)(const char*);
using DisplayLanguageFn = int32_t (*)(const char*, const char*, UChar*, int32_t, UErrorCode*);

// ICU's library, kept loaded for the life of the process; null when it cannot be loaded.
void* Icu() {
    static void* const icu =
        ::dlopen("libicuuc.so." ONDIX_ICU_EXPANDED_TEXT(U_ICU_VERSION_MAJOR_NUM), RTLD_LAZY | RTLD_LOCAL);
    return icu;
}

Iso3LanguageFn LoadIso3Language() {
    static const Iso3LanguageFn function = Icu() ? reinterpret_cast<Iso3LanguageFn>(
                                                       ::dlsym(Icu(), ONDIX_ICU_EXPANDED_TEXT(uloc_getISO3Language)))
                                                 : nullptr;
    return function;
}

DisplayLanguageFn LoadDisplayLanguage() {
    static const DisplayLanguageFn function = Icu() ? reinterpret_cast<DisplayLanguageFn>(
                                                          ::dlsym(Icu(), ONDIX_ICU_EXPANDED_TEXT(uloc_getDisplayLanguage)))
                                                    : nullptr;
    return function;
}

}  // namespace

std::string IsoLanguageCode3(const std::string& locale) {
    const Iso3LanguageFn iso3 = LoadIso3Language();
    if (!iso3) return {};
    const char* code = iso3(locale.c_str());
    return code ? code : "";
}

std::u16string LanguageDisplayName(const std::string& code, const std::string& displayLocale) {
    const DisplayLanguageFn display = LoadDisplayLanguage();
    if (!display) return {};
    UChar name[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = display(code.c_str(), displayLocale.c_str(), name, 128, &status);
    if (U_FAILURE(status) || length <= 0 || length > 128) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(name), static_cast<std::size_t>(length));
}
