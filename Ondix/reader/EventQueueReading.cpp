#include "reader/EventQueueReading.h"

void OnEventQueueTimer() {
    // Reading the event queue comes with the screen reader.
}
