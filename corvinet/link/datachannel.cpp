#include "datachannel.h"

void DataChannel::ChannelSend(const QByteArray &bytes)
{
    if (Socket.IsConnected())
        Socket.Send(bytes);
    else
        Serial.Send(bytes);
}

bool DataChannel::ChannelReceive(QByteArray &out)
{
    out = Socket.IsConnected() ? Socket.Read() : Serial.Read();
    return !out.isEmpty();
}
