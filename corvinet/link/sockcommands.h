#pragma once
// The device-side socket commands: a DTU opens UDP or TCP sockets of its own
// and carries data through them. Each command is one request frame with a
// fixed word (00 60 to 00 65) sent through the common steps of TCommandSet;
// five await the acknowledgement, the receive command awaits a socket-data
// reply (AA 55 | L | A2 | socket number | data | sum) and checks it here.
//
// None of them checks that a data channel is open: with none open the send
// fails with the serial component's error, which leaves the command.
#include <QByteArray>

class TCommandSet;
class IDeviceHost;
class IResultPanel;

class TSockCommands
{
public:
    // The socket-data reply is awaited this long for its first bytes.
    static constexpr int kReceiveTimeoutMs = 4000;

    TSockCommands(TCommandSet &commands, IDeviceHost &host, IResultPanel &panel);

    // Ports and socket numbers go out as their low 16 bits, the protocol
    // (0 UDP, 1 TCP) as its low 8 bits; the address bytes exactly as given
    // (none gives a 5-byte payload). TDeviceResult of the acknowledgement;
    // nothing is shown.
    int SockCreate(int protocol, int localPort, int remotePort, const QByteArray &address);
    int SockConnect(int socket);
    int SockDisconnect(int socket);
    int SockClose(int socket);

    // Sends data through a socket. The result panel shows the A-family text
    // of "数据发送" ("[数据发送成功]", ...), then its text goes to Memo1; a
    // result without a text leaves the panel as it was and still logs it.
    int SockSend(int socket, const QByteArray &data);

    // Fetches what a socket received: the reply's payload (the socket number,
    // two bytes, then the data), or empty on any failure. The reply is taken
    // as it came: a stray byte before AA 55 is a header failure. A failure
    // shows its R-family text of "数据读取" on the result panel and in Memo1;
    // success shows nothing. Bytes after the checksum are ignored.
    QByteArray SockReceive(int socket);

private:
    TCommandSet &commands_;
    IDeviceHost &host_;
    IResultPanel &panel_;
};
