#pragma once
// A wait clock for tests: while it lives, every pause of the program
// (eventpause.h) moves it on by exactly the time asked for, at once, after
// running the window messages that are waiting. Actions scheduled at a
// moment of this clock run when a pause reaches that moment, before the
// pause returns, so bytes a device writes "at 250 ms" are there for a read
// of the program at 250 ms and later, never earlier. A test that keeps the
// device end on its own thread (a pseudo-terminal master, answered from the
// notifier) thus checks time-outs and silences to the millisecond and
// finishes without waiting them.
//
// A nested command run from a scheduled action pauses on the same clock; the
// outer pause then returns once the clock has passed its own end.
#include "common/eventpause.h"

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <map>
#include <utility>

class FakeClock : public TWaitClock
{
public:
    FakeClock() { TWaitClock::Install(this); }
    ~FakeClock() override { TWaitClock::Install(nullptr); }
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    qint64 NowNs() const override { return now_; }
    qint64 NowMs() const { return now_ / 1000000; }

    void Pause(int ms) override
    {
        ++pauses;
        const qint64 end = now_ + qint64(std::max(ms, 0)) * 1000000;
        QCoreApplication::processEvents();
        while (!due_.empty() && due_.begin()->first.first <= end && now_ <= end) {
            const auto next = due_.begin();
            now_ = std::max(now_, next->first.first);
            const std::function<void()> action = std::move(next->second);
            due_.erase(next);
            action();
            QCoreApplication::processEvents();
        }
        now_ = std::max(now_, end);
    }

    // Runs action when the clock reaches ms (from its start).
    void At(qint64 ms, std::function<void()> action)
    {
        due_.emplace(std::make_pair(ms * 1000000, ++sequence_), std::move(action));
    }
    // Runs action ms from now.
    void After(qint64 ms, std::function<void()> action) { At(NowMs() + ms, std::move(action)); }
    // Runs action every periodMs from now on, the first time periodMs from
    // now, until it returns false.
    void Every(qint64 periodMs, std::function<bool()> action)
    {
        After(periodMs, [this, periodMs, action] {
            if (action())
                Every(periodMs, action);
        });
    }
    // Actions not yet run.
    int Scheduled() const { return int(due_.size()); }

    int pauses = 0; // pauses of the program so far

private:
    qint64 now_ = 0;
    qint64 sequence_ = 0; // actions due at the same moment run in the order given
    std::map<std::pair<qint64, qint64>, std::function<void()>> due_;
};
