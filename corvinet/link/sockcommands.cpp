#include "link/sockcommands.h"

#include "link/commandset.h"
#include "link/devicehost.h"
#include "link/frame.h"
#include "link/resultpanel.h"

SockCommands::SockCommands(CommandSet &commands, IDeviceHost &host, IResultPanel &panel)
    : commands_(commands), host_(host), panel_(panel)
{
}

int SockCommands::SockCreate(int protocol, int localPort, int remotePort, const QByteArray &address)
{
    return commands_.AckCommand(FrameWord::SockCreate, SockCreatePayload(protocol, localPort, remotePort, address));
}

int SockCommands::SockConnect(int socket)
{
    return commands_.AckCommand(FrameWord::SockConnect, SockNumberPayload(socket));
}

int SockCommands::SockDisconnect(int socket)
{
    return commands_.AckCommand(FrameWord::SockDisconnect, SockNumberPayload(socket));
}

int SockCommands::SockClose(int socket)
{
    return commands_.AckCommand(FrameWord::SockClose, SockNumberPayload(socket));
}

int SockCommands::SockSend(int socket, const QByteArray &data)
{
    const int result = commands_.AckCommand(FrameWord::SockSend, SockSendPayload(socket, data));
    const QString text = ResultText(ResultFamily::A, QStringLiteral("数据发送"), result);
    if (!text.isEmpty())
        panel_.SetResultPanelText(text);
    host_.LogLine(panel_.ResultPanelText());
    return result;
}

QByteArray SockCommands::SockReceive(int socket)
{
    const SockDataCheck check = CheckSockDataReply(
        commands_.CollectCommand(FrameWord::SockReceive, SockNumberPayload(socket), ReceiveTimeoutMs));
    if (check.fault) {
        host_.ShowResult(ReplyFaultText(QStringLiteral("数据读取"), *check.fault));
        return QByteArray();
    }
    return check.data;
}
