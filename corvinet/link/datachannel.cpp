#include "link/datachannel.h"
#include "common/dialogs.h"

void DataChannel::ChannelSend(const QByteArray &bytes)
{
    if (Socket.IsConnected())
        Socket.Send(bytes);
    else
        Serial.Send(bytes);
}

void DataChannel::ChannelWrite(const QByteArray &bytes)
{
    if (Socket.IsConnected())
        Socket.Write(bytes);
    else
        Serial.Send(bytes);
}

bool DataChannel::ChannelReceive(QByteArray &out)
{
    out = Socket.IsConnected() ? Socket.Read() : Serial.Read();
    return !out.isEmpty();
}

bool ChannelOpenOrTell(const DataChannel &channel)
{
    if (channel.IsOpen())
        return true;
    Dialogs::Info(QStringLiteral("数据通道未打开，请先打开串口或建立TCP链接"));
    return false;
}
