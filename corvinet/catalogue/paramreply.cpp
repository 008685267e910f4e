#include "catalogue/paramreply.h"

#include "common/hextext.h"

namespace {

constexpr char kHeader[] = "\xAA\x55";

int ByteAt(const QByteArray &bytes, qsizetype i)
{
    return static_cast<unsigned char>(bytes[i]);
}

int WordAt(const QByteArray &bytes, qsizetype i)
{
    return (ByteAt(bytes, i) << 8) | ByteAt(bytes, i + 1);
}

TParamReplyCheck Fault(TReplyFault fault)
{
    return {fault, {}};
}

} // namespace

quint8 ReplyCommandByte(const QString &replyConfigWord)
{
    return static_cast<quint8>(HexToInt(replyConfigWord.left(2)) & 0xFF);
}

TParamReplyCheck CheckParamReply(QByteArray reply, quint8 commandByte, int prefixLength)
{
    if (reply.isEmpty())
        return Fault(TReplyFault::NoReply);
    const qsizetype header = reply.indexOf(QByteArray::fromRawData(kHeader, 2));
    if (header > 0)
        reply.remove(0, header);
    const qsizetype n = reply.size();
    // A lone AA may be the start of a header cut short: a truncated reply.
    if (ByteAt(reply, 0) != 0xAA || (n >= 2 && ByteAt(reply, 1) != 0x55))
        return Fault(TReplyFault::BadHeader);
    if (n < 5)
        return Fault(TReplyFault::NoReply);
    if (ByteAt(reply, 4) != commandByte)
        return Fault(TReplyFault::BadWord);
    // The sum runs over what arrived, and the checksum is always the last two
    // bytes received, whatever the length field says.
    quint32 sum = 0;
    for (qsizetype i = 2; i < n - 2; ++i)
        sum += ByteAt(reply, i);
    if (static_cast<quint16>(sum) != WordAt(reply, n - 2))
        return Fault(TReplyFault::BadChecksum);

    const qsizetype length = WordAt(reply, 2);
    const qsizetype count = length - 4 - prefixLength;
    const qsizetype from = 6 + qsizetype(qMax(prefixLength, 0));
    if (count <= 0 || from >= n)
        return {std::nullopt, {}};
    return {std::nullopt, reply.mid(from, count)};
}

int SplitParamEntries(const QByteArray &entries, const ShowEntry &show)
{
    int shown = 0;
    try {
        qsizetype pos = 0;
        const qsizetype n = entries.size();
        while (n - pos >= 4) {
            const qsizetype length = WordAt(entries, pos);
            const auto id = static_cast<quint16>(WordAt(entries, pos + 2));
            const QByteArray value = length < 3 ? QByteArray() : entries.mid(pos + 4, length - 2);
            show(id, value);
            ++shown;
            pos += length + 2;
        }
    } catch (...) {
        // The first failing entry ends the split; the read still counts as
        // finished.
    }
    return shown;
}
