/*
 * Builds the timed send and receive lines of the test pages and turns input text into the bytes to
 * send. Times use the system locale's format without its zone, and HEX mode puts a braced hex dump
 * before the text. WithCrLf makes line breaks CR LF for sending; MemoLine turns CR LF and lone CR
 * into LF for the memos.
 */
#include "testlines.h"
#include "timetext.h"

#include "codepage.h"
#include "hextext.h"

#include <QLocale>

QString TestLineTime(const QTime &time)
{
    // Static, so the format is looked up only on the first call.
    static const QString format = TimeFormatWithoutZone(QLocale::system());
    return QLocale::system().toString(time, format);
}

QString HexBraces(const QByteArray &data, bool hexMode)
{
    if (!hexMode)
        return QString();
    return QLatin1Char('{') + HexDump(data) + QLatin1Char('}');
}

QString SendLine(const QString &time, const QByteArray &data, bool hexMode,
                 const std::optional<QString> &repeatText)
{
    QString line = time + QStringLiteral(" 发送数据：") + HexBraces(data, hexMode) + FromAnsi(data);
    if (repeatText)
        line += QLatin1Char('[') + *repeatText + QStringLiteral("次]");
    return line;
}

QString ReceiveLine(const QString &time, const QByteArray &data, bool hexMode)
{
    QByteArray shown = data;
    // The zero bytes become 0x01 only for the text part; the hex dump still shows the bytes as
    // received.
    shown.replace('\0', '\x01');
    return time + QStringLiteral(" 收到数据：") + HexBraces(data, hexMode) + FromAnsi(shown);
}

QString WithCrLf(const QString &text)
{
    QString out = text;
    // CR LF is collapsed first so an existing pair does not become CR CR LF: "a\r\nb\nc" gives
    // "a\r\nb\r\nc".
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
    // An odd last digit is dropped.
    for (qsizetype i = 0; i + 1 < digits.size(); i += 2)
        bytes += static_cast<char>(HexToInt(digits.mid(i, 2)) & 0xFF);
    return bytes;
}

QString MemoLine(const QString &line)
{
    QString out = line;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}
