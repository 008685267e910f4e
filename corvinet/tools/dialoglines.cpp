/*
 * Builds the test tools' dialog lines and send bytes as pure string work. TestLine assembles the
 * time, the label, an optional hex dump and the ANSI text, while SendLine and ReceiveLine choose
 * the label and the extras. SendInputBytes, WithCrLf and MemoLine convert line breaks between memo
 * text and wire bytes.
 */
#include "tools/dialoglines.h"
#include "common/timetext.h"

#include "common/codepage.h"
#include "common/hextext.h"

#include <QLocale>

QString TestLineTime(const QTime &time)
{
    // The format is worked out once, from the system locale at the first call; a later locale
    // change does not reach it.
    static const QString format = TimeFormatWithoutZone(QLocale::system());
    return QLocale::system().toString(time, format);
}

namespace {
// T + label + H + text in one allocation: a line can hold what a fast link
// brought in one poll, a megabyte or more.
QString TestLine(const QString &time, QStringView label, const QByteArray &data, bool hexMode,
                 const QByteArray &text, qsizetype more = 0)
{
    QString line;
    // Reserves for every part at once: three characters per byte in hex mode plus the two braces,
    // and more for what the caller appends. For example, 4 bytes in hex reserve 14 beyond the
    // time, label and text.
    line.reserve(time.size() + label.size() + (hexMode ? 3 * data.size() + 2 : 0) + text.size() + more);
    line += time;
    line += label;
    if (hexMode) {
        line += QLatin1Char('{');
        AppendHexDump(line, data);
        line += QLatin1Char('}');
    }
    AppendFromAnsi(line, text);
    return line;
}
} // namespace

QString SendLine(const QString &time, const QByteArray &data, bool hexMode,
                 const std::optional<QString> &repeatText)
{
    QString line = TestLine(time, u" 发送数据：", data, hexMode, data,
                            repeatText ? repeatText->size() + 3 : 0);
    if (repeatText)
        line += QLatin1Char('[') + *repeatText + QStringLiteral("次]");
    return line;
}

QString ReceiveLine(const QString &time, const QByteArray &data, bool hexMode)
{
    // Data without zero bytes is used as it is, without a copy.
    if (!data.contains('\0'))
        return TestLine(time, u" 收到数据：", data, hexMode, data);
    QByteArray shown = data;
    // Zeros are replaced only in the copy that becomes text; the hex part still gets the data with
    // its zeros.
    shown.replace('\0', '\x01');
    return TestLine(time, u" 收到数据：", data, hexMode, shown);
}

QString WithCrLf(const QString &text)
{
    QString out = text;
    // CR LF is folded to LF first, so the second replace does not turn it into CR CR LF.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return out;
}

QByteArray SendInputBytes(const QString &inputText, bool hexMode)
{
    const QString text = WithCrLf(inputText);
    if (!hexMode)
        return ToAnsi(text);
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    QByteArray bytes;
    bytes.reserve(digits.size() / 2);
    // Steps by pairs while two characters remain, so an odd last digit is skipped: "41 4" becomes
    // "414" and gives one byte.
    for (qsizetype i = 0; i + 1 < digits.size(); i += 2)
        bytes += static_cast<char>(HexToInt(digits.mid(i, 2)) & 0xFF);
    return bytes;
}

QString MemoLine(const QString &line)
{
    if (!line.contains(QLatin1Char('\r')))
        return line;
    QString out = line;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}
