#pragma once
#include "tests/support/hexbytes.h"
#include "tests/support/ptymaster.h"
#include "tools/dtusim/replyframes.h"
// The device side of a link, played by a test: a pseudo-terminal master
// (PtyDevice: the program opens its slave path as the serial port) or a TCP
// listener on a loopback address (TcpDevice). It records what the program
// sent, splits it into request frames and answers each frame: through
// onFrame when the test set one, else with the next queued reply (nothing
// when none is queued). Everything runs on the test's thread: the program's
// waits let window messages through, which drives these ends.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

class DeviceEnd
{
public:
    DeviceEnd() { clock_.start(); }
    virtual ~DeviceEnd() = default;
    // True when the bytes went out whole.
    virtual bool Write(const QByteArray &bytes) = 0;
    // The device goes away: the program's end of the line fails.
    virtual void CloseMaster() = 0;

    // Writes bytes after a delay (measured from now).
    void WriteLater(int delayMs, const QByteArray &bytes)
    {
        QTimer::singleShot(delayMs, &context_, [this, bytes] { Write(bytes); });
    }
    // Answers every following frame with these bytes.
    void AnswerWith(const QByteArray &bytes)
    {
        onFrame = [this, bytes](const QByteArray &) { Write(bytes); };
    }
    void StaySilent() { onFrame = nullptr; }

    QByteArray received;        // every byte the program sent, in order
    QList<QByteArray> frames;   // the complete frames among them
    QQueue<QByteArray> replies; // without onFrame: one per complete frame
    // After the first queued reply the device closes its end of the line.
    bool closeAfterReply = false;
    std::function<void(const QByteArray &frame)> onFrame;
    // Called with every chunk the program writes.
    std::function<void(const QByteArray &chunk)> onData;
    // When each frame was taken and when each queued reply began to go out,
    // in ns on one monotonic clock.
    QList<qint64> frameTimes;
    QList<qint64> replyTimes;
    qint64 Now() const { return clock_.nsecsElapsed(); }

protected:
    void Feed(const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return;
        received += bytes;
        if (onData)
            onData(bytes);
        pending_ += bytes;
        for (;;) {
            const qsizetype start = pending_.indexOf("\xAA\x55");
            if (start < 0) {
                // Unframed bytes (raw sends); keep a lone AA that may begin a header.
                pending_ = pending_.endsWith('\xAA') ? QByteArray("\xAA") : QByteArray();
                return;
            }
            pending_.remove(0, start);
            if (pending_.size() < 4)
                return;
            const int length = (quint8(pending_[2]) << 8) | quint8(pending_[3]);
            if (pending_.size() < length + 4)
                return;
            const QByteArray frame = pending_.left(length + 4);
            pending_.remove(0, length + 4);
            frames.append(frame);
            frameTimes.append(Now());
            if (onFrame) {
                onFrame(frame);
            } else if (!replies.isEmpty()) {
                replyTimes.append(Now());
                Write(replies.dequeue());
                if (closeAfterReply) {
                    // Not from inside the notifier's own signal.
                    QTimer::singleShot(0, &context_, [this] { CloseMaster(); });
                    return;
                }
            }
        }
    }

    QObject context_; // owns the pending timers: they die with the device end
    QByteArray pending_;
    QElapsedTimer clock_;
};

// The master side of a pty pair; the program opens Path().
class PtyDevice : public DeviceEnd
{
public:
    PtyDevice() : pty_([this] { Take(); }) {}

    bool IsValid() const { return pty_.IsValid(); }
    QString Path() const { return pty_.SlavePath(); }
    QString SlavePath() const { return pty_.SlavePath(); }

    bool Write(const QByteArray &bytes) override { return pty_.Write(bytes); }
    // Takes what the program has written so far (also called by the
    // notifier). A send of the program returns only when its bytes are in
    // the pty, so after a call returns this sees everything it sent.
    void Take() { Feed(pty_.ReadAll()); }
    void CloseMaster() override { pty_.Close(); }

private:
    PtyMaster pty_;
};

// A TCP listener at address:8888. The first six bytes of a connection are the
// access code; what follows is device traffic.
class TcpDevice : public DeviceEnd
{
public:
    explicit TcpDevice(const QHostAddress &address, quint16 port = 8888)
    {
        listening_ = server_.listen(address, port);
        QObject::connect(&server_, &QTcpServer::newConnection, &context_, [this] {
            while (QTcpSocket *peer = server_.nextPendingConnection()) {
                ++connections;
                peer_.reset(peer);
                code.clear();
                QObject::connect(peer, &QTcpSocket::readyRead, &context_, [this, peer] {
                    QByteArray bytes = peer->readAll();
                    const qsizetype need = 6 - code.size();
                    if (need > 0) {
                        code += bytes.left(need);
                        bytes.remove(0, need);
                    }
                    if (!bytes.isEmpty())
                        Feed(bytes);
                });
            }
        });
    }
    ~TcpDevice() override
    {
        if (peer_)
            peer_->abort();
    }

    bool IsListening() const { return listening_; }
    bool HasPeer() const { return peer_ && peer_->state() == QAbstractSocket::ConnectedState; }
    bool Write(const QByteArray &bytes) override
    {
        return peer_ && peer_->write(bytes) == bytes.size();
    }
    // The device closes the link.
    void DropPeer()
    {
        if (peer_)
            peer_->disconnectFromHost();
    }
    void StopListening() { server_.close(); }
    void CloseMaster() override { DropPeer(); }

    QByteArray code;     // the access code the connection began with
    int connections = 0; // connections accepted so far

private:
    QTcpServer server_;
    std::unique_ptr<QTcpSocket> peer_;
    bool listening_ = false;
};
