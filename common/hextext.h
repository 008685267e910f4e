#pragma once
// Conversions between bytes and hexadecimal text used by frames, logs and the
// parameter lists. Byte strings are QByteArray, one char per byte.
#include <QByteArray>
#include <QString>
#include <cstdint>

// Two uppercase hex digits of a byte value (only the low 8 bits count).
QString ByteToHex(int value);
// ByteToHex of every byte, nothing between them.
QString StrToHex(const QByteArray &bytes);
// Hex text to a signed 32-bit value, 32-bit wrap-around, no overflow check.
// A blank counts as the digit 0. Any other character that is not a hex digit
// (either case) also counts as 0: the conversion never fails and every
// character shifts the result by one digit.
int32_t HexToInt(const QString &text);
// The value modulo 65536 as two bytes, high byte first.
QByteArray WordToBytes(uint32_t value);
// Each byte as two uppercase hex digits followed by one blank ("AA 55 ").
QString HexDump(const QByteArray &bytes);
// Appends the hex dump of bytes to out.
void AppendHexDump(QString &out, const QByteArray &bytes);
