#pragma once
// Ends the test program with a failure when a block does not finish in time,
// or, with a growth bound, when the process grows by more than that bound
// meanwhile, so that a case that hangs (a script the engine cannot stop, a
// wait that never ends, a read of an endless file) or takes memory without
// end fails with its name instead of blocking the run or exhausting the
// machine.
#include "tests/support/resident.h"

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class HangGuard
{
public:
    // maxGrowthBytes 0: no bound on the growth.
    HangGuard(std::chrono::milliseconds limit, std::string what, qint64 maxGrowthBytes = 0)
        : what_(std::move(what)), start_(ResidentBytes()), thread_([this, limit, maxGrowthBytes] {
              const auto end = std::chrono::steady_clock::now() + limit;
              const auto step = maxGrowthBytes > 0 ? std::chrono::milliseconds(5) : limit;
              std::unique_lock lock(mutex_);
              while (!done_cv_.wait_for(lock, std::min<std::chrono::nanoseconds>(step, end - std::chrono::steady_clock::now()),
                                        [this] { return done_; })) {
                  if (maxGrowthBytes > 0 && ResidentBytes() - start_ > maxGrowthBytes)
                      Fail("grew by more than " + std::to_string(maxGrowthBytes >> 20) + " MB");
                  if (std::chrono::steady_clock::now() >= end)
                      Fail("did not finish within " + std::to_string(limit.count()) + " ms");
              }
          })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    [[noreturn]] void Fail(const std::string &how)
    {
        std::fprintf(stderr, "FAIL!  : %s %s\n", what_.c_str(), how.c_str());
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }

    std::string what_;
    qint64 start_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};
