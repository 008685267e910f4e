#pragma once
// The byte path to the device, chosen anew for every send and read: the TCP
// maintenance link while it is connected, else the serial port.
#include "link/clientsocket.h"
#include "link/xcomm.h"

class DataChannel
{
public:
    TXComm Serial;         // XMODEM1
    TClientSocket Socket;  // ClientSocket1

    // A data channel is open when the link is connected or the port is open.
    bool IsOpen() const { return Socket.IsConnected() || Serial.IsOpen(); }
    void ChannelSend(const QByteArray &bytes);
    // Unframed data: on the serial port as ChannelSend; on the TCP link the
    // bytes leave when the event loop next runs (nothing waits for a reply).
    void ChannelWrite(const QByteArray &bytes);
    // Takes all waiting bytes; true when at least one came. Throws
    // "Device not opened." when neither path is open.
    bool ChannelReceive(QByteArray &out);
};

// The channel-open check of the commands that need the device: true when a
// data channel is open; otherwise a message box says so and the result is false.
bool ChannelOpenOrTell(const DataChannel &channel);
