#include "EmbeddedResources.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

std::string Folded(const std::string& name) {
    std::string folded = name;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

}  // namespace

const EmbeddedResource* FindEmbeddedResource(const std::string& name) {
    // Built on first use; never changes afterwards, so any thread may read it.
    static const std::map<std::string, EmbeddedResource> byName = [] {
        std::map<std::string, EmbeddedResource> map;
        for (const EmbeddedResource& resource : AllEmbeddedResources()) map.emplace(Folded(resource.name), resource);
        return map;
    }();
    const auto found = byName.find(Folded(name));
    return found == byName.end() ? nullptr : &found->second;
}
