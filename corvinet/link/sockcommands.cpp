/*
 * Turns each device-socket call into one request frame through TCommandSet. The frame helpers
 * build the payload, AckCommand sends it and returns the acknowledgement's result, and
 * CollectCommand awaits the receive reply. Only the send and the receive commands show anything,
 * on the result panel and in the host's log.
 */
#include "link/sockcommands.h"

#include "link/commandset.h"
#include "link/devicehost.h"
#include "link/frame.h"
#include "link/resultpanel.h"

TSockCommands::TSockCommands(TCommandSet &commands, IDeviceHost &host, IResultPanel &panel)
    : commands_(commands), host_(host), panel_(panel)
{
}

int TSockCommands::SockCreate(int protocol, int localPort, int remotePort, const QByteArray &address)
{
    return commands_.AckCommand(FrameWord::kSockCreate, SockCreatePayload(protocol, localPort, remotePort, address));
}

int TSockCommands::SockConnect(int socket)
{
    return commands_.AckCommand(FrameWord::kSockConnect, SockNumberPayload(socket));
}

int TSockCommands::SockDisconnect(int socket)
{
    return commands_.AckCommand(FrameWord::kSockDisconnect, SockNumberPayload(socket));
}

int TSockCommands::SockClose(int socket)
{
    return commands_.AckCommand(FrameWord::kSockClose, SockNumberPayload(socket));
}

int TSockCommands::SockSend(int socket, const QByteArray &data)
{
    const int result = commands_.AckCommand(FrameWord::kSockSend, SockSendPayload(socket, data));
    const QString text = ResultText(TResultFamily::A, QStringLiteral("数据发送"), result);
    if (!text.isEmpty())
        panel_.SetResultPanelText(text);
    // The panel's text is logged, not the new text, so a result without a text logs whatever the
    // panel already held.
    host_.LogLine(panel_.ResultPanelText());
    return result;
}

QByteArray TSockCommands::SockReceive(int socket)
{
    const TSockDataCheck check = CheckSockDataReply(
        commands_.CollectCommand(FrameWord::kSockReceive, SockNumberPayload(socket), kReceiveTimeoutMs));
    // Only a failed reply check is shown, and its fault text goes through ShowResult; success
    // returns the checked payload silently.
    if (check.fault) {
        host_.ShowResult(ReplyFaultText(QStringLiteral("数据读取"), *check.fault));
        return QByteArray();
    }
    return check.data;
}
