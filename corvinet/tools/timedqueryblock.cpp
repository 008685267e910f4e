/*
 * Implements the pure side of the timed query: counting and cutting the command memo by the byte
 * or character length of its mode, checking the period and command texts, turning the memo into
 * command bytes and a fixed-size settings block, writing the summary lines, and testing a
 * parameter reply before its entry bytes are cut out. Line breaks are counted as the CR LF the
 * command carries, so the memo limit, the cut and the command bytes agree.
 */
#include "tools/timedqueryblock.h"

#include "common/codepage.h"
#include "common/dialogs.h"
#include "common/hextext.h"

#include <algorithm>

namespace {

// HEX mode counts characters: 500 hex digits read in pairs give 250 bytes, the size of the command
// field.
constexpr int kHexMemoLimit = 500;

// The memo's text as the command holds it: line breaks as CR LF.
QString WithCrLf(const QString &memoText)
{
    QString text = memoText;
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

// Bytes a character takes in the command: CR LF for a line break, else its
// ANSI bytes (a surrogate pair is counted at its high half). A half without
// its partner, which a paste can bring, is encoded as the replacement
// character (or not at all at the very end): it counts as that character.
int AnsiLength(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c == QLatin1Char('\n'))
        return 2;
    if (c.unicode() < 0x80)
        return 1;
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return int(ToAnsi(text.mid(i, 2)).size());
    // The low half of a pair adds nothing, its bytes having been counted with the high half.
    if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
        return 0;
    if (c.isSurrogate())
        return int(ToAnsi(QString(QChar(QChar::ReplacementCharacter))).size());
    return int(ToAnsi(QString(c)).size());
}

// The integer of a period text: an optional sign, then digits, within the
// 32-bit range; std::nullopt for anything else.
std::optional<int> PeriodOf(const QString &text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    if (i == text.size())
        return std::nullopt;
    // The characters are tested before toInt so that only a sign and digits get through; toInt
    // then fails on values past the int range, as "99999999999" does, and the caller throws.
    for (qsizetype k = i; k < text.size(); ++k)
        if (text[k] < QLatin1Char('0') || text[k] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QByteArray BuildTimedQueryBlock(bool enabled, int period, const QByteArray &command)
{
    QByteArray block;
    block.reserve(std::max<qsizetype>(kTimedQueryBlockSize, 4 + command.size()));
    block.append(enabled ? char(0x5A) : char(0x00));
    // For period 300 and command "AT" the block starts 5A 01 2C 02 41 54, followed by 248 bytes FF
    // up to 254.
    block.append(char((period / 256) & 0xFF));
    block.append(char((period % 256) & 0xFF));
    block.append(char(command.size() & 0xFF));
    block.append(command);
    if (block.size() < kTimedQueryBlockSize)
        block.append(kTimedQueryBlockSize - block.size(), char(0xFF));
    return block;
}

TTimedQueryCheck CheckTimedQueryInput(const QString &periodText, const QString &commandText)
{
    TTimedQueryCheck check;
    // The empty test runs on the trimmed text, but the thrown error quotes the text as entered.
    const QString trimmed = periodText.trimmed();
    if (trimmed.isEmpty()) {
        check.error = QStringLiteral("设置失败:定时查询周期不能为空!");
        return check;
    }
    const std::optional<int> period = PeriodOf(trimmed);
    if (!period)
        throw TAppError(QStringLiteral("'%1' is not a valid integer value").arg(periodText));
    // The period is kept even when a range test fails: "7000" gives period 7000 with the
    // above-6500 line, and a negative value is tested only after the upper bound.
    check.period = *period;
    if (check.period > kTimedQueryMaxPeriod)
        check.error = QStringLiteral("设置失败:定时查询周期不能大于6500秒!");
    else if (check.period < 0)
        check.error = QStringLiteral("设置失败:定时查询周期不能为负数!");
    else if (check.period == 0)
        check.error = QStringLiteral("设置失败:定时查询周期不为0!");
    else if (commandText.trimmed().isEmpty())
        check.error = QStringLiteral("设置失败:定时查询命令内容不能为空!");
    return check;
}

QByteArray TimedQueryCommand(const QString &memoText, bool hexMode)
{
    const QByteArray text = ToAnsi(WithCrLf(memoText));
    if (!hexMode)
        return text;
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    // Pairs are taken from the ANSI bytes read as Latin-1, and the loop stops before a lone last
    // byte: "0A1" gives the single byte 0A.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        bytes.append(char(HexToInt(QString::fromLatin1(text.mid(i, 2))) & 0xFF));
    return bytes;
}

int TimedQueryMemoLimit(bool hexMode)
{
    return hexMode ? kHexMemoLimit : kTimedQueryCommandRoom;
}

int TimedQueryMemoLength(const QString &memoText, bool hexMode)
{
    if (hexMode)
        return int(WithCrLf(memoText).size());
    int length = 0;
    for (qsizetype i = 0; i < memoText.size(); ++i)
        length += AnsiLength(memoText, i);
    return length;
}

QString CutToTimedQueryLimit(const QString &memoText, bool hexMode)
{
    const int limit = TimedQueryMemoLimit(hexMode);
    int length = 0;
    qsizetype i = 0;
    for (; i < memoText.size(); ++i) {
        const int add = hexMode ? (memoText.at(i) == QLatin1Char('\n') ? 2 : 1) : AnsiLength(memoText, i);
        // The loop stops at the first character that does not fit, so shorter characters after it
        // are not added and the result stays a start of the text.
        if (length + add > limit)
            break;
        length += add;
    }
    // Only HEX mode, which counts each half as 1, can stop between the halves: with a high half at
    // index 499 the low half would make 501, so the cut backs off to 499 characters.
    if (i > 0 && i < memoText.size() && memoText.at(i - 1).isHighSurrogate())
        --i; // never keep half a pair
    return memoText.left(i);
}

QStringList TimedQueryInfoLines(bool enabled, int period, const QString &memoText, bool hexMode,
                                const QByteArray &command)
{
    QStringList lines;
    lines << (enabled ? QStringLiteral("设置定时查询参数  状态:启用,  查询周期")
                      : QStringLiteral("设置定时查询参数  状态:不启用,  查询周期"))
                 + QString::number(period) + QStringLiteral("秒");
    if (hexMode)
        lines << QStringLiteral("定时查询命令内容:[HEX:") + memoText + QStringLiteral("]") + FromAnsi(command);
    else
        lines << QStringLiteral("定时查询命令内容:") + memoText;
    lines << QString();
    return lines;
}

QByteArray TimedQueryParamIds()
{
    QByteArray ids;
    for (quint32 id = 0x0049; id <= 0x004F; ++id)
        ids += WordToBytes(id);
    return ids;
}

TTimedQueryReplyCheck CheckTimedQueryReply(const QByteArray &reply, quint16 replyWord, int prefixLength)
{
    TTimedQueryReplyCheck check;
    const qsizetype n = reply.size();
    auto byte = [&reply](qsizetype i) { return quint8(reply[i]); };
    if (n == 0) {
        check.fault = TReplyFault::NoReply;
        return check;
    }
    // The second byte is tested only when it exists, so a lone AA passes here and is reported as
    // NoReply by the length test.
    if (byte(0) != 0xAA || (n >= 2 && byte(1) != 0x55)) {
        check.fault = TReplyFault::BadHeader;
        return check;
    }
    if (n < 6) {
        check.fault = TReplyFault::NoReply; // cut short: no reply word to test
        return check;
    }
    if ((byte(4) << 8 | byte(5)) != replyWord) {
        check.fault = TReplyFault::BadWord;
        return check;
    }
    const quint16 sum = FrameSum(reply, 2, int(n - 4));
    if (sum != quint16(byte(n - 2) << 8 | byte(n - 1))) {
        check.fault = TReplyFault::BadChecksum;
        return check;
    }
    const int length = byte(2) << 8 | byte(3);
    // L is read high byte first from bytes 2 and 3. With L = 18 and a prefix of 2 bytes, 12 entry
    // bytes are taken from offset 8; mid gives fewer when the reply is shorter.
    const qsizetype count = qsizetype(length) - 4 - prefixLength;
    if (count > 0)
        check.entries = reply.mid(6 + prefixLength, count);
    return check;
}
