/*
 * Computes the Modbus CRC-16 with a 256-entry table built at compile time; ModbusCRC16 gives the
 * same value as the two bytes sent after a frame.
 */
#include "plessard/modbuscrc.h"

#include <array>

namespace {
constexpr std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t value = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? static_cast<uint16_t>((value >> 1) ^ 0xA001u)
                                 : static_cast<uint16_t>(value >> 1);
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();
// A table built wrongly fails the build here instead of giving wrong CRCs at run time.
static_assert(kTable[1] == 0xC0C1 && kTable[255] == 0x4040);
} // namespace

uint16_t ModbusCRC16Value(const QByteArray &data)
{
    uint16_t crc = 0xFFFF;
    for (char c : data) {
        const auto b = static_cast<uint8_t>(c);
        // The low byte of the running CRC, XORed with the data byte, picks the table entry, and
        // the CRC shifted right by eight folds in; empty data returns FFFF.
        crc = static_cast<uint16_t>(kTable[(crc ^ b) & 0xFFu] ^ (crc >> 8));
    }
    return crc;
}

QByteArray ModbusCRC16(const QByteArray &data)
{
    const uint16_t crc = ModbusCRC16Value(data);
    QByteArray out(2, '\0');
    out[0] = static_cast<char>(crc & 0xFFu);
    out[1] = static_cast<char>(crc >> 8);
    return out;
}
