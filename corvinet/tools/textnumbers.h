#pragma once
// Text to numbers as the test tools read their fields: the integer of a
// field, with the platform's conversion error for a text that is not one,
// and the dotted IPv4 address of the socket panel.
#include <QByteArray>
#include <QString>
#include <optional>

// The integer of a decimal text: an optional sign, then one or more digits,
// within the 32-bit range; nothing else (no blanks). std::nullopt otherwise.
std::optional<int> TextToInt(const QString &text);

// TextToInt, or the conversion error "'text' is not a valid integer value"
// (a TAppError, shown in the error box).
int TextToIntOrThrow(const QString &text);

// Four bytes of a dotted IPv4 address, the first part first ("10.1.2.3" ->
// 0A 01 02 03). The text is cut at its first three dots; part 4 is all that
// follows the third, further dots included. Each part must be an integer
// (TextToInt) from 0 to 255; any bad input gives the empty result.
QByteArray IpTextToBytes(const QString &text);
