#pragma once
// The reply frames of the device command protocol as the simulated DTU sends
// them, byte for byte: header AA 55, length 00 04, the reply word, the sum of
// the four bytes after the header. The simulator answers with these, and the
// tests that play or check a device use them instead of writing the bytes
// again.
#include <QByteArray>

namespace ReplyFrames {
// Acknowledgement (word 00 F0): the command was carried out.
inline const QByteArray kAck = QByteArray::fromHex("AA55000400F000F4");
// Refusal (word 00 F1).
inline const QByteArray kNak = QByteArray::fromHex("AA55000400F100F5");
} // namespace ReplyFrames
