/*
 * Builds the read-holding-registers request and turns the window's texts into settings. A request
 * starts from TModbusReadRequest's defaults (address 1, register 0016, count 2). MakeReadRequest
 * overrides only the fields that the chosen variant sets, and Bytes serialises the request with
 * its CRC appended. The remaining functions are separate conversions: the log texts, the eight
 * currents of a 19-byte reply, the baud and data-format boxes, the bits per character on the line,
 * and the collection period.
 */
#include "plessard/transmitter.h"
#include "common/timetext.h"

#include "common/hextext.h"
#include "plessard/modbuscrc.h"

namespace {
uint8_t At(const QByteArray &data, qsizetype i)
{
    return static_cast<uint8_t>(data.at(i));
}

uint16_t WordAt(const QByteArray &data, qsizetype i)
{
    // High byte first: the bytes 12 34 give 0x1234. CurrentLines keeps i + 1 inside the data,
    // because its largest index is 18 of 19 bytes.
    return static_cast<uint16_t>(At(data, i) * 256u + At(data, i + 1));
}

} // namespace

uint8_t TModbusReadRequest::AddressOfItem(int itemIndex)
{
    // Index -1 is all ones, so the mask gives FF; an index of 256 wraps round to 00.
    return static_cast<uint8_t>(itemIndex & 0xFF);
}

uint16_t TModbusReadRequest::RegisterOfNumber(int n)
{
    // For a non-negative n this is just the low 16 bits: 4660 gives high 18 and low 52, which is
    // register 0x1234. For a negative n, / and % truncate toward zero, so -1 gives high 0 and low
    // 0xFF, which is register 0x00FF.
    const int high = (n / 256) & 0xFF;
    const int low = (n % 256) & 0xFF;
    return static_cast<uint16_t>(high * 256 + low);
}

QByteArray TModbusReadRequest::Bytes() const
{
    QByteArray frame;
    frame.reserve(8);
    frame.append(static_cast<char>(address));
    frame.append(static_cast<char>(kFunction));
    // The register and the count both go high byte first.
    frame.append(static_cast<char>(firstRegister >> 8));
    frame.append(static_cast<char>(firstRegister & 0xFF));
    frame.append(static_cast<char>(count >> 8));
    frame.append(static_cast<char>(count & 0xFF));
    // The CRC is computed over the six bytes before it and appended after them, giving the 8-byte
    // frame.
    frame.append(ModbusCRC16(frame));
    return frame;
}

TModbusReadRequest MakeReadRequest(uint8_t address, TRequestVariant variant, uint16_t givenRegister)
{
    TModbusReadRequest r;
    r.address = address;
    // Every variant except GivenRegister keeps the default first register 0016 (kValueRegister),
    // so only the count differs among them.
    switch (variant) {
    case TRequestVariant::GivenRegister:
        r.firstRegister = givenRegister;
        r.count = 2;
        break;
    case TRequestVariant::Extended:
        r.count = 5;
        break;
    case TRequestVariant::WithTemperature:
        r.count = 4;
        break;
    case TRequestVariant::ValueOnly:
        r.count = 2;
        break;
    }
    return r;
}

QString DateTimeText(const QDateTime &when, const QLocale &locale)
{
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(when.time(), TimeFormatWithoutZone(locale));
}

QString SendLogLine(const QString &dateTime, const QByteArray &request)
{
    return QLatin1Char('[') + dateTime + QStringLiteral("] 发送: ") + StrToHexSpaced(request);
}

QStringList CurrentLines(const QByteArray &read, const QLocale &locale)
{
    QStringList lines;
    // A shorter read gives no lines at all, not a partial set of them.
    if (read.size() < kCurrentReplySize)
        return lines;
    QLocale plain = locale;
    // With the group separator switched off, a large value is never printed with a thousands mark.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    for (int k = 1; k <= 8; ++k) {
        // Register k lies at offset 3 + 2(k - 1), after the address, function and byte-count
        // bytes. A register value of 2000 gives 2000 / 500 = 4, and 'g' with 15 digits prints it
        // as "4".
        const double current = WordAt(read, 3 + 2 * (k - 1)) / 500.0;
        lines << QStringLiteral("I") + QString::number(k) + QStringLiteral("：")
                     + plain.toString(current, 'g', 15);
    }
    return lines;
}

TBaudSetting BaudSettingForText(const QString &text)
{
    // The match is on the exact text, so " 9600" or "9600.0" falls back to the default of 9600. A
    // rate found in custom is handed to the port as a custom rate.
    static const QStringList named = {"300",  "600",   "1200",  "2400",  "4800",
                                      "9600", "19200", "38400", "57600", "115200"};
    static const QStringList custom = {"14400", "28800", "33600", "76800", "230400", "460800", "921600"};
    if (named.contains(text))
        return {text.toInt(), false};
    if (custom.contains(text))
        return {text.toInt(), true};
    // Unknown text gives the default TBaudSetting: 9600, not custom.
    return {};
}

TDataFormat ApplyDataFormatText(const QString &text, TDataFormat current)
{
    TDataFormat f = current;
    // Each position is checked on its own: "7X2" sets 7 data bits and two stop bits and leaves the
    // parity as it was.
    if (text.size() >= 1) {
        if (text[0] == QLatin1Char('8'))
            f.dataBits = QSerialPort::Data8;
        else if (text[0] == QLatin1Char('7'))
            f.dataBits = QSerialPort::Data7;
    }
    if (text.size() >= 2) {
        if (text[1] == QLatin1Char('N'))
            f.parity = QSerialPort::NoParity;
        else if (text[1] == QLatin1Char('E'))
            f.parity = QSerialPort::EvenParity;
        else if (text[1] == QLatin1Char('O'))
            f.parity = QSerialPort::OddParity;
    }
    if (text.size() >= 3) {
        if (text[2] == QLatin1Char('1'))
            f.stopBits = QSerialPort::OneStop;
        else if (text[2] == QLatin1Char('2'))
            f.stopBits = QSerialPort::TwoStop;
    }
    return f;
}

int BitsPerCharacter(const TDataFormat &format)
{
    const int parity = format.parity == QSerialPort::NoParity ? 0 : 1;
    // 8N1 gives 1 + 8 + 0 + 1 = 10 bits; 7E2 gives 1 + 7 + 1 + 2 = 11 bits.
    const int stop = format.stopBits == QSerialPort::OneStop ? 1 : 2; // 1.5 counts as 2
    return 1 + int(format.dataBits) + parity + stop;
}

std::optional<int> ParseWholeNumber(const QString &text)
{
    bool ok = false;
    // ok is false for text that is not a base-10 number or that does not fit an int; the parsed
    // value is then dropped.
    const int n = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<int> CollectionIntervalMs(const QString &minutesText)
{
    const std::optional<int> minutes = ParseWholeNumber(minutesText);
    if (!minutes || *minutes < 0)
        return std::nullopt;
    // The multiplication is done in 64 bits so that the range check cannot overflow. 35791 minutes
    // is 2147460000 ms and fits; 35792 minutes is 2147520000 ms and is refused. Zero minutes gives
    // 0 ms, and at 0 ms TSwitchTimer stays switched on but never fires.
    const int64_t ms = int64_t(*minutes) * 60000;
    if (ms > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(ms);
}
