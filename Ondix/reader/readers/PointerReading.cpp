#include "reader/readers/PointerReading.h"

void OnPointerReadingTimer() {
    // Reading under the pointer comes with the screen reader.
}

void ReleasePointerReaderMemory() {}
