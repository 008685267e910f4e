#pragma once
// CRC-16/MODBUS of the Modbus serial line: polynomial 8005 in its reflected
// form A001, initial value FFFF, bits fed least significant first, no final
// XOR. Table-driven.
#include <QByteArray>
#include <cstdint>

// The CRC as a number.
uint16_t ModbusCRC16Value(const QByteArray &data);
// The CRC as it travels after the frame: two bytes, low byte first.
QByteArray ModbusCRC16(const QByteArray &data);
