#include "link/frame.h"
#include "common/hextext.h"

namespace {

quint8 ByteAt(const QByteArray &bytes, qsizetype i)
{
    return static_cast<quint8>(bytes[i]);
}

quint16 WordAt(const QByteArray &bytes, qsizetype i)
{
    return static_cast<quint16>(ByteAt(bytes, i) << 8 | ByteAt(bytes, i + 1));
}

enum class Header { Good, Truncated, Bad };

// Looks only at the bytes that are there: a reply of one byte AA may still be
// the start of a header; any byte that differs already makes it wrong.
Header HeaderOf(const QByteArray &reply)
{
    if (!reply.isEmpty() && ByteAt(reply, 0) != 0xAA)
        return Header::Bad;
    if (reply.size() >= 2 && ByteAt(reply, 1) != 0x55)
        return Header::Bad;
    return reply.size() >= 2 ? Header::Good : Header::Truncated;
}

enum class Sum { Good, Truncated, Bad };

// Checksum of a frame whose header is good: the sum of the L bytes from
// offset 2 against the two bytes after them. A reply that ends before them,
// or whose L is below minLength, cannot carry a checksum in its place.
Sum SumOf(const QByteArray &reply, int minLength)
{
    if (reply.size() < 4)
        return Sum::Truncated;
    const int length = WordAt(reply, 2);
    if (length < minLength || reply.size() < qsizetype(length) + 4)
        return Sum::Truncated;
    return FrameSum(reply, 2, length) == WordAt(reply, length + 2) ? Sum::Good : Sum::Bad;
}

QByteArray PairsToBytes(const QString &text)
{
    QByteArray out;
    const qsizetype pairs = text.size() / 2;
    out.reserve(pairs);
    for (qsizetype i = 0; i < pairs; ++i)
        out.append(static_cast<char>(HexToInt(text.mid(2 * i, 2)) & 0xFF));
    return out;
}

} // namespace

QByteArray ParsePrefix(const QString &prevCmdResult)
{
    return PairsToBytes(prevCmdResult);
}

quint16 CommandWordFromText(const QString &getCmdResult)
{
    const int high = HexToInt(getCmdResult.mid(0, 2)) & 0xFF;
    const int low = HexToInt(getCmdResult.mid(2, 2)) & 0xFF;
    return static_cast<quint16>(high << 8 | low);
}

QByteArray HexTextToBytes(const QString &hexText)
{
    return PairsToBytes(hexText);
}

quint16 FrameSum(const QByteArray &bytes, int from, int count)
{
    Q_ASSERT(from >= 0 && count >= 0 && qsizetype(from) + count <= bytes.size());
    quint32 sum = 0;
    for (int i = from; i < from + count; ++i)
        sum += ByteAt(bytes, i);
    return static_cast<quint16>(sum);
}

QByteArray BuildFrameBytes(const QByteArray &prefix, quint16 word, const QByteArray &payload)
{
    const qsizetype length = payload.size() + prefix.size() + 4;
    QByteArray frame;
    frame.reserve(length + 4);
    frame.append(char(0xAA));
    frame.append(char(0x55));
    frame.append(WordToBytes(static_cast<uint32_t>(length)));
    frame.append(prefix);
    frame.append(WordToBytes(word));
    frame.append(payload);
    frame.append(WordToBytes(FrameSum(frame, 2, int(frame.size() - 2))));
    return frame;
}

QByteArray ModeSwitchPayload(int mode)
{
    QByteArray payload(1, static_cast<char>(mode & 0xFF));
    payload.append(ModeSwitchGuard, int(sizeof(ModeSwitchGuard) - 1));
    return payload;
}

QByteArray SockCreatePayload(int protocol, int localPort, int remotePort, const QByteArray &address)
{
    QByteArray payload(1, static_cast<char>(protocol & 0xFF));
    payload.append(WordToBytes(static_cast<uint32_t>(localPort)));
    payload.append(WordToBytes(static_cast<uint32_t>(remotePort)));
    payload.append(address);
    return payload;
}

QByteArray SockNumberPayload(int socket)
{
    return WordToBytes(static_cast<uint32_t>(socket));
}

QByteArray SockSendPayload(int socket, const QByteArray &data)
{
    return SockNumberPayload(socket) + data;
}

