// The item manifest (items.json) and the language list (langs.json) as the update decisions and the
// updater read them: any file is read without harm, and every file they choose lies below the
// program folder.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "account/ItemManifest.h"
#include "account/LanguageList.h"

namespace {

// A folder of this process with the list file and an empty program folder.
const std::string& Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/ondix-manifest-fuzz-XXXXXX";
        const char* made = ::mkdtemp(name);
        if (!made) __builtin_trap();
        const std::string path = made;
        ::mkdir((path + "/bin").c_str(), 0700);
        return path;
    }();
    return folder;
}

void ExpectBelowProgramFolder(const std::vector<ManifestItem>& items, const std::string& programFolder) {
    for (const ManifestItem& item : items) {
        if (item.localFile.compare(0, programFolder.size() + 1, programFolder + "/") != 0 ||
            item.localFile.find("/../") != std::string::npos || item.localFile.find("/./") != std::string::npos)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string list = Folder() + "/list.json";
    if (FILE* file = std::fopen(list.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    ManifestDecisionInput input;
    input.manifestPath = list;
    input.programFolder = Folder() + "/bin";
    input.runningVersion = "1.2.0.1";
    input.cameraAI = size > 0 && (data[0] & 1);
    ExpectBelowProgramFolder(SelectItemsToUpdate(input), input.programFolder);
    DecideUpdateNeeded(input);
    DecideAiModelReady(input);
    for (const char* code : {"eng", "KOR", ""})
        ExpectBelowProgramFolder(SelectLanguageFiles(list, input.programFolder, code), input.programFolder);
    return 0;
}
