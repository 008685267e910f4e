#pragma once
// The byte path to the device, chosen anew for every send and read: the TCP
// maintenance link while it is connected, else the serial port.
#include "link/clientsocket.h"
#include "link/xcomm.h"

class TDataChannel
{
public:
    TXComm Serial;         // XMODEM1
    TClientSocket Socket;  // ClientSocket1

    // A data channel is open when the link is connected or the port is open.
    bool IsOpen() const { return Socket.IsConnected() || Serial.IsOpen(); }
    // Both return how many of the bytes the path took: what the send handed
    // to the serial port's output queue or to the socket (each holds only so
    // much, and a send waits at most 5 s for room, TXComm::Send and
    // TClientSocket::Write).
    qint64 ChannelSend(const QByteArray &bytes);
    // Unframed data: on the serial port as ChannelSend; on the TCP link the
    // bytes leave when the event loop next runs (nothing waits for a reply).
    qint64 ChannelWrite(const QByteArray &bytes);
    // Takes all waiting bytes; true when at least one came. Throws
    // "Device not opened." when neither path is open.
    bool ChannelReceive(QByteArray &out);
    // The same, taking at most maxBytes; the rest stays waiting.
    bool ChannelReceive(QByteArray &out, qint64 maxBytes);
};

// The channel-open check of the commands that need the device: true when a
// data channel is open; otherwise a message box says so and the result is false.
bool ChannelOpenOrTell(const TDataChannel &channel);
