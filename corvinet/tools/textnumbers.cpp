/*
 * Turns field texts into numbers: TextToInt parses a signed decimal integer by hand,
 * TextToIntOrThrow turns its failure into a TAppError, and IpTextToBytes splits a dotted address
 * and runs each part through TextToInt.
 */
#include "tools/textnumbers.h"

#include "common/dialogs.h"

#include <limits>

std::optional<int> TextToInt(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the lowest value fits too.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // The magnitude may reach one past the int maximum so that a minus sign can still bring it
        // into range: "-2147483648" ends at 2147483648, passes here and is negated, while
        // "2147483648" passes here but fails the test after the sign.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

int TextToIntOrThrow(const QString &text)
{
    if (const std::optional<int> value = TextToInt(text))
        return *value;
    throw TAppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

QByteArray IpTextToBytes(const QString &text)
{
    QString rest = text;
    QString parts[4];
    for (int k = 0; k < 3; ++k) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0)
            return QByteArray();
        parts[k] = rest.left(dot);
        rest = rest.mid(dot + 1);
    }
    parts[3] = rest;
    QByteArray bytes;
    for (const QString &part : parts) {
        const std::optional<int> value = TextToInt(part);
        if (!value || *value < 0 || *value > 255)
            return QByteArray();
        bytes.append(char(*value));
    }
    return bytes;
}
