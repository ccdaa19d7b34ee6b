// Reading the focus, property and automation events: the reader's 16 ms event-queue tick.
#pragma once

// Takes the newest element of the controller's event queue, drops the older ones, and speaks and
// shows what it says.
void OnEventQueueTimer();
