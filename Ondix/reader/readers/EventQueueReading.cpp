#include "reader/readers/EventQueueReading.h"

void OnEventQueueTimer() {
    // Reading the event queue comes with the screen reader.
}
