#pragma once
#include "tests/support/hexbytes.h"
#include "tests/support/ptymaster.h"
#include "tools/dtusim/replyframes.h"
// The device side of a link, played by a test: a pseudo-terminal master
// (the program opens the slave path) or a TCP listener on a loopback address.
// It records what the program sent, splits it into frames and lets a
// responder answer each frame. Everything runs on the test's thread: the
// program's waits let window messages through, which drives these ends.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

namespace Frames {
inline const QByteArray Ack = ReplyFrames::Ack;
inline const QByteArray Nak = ReplyFrames::Nak;
} // namespace Frames

class DeviceEnd
{
public:
    virtual ~DeviceEnd() = default;
    virtual void Write(const QByteArray &bytes) = 0;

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

    QByteArray received;      // every byte the program sent, in order
    QList<QByteArray> frames; // the complete frames among them
    std::function<void(const QByteArray &frame)> onFrame;

protected:
    void Feed(const QByteArray &bytes)
    {
        received += bytes;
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
            if (onFrame)
                onFrame(frame);
        }
    }

    QObject context_; // owns the pending timers: they die with the device end
    QByteArray pending_;
};

// The master side of a pty pair; the program opens Path().
class PtyDevice : public DeviceEnd
{
public:
    PtyDevice() : pty_([this] { Drain(); }) {}

    bool IsValid() const { return pty_.IsValid(); }
    QString Path() const { return pty_.SlavePath(); }

    void Write(const QByteArray &bytes) override { pty_.Write(bytes); }
    // Takes what the program has written so far. A send of the program
    // returns only when its bytes are in the pty, so after a call returns this
    // sees everything it sent.
    void Drain()
    {
        const QByteArray bytes = pty_.ReadAll();
        if (!bytes.isEmpty())
            Feed(bytes);
    }
    // The device goes away: the program's end of the line fails.
    void CloseMaster() { pty_.Close(); }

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
    void Write(const QByteArray &bytes) override
    {
        if (peer_)
            peer_->write(bytes);
    }
    // The device closes the link.
    void DropPeer()
    {
        if (peer_)
            peer_->disconnectFromHost();
    }
    void StopListening() { server_.close(); }

    QByteArray code;     // the access code the connection began with
    int connections = 0; // connections accepted so far

private:
    QTcpServer server_;
    std::unique_ptr<QTcpSocket> peer_;
    bool listening_ = false;
};
