#pragma once
// Sleeps for the given time while the event loop runs, so that clicks,
// timers and socket events are handled during a wait.
void PauseWithEvents(int ms);
