#pragma once
#include "tests/support/rawpty.h"
// The master side of a raw pseudo-terminal pair, served from the test's event
// loop: the program under test opens SlavePath() as its serial port, and the
// owner is called whenever the program has written something. Nothing here
// blocks: the master is non-blocking, and the product's waits keep the event
// loop running, so the owner answers from its callback.
#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <cerrno>
#include <functional>
#include <memory>
#include <unistd.h>

class PtyMaster
{
public:
    // onReadable runs from the event loop each time the master has bytes;
    // it takes them with ReadAll().
    explicit PtyMaster(std::function<void()> onReadable)
    {
        path_ = OpenRawPty(master_, slave_, true);
        if (path_.isEmpty()) {
            master_ = slave_ = -1;
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, std::move(onReadable));
    }
    // The slave side goes last: a pty's number is freed when its last
    // descriptor closes, and the system may give it to a new pair at once.
    // Destroyed after the program has closed its port, this keeps the number
    // taken until the port has removed its lock file, named after the number.
    ~PtyMaster()
    {
        Close();
        if (slave_ >= 0)
            ::close(slave_);
    }
    PtyMaster(const PtyMaster &) = delete;
    PtyMaster &operator=(const PtyMaster &) = delete;

    // False when no pair could be had, or after Close().
    bool IsValid() const { return master_ >= 0; }
    QString SlavePath() const { return path_; }

    // Everything the program has written and the master holds now.
    QByteArray ReadAll() const
    {
        QByteArray out;
        char buffer[65536];
        while (master_ >= 0) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, qsizetype(n));
        }
        return out;
    }

    // Writes all of bytes; while the line is full (or a write is
    // interrupted) it waits a millisecond and goes on. False when the pair is
    // closed or a write fails otherwise.
    bool Write(const QByteArray &bytes) const
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            if (master_ < 0)
                return false;
            const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            else
                ::usleep(1000);
        }
        return true;
    }

    // Closes the master side: the program's end of the line fails (a read
    // finds it hung up). The slave side is held open until the destructor, so
    // that the master never sees a hang-up while the program closes and
    // reopens its port, and the pty's number stays taken while the program
    // still holds its port and that port's lock file.
    void Close()
    {
        notifier_.reset();
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
