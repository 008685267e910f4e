#include "link/clientsocket.h"
#include "common/eventpause.h"

#include <algorithm>

namespace {
// Longest step of a wait for a peer that does not take the bytes.
constexpr int kSendStepMs = 10;
} // namespace

TClientSocket::TClientSocket(QObject *parent) : QObject(parent)
{
    socket_.setReadBufferSize(kInputBufferBytes);
    connect(&socket_, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::ConnectingState)
            emit Connecting();
    });
    connect(&socket_, &QTcpSocket::connected, this, &TClientSocket::Connected);
    connect(&socket_, &QTcpSocket::disconnected, this, &TClientSocket::Disconnected);
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { emit Error(); });
}

void TClientSocket::Open()
{
    socket_.connectToHost(Host, Port);
}

void TClientSocket::Close()
{
    socket_.disconnectFromHost();
    if (socket_.state() != QAbstractSocket::UnconnectedState)
        socket_.abort();
}

bool TClientSocket::IsConnected() const
{
    return socket_.state() == QAbstractSocket::ConnectedState;
}

qint64 TClientSocket::Send(const QByteArray &bytes)
{
    const qint64 handed = Write(bytes);
    socket_.flush();
    return handed;
}

qint64 TClientSocket::Write(const QByteArray &bytes)
{
    TWaitClock &clock = TWaitClock::Current();
    const qint64 deadlineNs = clock.NowNs() + qint64(kSendTimeLimitMs) * 1000000;
    qint64 handed = 0;
    while (handed < bytes.size() && IsConnected()) {
        const qint64 room = kOutputQueueBytes - socket_.bytesToWrite();
        if (room > 0) {
            const qint64 part = std::min(room, bytes.size() - handed);
            if (socket_.write(bytes.constData() + handed, part) != part)
                break;
            handed += part;
            continue;
        }
        // Full: what the system takes now leaves now; when it takes nothing,
        // wait a step for the peer.
        if (socket_.flush() && socket_.bytesToWrite() < kOutputQueueBytes)
            continue;
        if (clock.NowNs() >= deadlineNs)
            break;
        clock.Pause(kSendStepMs);
    }
    return handed;
}

QByteArray TClientSocket::Read()
{
    return socket_.readAll();
}

QByteArray TClientSocket::Read(qint64 maxBytes)
{
    // No more than the socket holds (a read of maxBytes first makes room
    // for all of them).
    return socket_.read(std::min(maxBytes, socket_.bytesAvailable()));
}
