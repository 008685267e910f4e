// Feeds arbitrary bytes to the reply side of the transmitter test program.
// The first byte is the address asked (FE: no request), the second sets how
// the rest arrives: in chunks of 1 to 16 bytes, with a look at a quiet line
// after some of them, quiet for the gap or for the byte time-out in turn. Every reply the assembler hands out is checked and, when
// good, made into its value line; the whole input is also checked as one
// reply, wrapping the fuzzer's own exact-size buffer (no copy), so a read past
// its end is a heap overflow under ASan.
#include "plessard/modbusreply.h"

#include <cstddef>
#include <cstdint>

namespace {
void CheckOne(const QByteArray &received, const std::optional<TRequestKey> &request)
{
    const TReplyCheck check = CheckReply(received, request);
    if (check.frame.size() > received.size())
        __builtin_trap();
    if (check.Good() != check.Reason().isEmpty())
        __builtin_trap();
    if (check.Good()) {
        // A good reply is complete, answers the request and holds the value.
        if (!check.reply.decodable || received.size() < ReplySize(received) || check.frame.size() < 9)
            __builtin_trap();
        if (request && request->address != 0 && check.reply.address != request->address)
            __builtin_trap();
        if (ValueLine(QStringLiteral("DT"), check.reply, QLocale::c()).isEmpty())
            __builtin_trap();
    }
    (void)ReceiveLogLine(QStringLiteral("DT"), check.frame);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    std::optional<TRequestKey> request;
    if (data[0] != 0xFE)
        request = TRequestKey{data[0], 0x03};
    const unsigned pace = data[1];
    const QByteArray line = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    CheckOne(line, request);

    TReplyAssembler assembler(4000);
    assembler.SetTag(1, request);
    qint64 now = 0;
    int looks = 0;
    qsizetype handedOut = 0;
    const qsizetype chunk = 1 + (pace & 0x0F);
    int n = 0;
    for (qsizetype at = 0; at < line.size(); at += chunk, ++n) {
        const qsizetype n = qMin(chunk, line.size() - at);
        assembler.Take(QByteArray::fromRawData(line.constData() + at, n), now += 1000);
        if ((pace >> 4) && n % (pace >> 4) == 0)
            assembler.Quiet(now += (++looks % 2) ? 5000 : kReplyByteTimeoutUs);
        for (const TReceivedFrame &f : assembler.TakeFinished()) {
            if (f.bytes.isEmpty() || f.bytes.size() > kLargestReply)
                __builtin_trap();
            handedOut += f.bytes.size();
            CheckOne(f.bytes, request);
        }
        if (assembler.Held() > kLargestReply)
            __builtin_trap();
    }
    // Every byte comes out once, in order.
    if (handedOut + assembler.TakeAll().size() != line.size())
        __builtin_trap();
    return 0;
}
