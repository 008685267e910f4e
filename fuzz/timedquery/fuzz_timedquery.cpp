// The pure parts of the timed-query panel on arbitrary input: the reply
// check of "读取", the input checks, the command bytes, the memo limit and
// the settings block of "设置".
// Input: a flag byte (bit 0 enabled, bit 1 HEX mode, bit 2 memo text as
// UTF-16 code units instead of the code page), the prefix length, the reply
// word (2 bytes), the length of the period text (1 byte) and of the memo text
// (2 bytes), the period text, the memo text; the rest is the reply. The
// reply wraps the fuzzer's own exact-size buffer, so a read past its end is
// a heap overflow under ASan.
#include "common/codepage.h"
#include "common/dialogs.h"
#include "link/frame.h"
#include "catalogue/paramreply.h"
#include "tools/timedqueryblock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Fail(int line)
{
    std::fprintf(stderr, "fuzz_timedquery: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) ((ok) ? void() : Fail(__LINE__))

void CheckReply(const QByteArray &reply, quint16 replyWord, int prefixLength)
{
    const TTimedQueryReplyCheck check = CheckTimedQueryReply(reply, replyWord, prefixLength);
    if (check.fault) {
        Check(check.entries.isEmpty());
    } else {
        // What this check takes, the read of all parameters takes too (it
        // compares the high byte of the word only), and cuts the same way.
        const TParamReplyCheck read = CheckParamReply(reply, quint8(replyWord >> 8), prefixLength);
        Check(!read.fault);
        Check(read.entries == check.entries);
    }
    // No search for a later header: a stray byte before it is a bad header.
    const TTimedQueryReplyCheck stray = CheckTimedQueryReply(QByteArray(1, '\0') + reply, replyWord, prefixLength);
    Check(stray.fault == TReplyFault::BadHeader);

    // A reply built as the device builds it is taken with its entries.
    const QByteArray entries = reply.left(0xFFFF - 4 - prefixLength);
    const QByteArray built = BuildFrameBytes({}, replyWord, QByteArray(prefixLength, char(0xA5)) + entries);
    const TTimedQueryReplyCheck taken = CheckTimedQueryReply(built, replyWord, prefixLength);
    Check(!taken.fault);
    Check(taken.entries == entries);
    // The same reply with the other byte of the word changed is refused.
    const TTimedQueryReplyCheck lowByte =
        CheckTimedQueryReply(built, quint16(replyWord ^ 0x0001), prefixLength);
    Check(lowByte.fault == TReplyFault::BadWord);
}

void CheckSettings(bool enabled, bool hexMode, const QString &periodText, const QString &memoText)
{
    int period = 0;
    if (enabled) {
        try {
            const TTimedQueryCheck check = CheckTimedQueryInput(periodText, memoText);
            if (!check.error.isEmpty())
                return;
            // Passed: a period the block can carry and a command to send.
            Check(check.period >= 1 && check.period <= kTimedQueryMaxPeriod);
            Check(!memoText.trimmed().isEmpty());
            period = check.period;
        } catch (const TAppError &) {
            return; // not an integer: the error box
        }
    }

    // The memo's limit: what it keeps is a start of the text, within the
    // limit, and the whole text when that is within it already.
    const int limit = TimedQueryMemoLimit(hexMode);
    const QString kept = CutToTimedQueryLimit(memoText, hexMode);
    Check(memoText.startsWith(kept));
    Check(TimedQueryMemoLength(kept, hexMode) <= limit);
    if (TimedQueryMemoLength(memoText, hexMode) <= limit)
        Check(kept == memoText);

    // A text-mode command within the limit, and a HEX-mode one of plain
    // characters, fits the command field, and the block is 254 bytes.
    const QByteArray command = TimedQueryCommand(kept, hexMode);
    const bool plain = std::all_of(kept.begin(), kept.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!hexMode || plain)
        Check(command.size() <= kTimedQueryCommandRoom);
    const QByteArray block = BuildTimedQueryBlock(enabled, period, command);
    Check(block.size() == std::max<qsizetype>(kTimedQueryBlockSize, 4 + command.size()));
    Check(quint8(block[0]) == (enabled ? 0x5A : 0x00));
    Check((quint8(block[1]) << 8 | quint8(block[2])) == period);
    Check(quint8(block[3]) == quint8(command.size()));
    Check(block.mid(4, command.size()) == command);
    Check(block.mid(4 + command.size()).count(char(0xFF)) == block.size() - 4 - command.size());

    const QStringList lines = TimedQueryInfoLines(enabled, period, kept, hexMode, command);
    Check(lines.size() == 3 && lines[2].isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 7)
        return 0;
    const bool enabled = data[0] & 1;
    const bool hexMode = data[0] & 2;
    const bool utf16 = data[0] & 4;
    const int prefixLength = data[1];
    const auto replyWord = quint16(data[2] << 8 | data[3]);
    size_t pos = 7;
    const size_t periodSize = std::min<size_t>(data[4], size - pos);
    const QByteArray periodBytes(reinterpret_cast<const char *>(data + pos), qsizetype(periodSize));
    pos += periodSize;
    const size_t memoSize = std::min<size_t>(size_t(data[5]) << 8 | data[6], size - pos);
    const QByteArray memoBytes(reinterpret_cast<const char *>(data + pos), qsizetype(memoSize));
    pos += memoSize;
    const QByteArray reply = QByteArray::fromRawData(reinterpret_cast<const char *>(data + pos), qsizetype(size - pos));

    QString memoText;
    if (utf16) {
        // Any code units, lone surrogates included, as a paste may bring.
        for (qsizetype i = 0; i + 1 < memoBytes.size(); i += 2)
            memoText += QChar(char16_t(quint8(memoBytes[i]) | quint8(memoBytes[i + 1]) << 8));
    } else {
        memoText = FromAnsi(memoBytes);
    }
    CheckReply(reply, replyWord, prefixLength);
    CheckSettings(enabled, hexMode, FromAnsi(periodBytes), memoText);
    return 0;
}
