/*
 * Runs LoadConfigFile on one background thread, whose joinable handle makes a second start return
 * at once.
 */
#include "shell/app/SettingsFileAhead.h"

#include <thread>

#include "shell/config/ConfigStore.h"

namespace {

std::thread reader;

}  // namespace

void ReadSettingsFileAhead() {
    if (reader.joinable()) return;
    reader = std::thread([] { LoadConfigFile(); });
}

void FinishReadingSettingsFileAhead() {
    if (reader.joinable()) reader.join();
}
