#pragma once
// The TCP maintenance link's client socket: non-blocking, polled. Its events
// arrive as signals on the user-interface thread.
#include "link/xcomm.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

class TClientSocket : public QObject
{
    Q_OBJECT
public:
    explicit TClientSocket(QObject *parent = nullptr);

    QString Host;
    quint16 Port = 8888;

    void Open(); // starts connecting; the outcome comes as signals
    void Close();
    bool IsConnected() const;
    // Sends at once: what the system takes now leaves now, the rest when
    // the event loop runs. Held as Write is; returns what Write returns.
    qint64 Send(const QByteArray &bytes);
    // Queues the bytes; they leave when the event loop next runs, together
    // with whatever else was queued by then. Writing each of many small
    // sends at once costs several system calls apiece. The socket holds at
    // most kOutputQueueBytes not yet taken by the system: while it is full,
    // the send writes out what the system takes and otherwise waits for the
    // peer, with window messages running, up to kSendTimeLimitMs after it
    // began (on the wait clock, eventpause.h). Returns how many bytes were
    // handed to the socket: those leave as the peer takes them, the rest is
    // dropped. A link that goes down ends the wait there.
    qint64 Write(const QByteArray &bytes);
    static constexpr qint64 kOutputQueueBytes = 64 * 1024;
    // The same limit as a send on the serial port that waits for its line.
    static constexpr int kSendTimeLimitMs = TXComm::kSendTimeLimitMs;
    QByteArray Read();                // the bytes waiting
    QByteArray Read(qint64 maxBytes); // at most maxBytes of them
    // The socket's input buffer: what the device sends beyond it waits in
    // the system, and the device is held back, until the program reads.
    static constexpr qint64 kInputBufferBytes = 1024 * 1024;

    QTcpSocket &Socket() { return socket_; }

signals:
    void Connecting();
    void Connected();
    void Disconnected();
    void Error();

private:
    QTcpSocket socket_;
};
