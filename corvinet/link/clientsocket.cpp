#include "link/clientsocket.h"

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

void TClientSocket::Send(const QByteArray &bytes)
{
    Write(bytes);
    socket_.flush();
}

void TClientSocket::Write(const QByteArray &bytes)
{
    socket_.write(bytes);
}

QByteArray TClientSocket::Read()
{
    return socket_.readAll();
}

QByteArray TClientSocket::Read(qint64 maxBytes)
{
    return socket_.read(maxBytes);
}
