#pragma once
#include "plessard/modbuscrc.h"
#include "tests/support/rawpty.h"
// The line between the program and a Modbus slave, as hard as a real one.
// The program opens SlavePath(); its requests go on to the slave (a
// ModbusSim, opened by its own path), and the slave's replies come back paced
// like a real serial line: after a start delay (the device's own response
// time), one byte per character time, with a pause inside the reply where the
// exchange asks for one. Or the reply comes the way a USB serial adapter
// hands it over: in pieces of a few bytes, each in one write, with a pause
// (the adapter's latency timer) between them. An exchange can also spoil the
// reply on the way (a wrong CRC, another address or function, cut short,
// noise instead) or change the request so that the slave answers with an
// exception; bytes that are not the reply can come before it (a stray byte
// some time before, or a glitch right before it in the same write, as a
// line's driver gives when it turns around); noise can be sent at any time.
// A thread of its own does the
// pacing, so the program's event loop and the test's never slow the line
// down; it asks for real-time priority where the system grants it, unless
// the test wants it to feel the machine's load like any other thread (then
// it shares one CPU with what loads it).
#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

class PacedLine
{
public:
    enum class Fault {
        None,
        CorruptCrc,    // the last CRC byte changed
        OtherAddress,  // the reply's address + 1, with a right CRC
        OtherFunction, // function 04, with a right CRC
        Exception,     // the request asks past the slave's registers: it answers 83 02
        CutShort,      // the last three bytes never come
        NoiseInstead,  // noise bytes in place of the reply
        BroadcastAsOne // a broadcast goes on to address 01, which answers
    };
    struct Exchange
    {
        Fault fault = Fault::None;
        int startDelayUs = 0;
        int pauseAfter = -1; // a pause after this many bytes of the reply
        int pauseUs = 0;
        int noiseBytes = 0;  // for NoiseInstead
        // Handed over in pieces of these sizes, taken in turn (empty: byte
        // by byte at the line's pace), pieceGapUs apart; the last piece after
        // lastGapUs instead when that is set.
        std::vector<int> pieceSizes;
        int pieceGapUs = 0;
        int lastGapUs = -1;
        // Bytes before the reply: leadUs before its first byte, in a write
        // of their own, or with leadUs 0 in the same write as its first byte
        // (or first piece).
        QByteArray lead;
        int leadUs = 0;
    };
    // What went to the program, one job (a reply or a run of noise) each.
    struct Sent
    {
        QByteArray bytes;
        qint64 worstLateUs = 0; // how late the latest byte went out
        qint64 worstGapUs = 0;  // the longest time between two bytes
    };

