/*
 * Finds resources through two separate maps, full size and half size, whose keys and queries go
 * through the same lower-casing.
 */
#include "EmbeddedResources.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

std::string Folded(const std::string& name) {
    std::string folded = name;
    // The lambda takes unsigned char because tolower is undefined for negative char values.
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

using ResourceMap = std::map<std::string, EmbeddedResource>;

ResourceMap ByFoldedName(const std::vector<EmbeddedResource>& all) {
    ResourceMap map;
    // emplace keeps the first of two names that fold alike: "Logo" then "LOGO" leaves "Logo".
    for (const EmbeddedResource& resource : all) map.emplace(Folded(resource.name), resource);
    return map;
}

const EmbeddedResource* Find(const ResourceMap& map, const std::string& name) {
    const auto found = map.find(Folded(name));
    // The result points into the map, so callers must pass one that outlives it, hence their
    // statics.
    return found == map.end() ? nullptr : &found->second;
}

}  // namespace

// The maps are built on first use and never change afterwards, so any thread may read them.
const EmbeddedResource* FindEmbeddedResource(const std::string& name) {
    static const ResourceMap byName = ByFoldedName(AllEmbeddedResources());
    return Find(byName, name);
}

const EmbeddedResource* FindHalfSizeResource(const std::string& name) {
    static const ResourceMap byName = ByFoldedName(AllHalfSizeResources());
    return Find(byName, name);
}
