// Feeds arbitrary bytes to the reply side of the transmitter test program.
// The first byte is the address asked (FE: no request), the second sets how
// the rest arrives: in chunks of 1 to 16 bytes (low four bits), with a look
// after every n-th chunk (high four bits; none for 0) that finds the line
// quiet for the gap, quiet for the byte time-out, or sends a new request, in
// turn. Every reply the assembler hands out is checked and, when good, made
// into its value line; each is no longer than its length, and every byte
// comes out once, in order (the replies put together are the input), tagged
// with the request before it. The whole
// input is also checked as one reply, wrapping the fuzzer's own exact-size
// buffer (no copy), so a read past its end is a heap overflow under ASan.
#include "plessard/modbusreply.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
    quint64 tag = 1;
    assembler.SetTag(tag, request);
    // Bytes taken while each request was the last one, and bytes handed out
    // in replies tagged with it.
    std::vector<qsizetype> taken{0, 0};
    std::vector<qsizetype> handedOut{0, 0};
    QByteArray back; // every byte handed out, in order
    const auto handOut = [&] {
        for (const TReceivedFrame &f : assembler.TakeFinished()) {
            if (f.bytes.isEmpty() || f.bytes.size() > kLargestReply || f.tag < 1 || f.tag > tag)
                __builtin_trap();
            const int size = ReplySize(f.bytes);
            if (size > 0 && f.bytes.size() > size)
                __builtin_trap();
            handedOut[f.tag] += f.bytes.size();
            back += f.bytes;
            CheckOne(f.bytes, request);
        }
    };
    qint64 now = 0;
    int looks = 0;
    const qsizetype chunk = 1 + (pace & 0x0F);
    const unsigned every = pace >> 4;
    int turn = 0;
    for (qsizetype at = 0; at < line.size(); at += chunk, ++turn) {
        const qsizetype n = qMin(chunk, line.size() - at);
        assembler.Take(QByteArray::fromRawData(line.constData() + at, n), now += 1000);
        taken[tag] += n;
        if (every && turn % every == 0) {
            switch (looks++ % 3) {
            case 0: assembler.Quiet(now += 5000); break;
            case 1: assembler.Quiet(now += kReplyByteTimeoutUs); break;
            default:
                // A new request ends whatever is under way.
                assembler.SetTag(++tag, request);
                taken.push_back(0);
                handedOut.push_back(0);
                if (assembler.Pending())
                    __builtin_trap();
                break;
            }
        }
        handOut();
        if (assembler.Held() > kLargestReply)
            __builtin_trap();
    }
    assembler.SetTag(tag + 1, request);
    handOut();
    if (assembler.Held() != 0 || !assembler.TakeAll().isEmpty())
        __builtin_trap();
    if (taken != handedOut || back != line)
        __builtin_trap();
    return 0;
}
