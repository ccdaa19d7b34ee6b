// The program's embedded resources (PNG images and icons), found by name without regard to case.
// The bytes are part of the program and stay valid for the life of the process.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct EmbeddedResource {
    const char* name = nullptr;           // as stored, e.g. "Minimize_Focused"
    const unsigned char* data = nullptr;  // the file's bytes
    std::size_t size = 0;
};

// The resource of that name, compared without regard to ASCII letter case; null when there is none.
const EmbeddedResource* FindEmbeddedResource(const std::string& name);

// Every embedded resource (generated from resources/images).
std::vector<EmbeddedResource> AllEmbeddedResources();

// The same images at half their stored size (written by the build with the program's own scaling),
// under the same names; found the same way.
const EmbeddedResource* FindHalfSizeResource(const std::string& name);
std::vector<EmbeddedResource> AllHalfSizeResources();
