#pragma once
// The TCP maintenance link's client socket: non-blocking, polled. Its events
// arrive as signals on the user-interface thread.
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
    // the event loop runs.
    void Send(const QByteArray &bytes);
    // Queues the bytes; they leave when the event loop next runs, together
    // with whatever else was queued by then. Writing each of many small
    // sends at once costs several system calls apiece.
    void Write(const QByteArray &bytes);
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
