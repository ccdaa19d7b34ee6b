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

Iso3LanguageFn LoadIso3Language() {
    static const Iso3LanguageFn function = []() -> Iso3LanguageFn {
        // Kept loaded for the life of the process.
        void* icu = ::dlopen("libicuuc.so." ONDIX_ICU_EXPANDED_TEXT(U_ICU_VERSION_MAJOR_NUM), RTLD_LAZY | RTLD_LOCAL);
        if (!icu) return nullptr;
        return reinterpret_cast<Iso3LanguageFn>(::dlsym(icu, ONDIX_ICU_EXPANDED_TEXT(uloc_getISO3Language)));
    }();
    return function;
}

}  // namespace

std::string IsoLanguageCode3(const std::string& locale) {
    const Iso3LanguageFn iso3 = LoadIso3Language();
    if (!iso3) return {};
    const char* code = iso3(locale.c_str());
    return code ? code : "";
}
