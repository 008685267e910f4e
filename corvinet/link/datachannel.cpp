/*
 * Routes each send and read to the TCP link while it is connected, else to the serial port, and
 * tells the user when neither path is open.
 */
#include "link/datachannel.h"
#include "common/dialogs.h"

qint64 TDataChannel::ChannelSend(const QByteArray &bytes)
{
    // The link is checked on every call, so a dropped connection moves later calls to the serial
    // port.
    if (!Socket.IsConnected())
        return Serial.Send(bytes);
    return Socket.Send(bytes);
}

qint64 TDataChannel::ChannelWrite(const QByteArray &bytes)
{
    if (!Socket.IsConnected())
        return Serial.Send(bytes);
    return Socket.Write(bytes);
}

bool TDataChannel::ChannelReceive(QByteArray &out)
{
    out = Socket.IsConnected() ? Socket.Read() : Serial.Read();
    return !out.isEmpty();
}

bool TDataChannel::ChannelReceive(QByteArray &out, qint64 maxBytes)
{
    out = Socket.IsConnected() ? Socket.Read(maxBytes) : Serial.Read(maxBytes);
    return !out.isEmpty();
}

bool ChannelOpenOrTell(const TDataChannel &channel)
{
    if (channel.IsOpen())
        return true;
    TDialogs::Info(QStringLiteral("数据通道未打开，请先打开串口或建立TCP链接"));
    return false;
}
