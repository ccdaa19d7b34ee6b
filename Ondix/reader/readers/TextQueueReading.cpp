#include "reader/readers/TextQueueReading.h"

void ProcessTextQueue() {
    // Reading the text queue comes with the screen reader.
}

void OnTextQueueTimer() { ProcessTextQueue(); }

void ReleaseTextReaderMemory() {}
