#pragma once
// Bytes written as hex pairs in the tests: "AA 55 00 04" -> AA 55 00 04;
// blanks are skipped.
#include <QByteArray>

inline QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
