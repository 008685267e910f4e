#pragma once
// The Modbus exchange with a wireless pressure or level transmitter, as pure
// functions over byte strings and texts: the read request, the texts of the
// line log, and the parsing of the texts typed into the window (baud rate,
// data format, period). The reply's side is in modbusreply.h.
#include "plessard/modbusreply.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// One read-holding-registers request (function 03).
struct TModbusReadRequest
{
    uint8_t address = 1;
    uint16_t firstRegister = 0x0016;
    uint16_t count = 2;

    static constexpr uint8_t kFunction = 0x03;
    static constexpr uint16_t kValueRegister = 0x0016;

    // The transmitter address of the item chosen in the transmitter box:
    // item 0 is the broadcast (00), items 1 to 17 the transmitters; no item
    // (-1) gives FF. Only the low 8 bits of the index count.
    static uint8_t AddressOfItem(int itemIndex);
    // The first register given as a whole number N by the user: the low
    // 8 bits of N div 256 and of N mod 256, both truncated toward zero.
    static uint16_t RegisterOfNumber(int n);

    // The 8 bytes as they are sent: address, 03, first register and count
    // high byte first, then the CRC low byte first.
    QByteArray Bytes() const;
    // What a reply to it must carry.
    TRequestKey Key() const { return {address, kFunction}; }
};

// The request variants of the send button, first match wins.
enum class TRequestVariant {
    GivenRegister, // the register typed by the user, count 2
    Extended,      // value, battery, CSQ and flags: count 5
    WithTemperature, // count 4
    ValueOnly      // count 2
};
TModbusReadRequest MakeReadRequest(uint8_t address, TRequestVariant variant, uint16_t givenRegister = 0);

// The date-time of the log lines: the locale's short date, a blank and its
// long time (without a time zone).
QString DateTimeText(const QDateTime &when, const QLocale &locale = QLocale::system());

// The log lines.
QString SendLogLine(const QString &dateTime, const QByteArray &request);

// The eight current lines "I1：4" .. "I8：..." of a reply to registers 0000 to
// 0007 (register / 500). Empty when the read is shorter than its 19 bytes.
QStringList CurrentLines(const QByteArray &read, const QLocale &locale = QLocale::system());
inline constexpr int kCurrentReplySize = 19;

// Baud rate for the text of the baud box: the rate, and whether it goes to
// the port as a custom rate. A text of no known rate gives 9600.
struct TBaudSetting
{
    qint32 rate = 9600;
    bool custom = false;
};
TBaudSetting BaudSettingForText(const QString &text);

// Data format "8N1" etc.: each character sets one setting; a character that
// is not understood (or is missing) leaves that setting as it is.
struct TDataFormat
{
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};
TDataFormat ApplyDataFormatText(const QString &text, TDataFormat current);
// The bits one character takes on the line: start, data, parity and stop bits.
int BitsPerCharacter(const TDataFormat &format);

// A whole number as the window's number fields take it.
std::optional<int> ParseWholeNumber(const QString &text);
// The timer interval of a collection period in minutes: n x 60000 ms. No value
// for a text that is not a whole number, for a negative period and for a
// period whose millisecond count does not fit a 32-bit signed interval.
std::optional<int> CollectionIntervalMs(const QString &minutesText);
