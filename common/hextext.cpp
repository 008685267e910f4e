/*
 * Hex conversions built on one uppercase digit table. Bytes go out as digit pairs, hex text comes
 * back one digit at a time through a lenient value map, and the dump writes straight into the
 * caller's string.
 */
#include "common/hextext.h"

namespace {
const char kDigits[] = "0123456789ABCDEF";

int DigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return 0; // blank and every other character
}
} // namespace

QString ByteToHex(int value)
{
    // Masking keeps any int in byte range: -1 becomes 0xFF and gives "FF", and 256 gives "00".
    const int v = value & 0xFF;
    QString s(2, QChar('0'));
    s[0] = QChar(kDigits[v / 16]);
    s[1] = QChar(kDigits[v % 16]);
    return s;
}

QString StrToHex(const QByteArray &bytes)
{
    QString s;
    s.reserve(bytes.size() * 2);
    for (char b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        s += QChar(kDigits[v >> 4]);
        s += QChar(kDigits[v & 15]);
    }
    return s;
}

int32_t HexToInt(const QString &text)
{
    uint32_t result = 0;
    for (QChar c : text)
        result = result * 16u + static_cast<uint32_t>(DigitValue(c));
    return static_cast<int32_t>(result);
}

QByteArray WordToBytes(uint32_t value)
{
    // For example 70000 becomes 70000 - 65536 = 4464 = 0x1170, which is written as the bytes 0x11
    // and 0x70.
    const uint32_t v = value % 65536u;
    QByteArray b(2, '\0');
    b[0] = static_cast<char>(v / 256u);
    b[1] = static_cast<char>(v % 256u);
    return b;
}

QString HexDump(const QByteArray &bytes)
{
    QString s;
    AppendHexDump(s, bytes);
    return s;
}

void AppendHexDump(QString &out, const QByteArray &bytes)
{
    // Written in place: a dump can be of a megabyte.
    const qsizetype from = out.size();
    // The string grows once by three characters per byte. The pointer is taken after the resize,
    // so it points into the final buffer.
    out.resize(from + bytes.size() * 3);
    QChar *p = out.data() + from;
    for (char b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        *p++ = QLatin1Char(kDigits[v >> 4]);
        *p++ = QLatin1Char(kDigits[v & 15]);
        *p++ = QLatin1Char(' ');
    }
}
