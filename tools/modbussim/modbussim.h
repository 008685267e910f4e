#pragma once
// A transmitter simulator: a real Modbus RTU slave (libmodbus) serving on the
// master side of a pseudo-terminal pair, so that a program under test opens
// SlavePath() as its serial port.
//
// It holds the holding registers 0000 to 001F; 0016 to 001A are the
// transmitter's: the measured value as an IEEE 754 single (0016 the upper
// half), the battery voltage in hundredths of a volt, the signal quality
// (CSQ) and the alarm flags (bit 0 pressure alarm, bit 1 battery low). They
// start as 1.5, 3.60 V, CSQ 23 and the pressure alarm. A read past the table
// gets libmodbus's exception reply; broadcasts are served but not answered.
//
// libmodbus's own behaviour is kept: after a frame for another slave address,
// the next frame within its response time-out (0.5 s) is taken as that
// slave's reply and ignored.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ModbusSim
{
public:
    static constexpr int kRegisterCount = 0x20;
    static constexpr int kValueRegister = 0x16;
    static constexpr int kBatteryRegister = 0x18;
    static constexpr int kCsqRegister = 0x19;
    static constexpr int kFlagsRegister = 0x1A;

    // Opens the pseudo-terminal and starts serving. Throws std::runtime_error.
    explicit ModbusSim(int slaveAddress = 1);
    ~ModbusSim();
    ModbusSim(const ModbusSim &) = delete;
    ModbusSim &operator=(const ModbusSim &) = delete;

    // The path a serial port opens ("/dev/pts/N").
    std::string SlavePath() const;

    void SetRegister(int reg, uint16_t value);
    uint16_t Register(int reg) const;
    void SetValue(float value);          // registers 0016 and 0017
    void SetValueBits(uint32_t bits);    // the same, as raw IEEE 754 bits
    void SetBattery(uint16_t hundredths); // register 0018
    void SetCsq(uint16_t csq);           // register 0019
    void SetFlags(uint16_t flags);       // register 001A

    // Every request that reached the slave's handling (its own address or a
    // broadcast), whole with its CRC, in arrival order; taken after any reply
    // to it was written.
    std::vector<std::vector<uint8_t>> Requests() const;
    size_t RequestCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
