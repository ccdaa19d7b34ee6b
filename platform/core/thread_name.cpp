/*
 * Cuts a name to fit, then gives it to the calling thread.
 */
#include "platform/core/thread_name.h"

#include <pthread.h>

#include <cstring>

namespace platform {

void nameThisThread(const char* name) {
    if (name == nullptr) return;
    char shortName[16] = {};
    // pthread_setname_np fails on longer names; the last byte stays zero.
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
}

}  // namespace platform
