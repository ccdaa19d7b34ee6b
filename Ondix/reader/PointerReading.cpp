#include "reader/PointerReading.h"

void OnPointerReadingTimer() {
    // Reading under the pointer comes with the screen reader.
}