int CheckAck(QByteArray reply)
{
    if (reply.isEmpty())
        return DeviceResult::NoReply;
    const qsizetype start = reply.indexOf("\xAA\x55");
    if (start > 0)
        reply.remove(0, start);
    switch (HeaderOf(reply)) {
    case Header::Bad: return DeviceResult::BadHeader;
    case Header::Truncated: return DeviceResult::NoReply;
    case Header::Good: break;
    }
    // The checksum comes before the length: a frame whose L is under 4 is
    // checked over its L bytes too.
    switch (SumOf(reply, 0)) {
    case Sum::Bad: return DeviceResult::BadChecksum;
    case Sum::Truncated: return DeviceResult::NoReply;
    case Sum::Good: break;
    }
    if (WordAt(reply, 2) != 4)
        return DeviceResult::NoReply;
    switch (WordAt(reply, 4)) {
    case FrameWord::Ack: return DeviceResult::Ack;
    case FrameWord::Nak: return DeviceResult::Refused;
    default: return DeviceResult::BadHeader;
    }
}

StatusCheck CheckByteReply(const QByteArray &reply, quint16 expectedWord)
{
    if (reply.isEmpty())
        return {DeviceResult::NoReply, false};
    switch (HeaderOf(reply)) {
    case Header::Bad: return {DeviceResult::BadHeader, false};
    case Header::Truncated: return {DeviceResult::NoReply, false};
    case Header::Good: break;
    }
    if (reply.size() < 6)
        return {DeviceResult::NoReply, false};
    if (WordAt(reply, 4) != expectedWord)
        return {DeviceResult::BadHeader, true};
    switch (SumOf(reply, 4)) {
    case Sum::Bad: return {DeviceResult::BadChecksum, false};
    case Sum::Truncated: return {DeviceResult::NoReply, false};
    case Sum::Good: break;
    }
    if (reply.size() != 9)
        return {DeviceResult::NoReply, false};
    return {ByteAt(reply, 6), false};
}

QByteArray CheckDataReply(const QByteArray &reply)
{
    if (reply.isEmpty() || HeaderOf(reply) != Header::Good || SumOf(reply, 4) != Sum::Good)
        return {};
    return reply.mid(6, WordAt(reply, 2) - 4);
}

SockDataCheck CheckSockDataReply(const QByteArray &reply)
{
    if (reply.isEmpty())
        return {ReplyFault::NoReply, {}};
    switch (HeaderOf(reply)) {
    case Header::Bad: return {ReplyFault::BadHeader, {}};
    case Header::Truncated: return {ReplyFault::NoReply, {}};
    case Header::Good: break;
    }
    if (reply.size() < 5)
        return {ReplyFault::NoReply, {}};
    if (reply[4] != SockDataCommand)
        return {ReplyFault::BadWord, {}};
    switch (SumOf(reply, 3)) {
    case Sum::Bad: return {ReplyFault::BadChecksum, {}};
    case Sum::Truncated: return {ReplyFault::NoReply, {}};
    case Sum::Good: break;
    }
    return {std::nullopt, reply.mid(5, WordAt(reply, 2) - 3)};
}

QString ResultText(ResultFamily family, const QString &words, int code)
{
    const QString open = QStringLiteral("[") + words;
    switch (code) {
    case DeviceResult::Ack: return open + QStringLiteral("成功]");
    case DeviceResult::Refused: return open + QStringLiteral("失败]");
    case DeviceResult::NoReply: return open + QStringLiteral("失败，设备无响应！]");
    case DeviceResult::BadHeader:
        return open + (family == ResultFamily::A ? QStringLiteral("失败，非法的返回串！]")
                                                 : QStringLiteral("失败，参数错误！]"));
    case DeviceResult::BadChecksum: return open + QStringLiteral("失败，返回帧校验错误！]");
    default: return {};
    }
}

QString ReplyFaultText(const QString &words, ReplyFault fault)
{
    const QString open = QStringLiteral("[") + words;
    switch (fault) {
    case ReplyFault::NoReply: return open + QStringLiteral("失败，设备无响应！]");
    case ReplyFault::BadHeader: return open + QStringLiteral("失败，返回数据包头非法！]");
    case ReplyFault::BadWord: return open + QStringLiteral("失败，返回数据包命令字非法！]");
    case ReplyFault::BadChecksum: return open + QStringLiteral("失败，返回数据包校验错！]");
    }
    return {};
}
