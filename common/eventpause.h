#pragma once
// The clock of the waits that sleep in short steps while window messages
// run: the reply wait of the device link with its pacing, and the paced
// repeats of the tools. The program runs on the real clock. A test installs a
// clock of its own that moves only when the program pauses, so that
// time-outs and silences can be checked to the millisecond without waiting
// for them.
#include <QtGlobal>

class TWaitClock
{
public:
    virtual ~TWaitClock() = default;
    // Nanoseconds since a fixed moment; never goes back.
    virtual qint64 NowNs() const = 0;
    // Sleeps for the given time while the event loop runs, so that clicks,
    // timers and socket events are handled during a wait.
    virtual void Pause(int ms) = 0;

    // The clock in use: the real one unless another is installed.
    static TWaitClock &Current();
    // nullptr restores the real clock.
    static void Install(TWaitClock *clock);
};

// A pause on the clock in use.
void PauseWithEvents(int ms);
