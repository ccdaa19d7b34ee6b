/*
 * Makes a broken copy of the installed English data by overwriting four 64-byte blocks just after
 * the network part's offset, leaving the file's length and part table as they were.
 */
#include "recognition_data.h"

#include <cstdint>
#include <cstring>
#include <random>

#include "test_support.h"

namespace testsupport {

namespace {

// The file starts with the number of its parts and their offsets (64-bit); part 17 is the network.
constexpr int kNetworkPart = 17;

}  // namespace

std::string SystemRecognitionDataFolder() { return "/usr/share/tesseract-ocr/5/tessdata"; }

bool WriteDamagedEnglishData(const std::string& folder) {
    std::string data = readFile(SystemRecognitionDataFolder() + "/eng.traineddata");
    std::int32_t parts = 0;
    if (data.size() < 4) return false;
    std::memcpy(&parts, data.data(), 4);
    // A zero or negative count fails the first test, so the cast sees only positive values; 24
    // parts, for example, need 4 + 8 * 24 = 196 bytes.
    if (parts <= kNetworkPart || data.size() < 4 + 8 * static_cast<std::size_t>(parts)) return false;
    std::int64_t network = 0;
    std::memcpy(&network, data.data() + 4 + 8 * kNetworkPart, 8);
    // The last block can start at 4095 and end at 4159, within the 8192 bytes demanded here.
    if (network <= 0 || static_cast<std::size_t>(network) + 8192 > data.size()) return false;
    std::mt19937 random(49);
    std::uniform_int_distribution<int> place(0, 4095), byte(0, 255);
    for (int block = 0; block < 4; ++block) {
        const std::size_t at = static_cast<std::size_t>(network) + static_cast<std::size_t>(place(random));
        for (std::size_t i = 0; i < 64; ++i) data[at + i] = static_cast<char>(byte(random));
    }
    makeDirs(folder);
    writeFile(folder + "/eng.traineddata", data);
    return true;
}

}  // namespace testsupport
