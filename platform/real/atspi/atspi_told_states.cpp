/*
 * Remembers, for each object, the states its events switched on, and ORs them into state sets read
 * later. note() writes the map, appliedTo() reads it and forget() empties it, all under one mutex.
 * Merging only adds bits: an "off" event drops the remembered bit but does not clear one that the
 * read set itself carries.
 */
#include "platform/real/atspi/atspi_told_states.h"

#include <atspi/atspi-constants.h>

#include <cstring>

namespace platform::atspi {

namespace {

constexpr std::size_t kMaxTold = 4096;  // objects; all forgotten at once beyond

int stateOfName(const char* name) {
    if (std::strcmp(name, "checked") == 0) return ATSPI_STATE_CHECKED;
    if (std::strcmp(name, "pressed") == 0) return ATSPI_STATE_PRESSED;
    if (std::strcmp(name, "selected") == 0) return ATSPI_STATE_SELECTED;
    return -1;
}

}  // namespace

void ToldStates::note(const ObjectRef& ref, const char* state, bool on) {
    const int which = state ? stateOfName(state) : -1;
    if (which < 0 || ref.isNull()) return;
    // The state number picks a word and a bit in it: selected is 23, so word 0, bit 23.
    const std::uint32_t bit = 1u << (which % 32);
    // appliedTo() must build its key in exactly this form, or lookups miss.
    const std::string key = ref.bus + '\n' + ref.path;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!on) {
        auto it = told_.find(key);
        if (it == told_.end()) return;
        it->second.words[which / 32] &= ~bit;
        // An entry with no bits left would still count towards kMaxTold.
        if (!it->second.words[0] && !it->second.words[1]) told_.erase(it);
        return;
    }
    // An object already in the map adds no entry, so updating it at the limit clears nothing.
    if (told_.size() >= kMaxTold && !told_.count(key)) told_.clear();
    told_[key].words[which / 32] |= bit;
}

CallResult<StateSet> ToldStates::appliedTo(const ObjectRef& ref, CallResult<StateSet> states) const {
    if (states.failed()) return states;
    std::lock_guard<std::mutex> lock(mutex_);
    if (told_.empty()) return states;
    auto it = told_.find(ref.bus + '\n' + ref.path);
    if (it == told_.end()) return states;
    StateSet merged = states.value();
    merged.words[0] |= it->second.words[0];
    merged.words[1] |= it->second.words[1];
    return merged;
}

void ToldStates::forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    told_.clear();
}

}  // namespace platform::atspi
