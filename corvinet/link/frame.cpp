/*
 * Implements the frame functions without keeping any state. Requests are assembled as header,
 * length, prefix, word, payload and a wrapping checksum. Replies are checked step by step through
 * two shared helpers: one tests the AA 55 header and one tests the length-bounded checksum, so no
 * check reads past the bytes that are there. Script hex text becomes bytes two characters at a
 * time, and result codes and reply faults map to bracketed Chinese texts.
 */
#include "link/frame.h"
#include "common/hextext.h"

namespace {

// The cast to quint8 keeps bytes above 7F from sign-extending when they are shifted into a word or
// added to a sum.
quint8 ByteAt(const QByteArray &bytes, qsizetype i)
{
    return static_cast<quint8>(bytes[i]);
}

quint16 WordAt(const QByteArray &bytes, qsizetype i)
{
    // High byte first: the bytes 00 04 give 4. The caller must make sure i + 1 is inside the
    // array.
    return static_cast<quint16>(ByteAt(bytes, i) << 8 | ByteAt(bytes, i + 1));
}

enum class THeaderState { Good, Truncated, Bad };

// Looks only at the bytes that are there: a reply of one byte AA may still be
// the start of a header; any byte that differs already makes it wrong.
THeaderState HeaderOf(const QByteArray &reply)
{
    // An empty reply passes both tests and comes out as Truncated.
    if (!reply.isEmpty() && ByteAt(reply, 0) != 0xAA)
        return THeaderState::Bad;
    if (reply.size() >= 2 && ByteAt(reply, 1) != 0x55)
        return THeaderState::Bad;
    return reply.size() >= 2 ? THeaderState::Good : THeaderState::Truncated;
}

enum class TSumState { Good, Truncated, Bad };

// Checksum of a frame whose header is good: the sum of the L bytes from
// offset 2 against the two bytes after them. A reply that ends before them,
// or whose L is below minLength, cannot carry a checksum in its place.
TSumState SumOf(const QByteArray &reply, int minLength)
{
    if (reply.size() < 4)
        return TSumState::Truncated;
    // This is L, the length field, which counts itself: the ack frame AA 55 00 04 00 F0 00 F4 has
    // L = 4 and is 8 bytes long.
    const int length = WordAt(reply, 2);
    // Testing the size against L + 4 before the sum keeps FrameSum and the word read after it
    // inside the reply. For the ack above, 00+04+00+F0 = F4 matches the 00 F4 at offset 6.
    if (length < minLength || reply.size() < qsizetype(length) + 4)
        return TSumState::Truncated;
    return FrameSum(reply, 2, length) == WordAt(reply, length + 2) ? TSumState::Good : TSumState::Bad;
}

QByteArray PairsToBytes(const QString &text)
{
    QByteArray out;
    // Integer division drops an odd last character.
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
    // Adding into a 32-bit total and then truncating gives the 16-bit wrapping sum: a total of
    // 0x10005 yields 0x0005.
    quint32 sum = 0;
    for (int i = from; i < from + count; ++i)
        sum += ByteAt(bytes, i);
    return static_cast<quint16>(sum);
}

QByteArray BuildFrameBytes(const QByteArray &prefix, quint16 word, const QByteArray &payload)
{
    // Two length bytes and two word bytes are counted along with the prefix and the payload. A
    // 2-byte prefix and a 3-byte payload give L = 9 and a 13-byte frame.
    const qsizetype length = payload.size() + prefix.size() + 4;
    QByteArray frame;
    frame.reserve(length + 4);
    frame.append(char(0xAA));
    frame.append(char(0x55));
    frame.append(WordToBytes(static_cast<uint32_t>(length)));
    frame.append(prefix);
    frame.append(WordToBytes(word));
    frame.append(payload);
    // The sum is taken before it is appended, over the L bytes after the header.
    frame.append(WordToBytes(FrameSum(frame, 2, int(frame.size() - 2))));
    return frame;
}

QByteArray ModeSwitchPayload(int mode)
{
    QByteArray payload(1, static_cast<char>(mode & 0xFF));
    // Subtracting one leaves out the terminator, so the payload is the mode byte plus 13 guard
    // bytes.
    payload.append(kModeSwitchGuard, int(sizeof(kModeSwitchGuard) - 1));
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
        return DeviceResult::kNoReply;
    // A frame found at offset 0 or not found at all leaves the reply as it is, and in the latter
    // case the header check decides.
    const qsizetype start = reply.indexOf("\xAA\x55");
    if (start > 0)
        reply.remove(0, start);
    switch (HeaderOf(reply)) {
    case THeaderState::Bad: return DeviceResult::kBadHeader;
    case THeaderState::Truncated: return DeviceResult::kNoReply;
    case THeaderState::Good: break;
    }
    // The checksum comes before the length: a frame whose L is under 4 is
    // checked over its L bytes too.
    switch (SumOf(reply, 0)) {
    case TSumState::Bad: return DeviceResult::kBadChecksum;
    case TSumState::Truncated: return DeviceResult::kNoReply;
    case TSumState::Good: break;
    }
    // L = 4 means the frame holds only its word and no payload.
    if (WordAt(reply, 2) != 4)
        return DeviceResult::kNoReply;
    switch (WordAt(reply, 4)) {
    case FrameWord::kAck: return DeviceResult::kAck;
    case FrameWord::kNak: return DeviceResult::kRefused;
    default: return DeviceResult::kBadHeader;
    }
}

TStatusCheck CheckByteReply(const QByteArray &reply, quint16 expectedWord)
{
    if (reply.isEmpty())
        return {DeviceResult::kNoReply, false};
    switch (HeaderOf(reply)) {
    case THeaderState::Bad: return {DeviceResult::kBadHeader, false};
    case THeaderState::Truncated: return {DeviceResult::kNoReply, false};
    case THeaderState::Good: break;
    }
    // The word at offset 4 needs 6 bytes to be read.
    if (reply.size() < 6)
        return {DeviceResult::kNoReply, false};
    // A wrong word is reported before the checksum is looked at, so the caller's wrong-word text
    // wins over a checksum fault.
    if (WordAt(reply, 4) != expectedWord)
        return {DeviceResult::kBadHeader, true};
    switch (SumOf(reply, 4)) {
    case TSumState::Bad: return {DeviceResult::kBadChecksum, false};
    case TSumState::Truncated: return {DeviceResult::kNoReply, false};
    case TSumState::Good: break;
    }
    // Nine bytes means header 2, L 2, word 2, one value byte and sum 2, which is L = 5.
    if (reply.size() != 9)
        return {DeviceResult::kNoReply, false};
    return {ByteAt(reply, 6), false};
}

QByteArray CheckDataReply(const QByteArray &reply)
{
    if (reply.isEmpty() || HeaderOf(reply) != THeaderState::Good || SumOf(reply, 4) != TSumState::Good)
        return {};
    // Because minLength is 4, L - 4 is never negative and the reply holds all L + 4 bytes. L = 10
    // gives 6 payload bytes.
    return reply.mid(6, WordAt(reply, 2) - 4);
}

TSockDataCheck CheckSockDataReply(const QByteArray &reply)
{
    if (reply.isEmpty())
        return {TReplyFault::NoReply, {}};
    switch (HeaderOf(reply)) {
    case THeaderState::Bad: return {TReplyFault::BadHeader, {}};
    case THeaderState::Truncated: return {TReplyFault::NoReply, {}};
    case THeaderState::Good: break;
    }
    if (reply.size() < 5)
        return {TReplyFault::NoReply, {}};
    // Byte 4 is present because of the 5-byte test above.
    if (reply[4] != kSockDataCommand)
        return {TReplyFault::BadWord, {}};
    // The minimum is 3, not 4, because this reply's command is one byte. L - 3 is then the number
    // of bytes after it.
    switch (SumOf(reply, 3)) {
    case TSumState::Bad: return {TReplyFault::BadChecksum, {}};
    case TSumState::Truncated: return {TReplyFault::NoReply, {}};
    case TSumState::Good: break;
    }
    return {std::nullopt, reply.mid(5, WordAt(reply, 2) - 3)};
}

QString ResultText(TResultFamily family, const QString &words, int code)
{
    const QString open = QStringLiteral("[") + words;
    switch (code) {
    case DeviceResult::kAck: return open + QStringLiteral("成功]");
    case DeviceResult::kRefused: return open + QStringLiteral("失败]");
    case DeviceResult::kNoReply: return open + QStringLiteral("失败，设备无响应！]");
    // Only the -3 text differs between the two families.
    case DeviceResult::kBadHeader:
        return open + (family == TResultFamily::A ? QStringLiteral("失败，非法的返回串！]")
                                                 : QStringLiteral("失败，参数错误！]"));
    case DeviceResult::kBadChecksum: return open + QStringLiteral("失败，返回帧校验错误！]");
    // Codes outside 0 to -4, such as kPortClosed (-5), give the empty text.
    default: return {};
    }
}

QString ReplyFaultText(const QString &words, TReplyFault fault)
{
    const QString open = QStringLiteral("[") + words;
    switch (fault) {
    case TReplyFault::NoReply: return open + QStringLiteral("失败，设备无响应！]");
    case TReplyFault::BadHeader: return open + QStringLiteral("失败，返回数据包头非法！]");
    case TReplyFault::BadWord: return open + QStringLiteral("失败，返回数据包命令字非法！]");
    case TReplyFault::BadChecksum: return open + QStringLiteral("失败，返回数据包校验错！]");
    }
    // A value outside the four enumerators ends up here and gives the empty text.
    return {};
}