    // byteUs: one character on the line (10 bits at 9600 baud: 1042 us).
    // sharedCpu >= 0: the pacing thread runs on that CPU only and at the
    // normal priority, taking its turns with whatever else runs there.
    explicit PacedLine(const std::string &slavePath, int byteUs = 1042, unsigned seed = 1, int sharedCpu = -1)
        : byteUs_(byteUs), sharedCpu_(sharedCpu), noise_(seed)
    {
        path_ = OpenRawPty(master_, slave_, false);
        sim_ = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        if (::pipe(wake_) != 0)
            wake_[0] = wake_[1] = -1;
        if (path_.isEmpty() || sim_ < 0 || wake_[0] < 0)
            return;
        thread_ = std::thread([this] { Run(); });
    }
    ~PacedLine()
    {
        stop_ = true;
        Wake();
        if (thread_.joinable())
            thread_.join();
        for (int fd : {master_, slave_, sim_, wake_[0], wake_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    PacedLine(const PacedLine &) = delete;
    PacedLine &operator=(const PacedLine &) = delete;

    bool IsValid() const { return thread_.joinable(); }
    QString SlavePath() const { return path_; }

    // How the next request is answered.
    void Expect(const Exchange &exchange)
    {
        std::lock_guard<std::mutex> guard(lock_);
        exchanges_.push_back(exchange);
    }
    // Noise now, answering nothing.
    void Flood(int bytes)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            floods_.push_back(bytes);
        }
        Wake();
    }

    // Jobs finished so far, and what each sent.
    int Done() const { return done_; }
    QList<Sent> SentJobs() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return sent_;
    }
    // Bytes of the job under way that have gone out.
    int WrittenInCurrent() const { return written_; }

private:
    static qint64 NowUs()
    {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    }
    // Sleeps most of the way and spins the last 2 ms: a late wake-up (a
    // virtual machine may take a millisecond or two to wake an idle thread)
    // would open a gap on the line that a real UART never makes. Inside a
    // reply the thread thus never sleeps.
    static void WaitUntil(qint64 deadlineUs)
    {
        const qint64 early = deadlineUs - 2000;
        if (early > NowUs()) {
            timespec ts{time_t(early / 1000000), long((early % 1000000) * 1000)};
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
            }
        }
        while (NowUs() < deadlineUs) {
        }
    }
    void Wake()
    {
        if (wake_[1] >= 0) {
            const char c = 1;
            [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
        }
    }
    static void FixCrc(QByteArray &frame)
    {
        frame.chop(2);
        frame += ModbusCRC16(frame);
    }

    // The bytes that come before the reply in a write of their own, at due;
    // due then becomes the time of the reply's first byte.
    void LeadOnItsOwn(const Exchange &how, qint64 &due)
    {
        if (how.lead.isEmpty() || how.leadUs <= 0)
            return;
        WaitUntil(due);
        [[maybe_unused]] ssize_t n = ::write(master_, how.lead.constData(), size_t(how.lead.size()));
        due += how.leadUs;
    }
    // Writes the first bytes of the reply, behind the bytes before it when
    // they come in the same write.
    bool WriteFirst(const Exchange &how, const char *bytes, int n)
    {
        QByteArray first = how.leadUs <= 0 ? how.lead : QByteArray();
        first.append(bytes, n);
        return ::write(master_, first.constData(), size_t(first.size())) == first.size();
    }

    // The reply in pieces, each written at once.
    void InPieces(const QByteArray &bytes, const Exchange &how)
    {
        Sent sent;
        sent.bytes = bytes;
        written_ = 0;
        qint64 due = NowUs() + how.startDelayUs;
        LeadOnItsOwn(how, due);
        qint64 last = 0;
        size_t turn = 0;
        for (int at = 0; at < bytes.size();) {
            int n = std::max(1, how.pieceSizes[turn++ % how.pieceSizes.size()]);
            n = std::min<int>(n, int(bytes.size()) - at);
            const bool lastPiece = at + n == bytes.size();
            if (at > 0)
                due += lastPiece && how.lastGapUs >= 0 ? how.lastGapUs : how.pieceGapUs;
            WaitUntil(due);
            const qint64 now = NowUs();
            if (at == 0 ? !WriteFirst(how, bytes.constData(), n)
                        : ::write(master_, bytes.constData() + at, size_t(n)) != n)
                break;
            sent.worstLateUs = std::max(sent.worstLateUs, now - due);
            if (at > 0)
                sent.worstGapUs = std::max(sent.worstGapUs, now - last);
            last = now;
            at += n;
            written_ += n;
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            sent_.append(sent);
        }
        ++done_;
    }

    void Paced(const QByteArray &bytes, const Exchange &how)
    {
        if (!how.pieceSizes.empty()) {
            InPieces(bytes, how);
            return;
        }
        Sent sent;
        sent.bytes = bytes;
        written_ = 0;
        qint64 start = NowUs() + how.startDelayUs;
        LeadOnItsOwn(how, start);
        qint64 last = 0;
        for (int i = 0; i < bytes.size(); ++i) {
            qint64 due = start + qint64(i) * byteUs_;
            if (how.pauseAfter >= 0 && i >= how.pauseAfter)
                due += how.pauseUs;
            WaitUntil(due);
            const qint64 at = NowUs();
            if (i == 0 ? !WriteFirst(how, bytes.constData(), 1) : ::write(master_, bytes.constData() + i, 1) != 1)
                break;
            if (at - due > sent.worstLateUs)
                sent.worstLateUs = at - due;
            if (i > 0 && at - last > sent.worstGapUs)
                sent.worstGapUs = at - last;
            last = at;
            ++written_;
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            sent_.append(sent);
        }
        ++done_;
    }

    QByteArray Noise(int bytes)
    {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char(noise_() & 0xFF));
        return out;
    }

    // The slave's reply to a request it has been given; empty when none
    // comes within a second (a broadcast, for instance).
    QByteArray SlaveReply()
    {
        QByteArray reply;
        const qint64 until = NowUs() + 1000000;
        // Address, function, byte count, data, CRC; an exception is 5 bytes.
        const auto whole = [&reply] {
            if (reply.size() < 3)
                return false;
            const int size = (uint8_t(reply.at(1)) & 0x80) ? 5 : 5 + uint8_t(reply.at(2));
            return reply.size() >= size;
        };
        while (!whole()) {
            const qint64 left = until - NowUs();
            if (left <= 0)
                break;
            pollfd p{sim_, POLLIN, 0};
            if (::poll(&p, 1, int(left / 1000) + 1) <= 0)
                break;
            char buffer[512];
            const ssize_t n = ::read(sim_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            reply.append(buffer, qsizetype(n));
        }
        return reply;
    }

    void Answer(QByteArray request)
    {
        Exchange how;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!exchanges_.empty()) {
                how = exchanges_.front();
                exchanges_.pop_front();
            }
        }
        if (how.fault == Fault::Exception) {
            request[2] = char(0x01); // register 0100: past the slave's table
            request[3] = char(0x00);
            FixCrc(request);
        } else if (how.fault == Fault::BroadcastAsOne && request[0] == 0) {
            request[0] = char(0x01);
            FixCrc(request);
        }
        if (::write(sim_, request.constData(), size_t(request.size())) != request.size())
            return;
        QByteArray reply = SlaveReply();
        if (reply.isEmpty())
            return;
        switch (how.fault) {
        case Fault::CorruptCrc:
            reply[reply.size() - 1] = char(reply.at(reply.size() - 1) ^ 0x5A);
            break;
        case Fault::OtherAddress:
            reply[0] = char(reply.at(0) + 1);
            FixCrc(reply);
            break;
        case Fault::OtherFunction:
            reply[1] = char(0x04);
            FixCrc(reply);
            break;
        case Fault::CutShort:
            reply.chop(3);
            break;
        case Fault::NoiseInstead:
            reply = Noise(how.noiseBytes);
            break;
        default:
            break;
        }
        Paced(reply, how);
    }

    void Run()
    {
        if (sharedCpu_ < 0) {
            sched_param priority{};
            priority.sched_priority = 10;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority); // where granted
        } else {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sharedCpu_, &one);
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        }
        QByteArray request;
        while (!stop_) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents & POLLIN) {
                char c[64];
                [[maybe_unused]] ssize_t n = ::read(wake_[0], c, sizeof c);
            }
            for (;;) {
                int bytes = 0;
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    if (floods_.empty())
                        break;
                    bytes = floods_.front();
                    floods_.pop_front();
                }
                Paced(Noise(bytes), Exchange{});
            }
            if (fds[0].revents & POLLIN) {
                char buffer[256];
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0)
                    request.append(buffer, qsizetype(n));
                // Every request of the program is 8 bytes.
                while (request.size() >= 8) {
                    Answer(request.left(8));
                    request.remove(0, 8);
                }
            }
        }
    }

    int master_ = -1;
    int slave_ = -1; // held open, so that the program's end never hangs up
    int sim_ = -1;
    int wake_[2] = {-1, -1};
    QString path_;
    const int byteUs_;
    const int sharedCpu_;
    std::mt19937 noise_;
    mutable std::mutex lock_;
    std::deque<Exchange> exchanges_;
    std::deque<int> floods_;
    QList<Sent> sent_;
    std::atomic<int> done_{0};
    std::atomic<int> written_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
