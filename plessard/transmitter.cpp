#include "plessard/transmitter.h"
#include "common/timetext.h"

#include "common/hextext.h"
#include "plessard/modbuscrc.h"

#include <cmath>
#include <cstring>

namespace {
uint8_t At(const QByteArray &data, qsizetype i)
{
    return static_cast<uint8_t>(data.at(i));
}

uint16_t WordAt(const QByteArray &data, qsizetype i)
{
    return static_cast<uint16_t>(At(data, i) * 256u + At(data, i + 1));
}

} // namespace

QString StrToHexSpaced(const QByteArray &data)
{
    QString s;
    s.reserve(data.size() * 3);
    for (char b : data) {
        s += ByteToHex(static_cast<uint8_t>(b));
        s += QLatin1Char(' ');
    }
    return s;
}

uint8_t TModbusReadRequest::AddressOfItem(int itemIndex)
{
    return static_cast<uint8_t>(itemIndex & 0xFF);
}

uint16_t TModbusReadRequest::RegisterOfNumber(int n)
{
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
    frame.append(static_cast<char>(firstRegister >> 8));
    frame.append(static_cast<char>(firstRegister & 0xFF));
    frame.append(static_cast<char>(count >> 8));
    frame.append(static_cast<char>(count & 0xFF));
    frame.append(ModbusCRC16(frame));
    return frame;
}

TModbusReadRequest MakeReadRequest(uint8_t address, TRequestVariant variant, uint16_t givenRegister)
{
    TModbusReadRequest r;
    r.address = address;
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

TTransmitterReply DecodeTransmitterReply(const QByteArray &read)
{
    TTransmitterReply reply;
    reply.frame = read;
    if (read.size() >= 2 && At(read, 0) == 0xAA && At(read, 1) == 0x55)
        reply.frame = read.mid(TTransmitterReply::kWrapperSize); // empty when nothing follows
    const QByteArray &f = reply.frame;
    if (f.size() < TTransmitterReply::kMinimumSize)
        return reply;

    reply.decodable = true;
    reply.address = At(f, 0);
    const uint32_t bits = (uint32_t(At(f, 3)) << 24) | (uint32_t(At(f, 4)) << 16)
                          | (uint32_t(At(f, 5)) << 8) | uint32_t(At(f, 6));
    static_assert(sizeof(float) == sizeof(uint32_t));
    std::memcpy(&reply.value, &bits, sizeof bits);

    if (f.size() == TTransmitterReply::kExtendedSize) {
        reply.extended = true;
        reply.battery = WordAt(f, 7);
        reply.csq = WordAt(f, 9);
        reply.flags = At(f, 12); // byte 11, the upper half of the flag register, is not used
    }
    return reply;
}

QString FormatFixed2(double value, const QLocale &locale)
{
    if (std::isnan(value))
        return QStringLiteral("  NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("  INF") : QStringLiteral(" -INF");
    QString text = QString::asprintf("%5.2f", value);
    const QString point = locale.decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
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

QString ReceiveLogLine(const QString &dateTime, const QByteArray &frame)
{
    return QLatin1Char('[') + dateTime + QStringLiteral("] 接收: ") + StrToHexSpaced(frame);
}

QString ValueLine(const QString &dateTime, const TTransmitterReply &reply, const QLocale &locale)
{
    QString line = QLatin1Char('[') + dateTime
                   + QString::asprintf("] %.2d", int(reply.address)) + QStringLiteral("号变送器 ")
                   + QStringLiteral(" 液位/压力数值=") + FormatFixed2(reply.value, locale);
    if (reply.extended) {
        line += QStringLiteral(" 电池电压=") + FormatFixed2(reply.battery / 100.0, locale)
                + QLatin1Char('V');
        line += QStringLiteral(" 信号质量CSQ=") + QString::number(reply.csq);
        if (reply.flags & 0x01)
            line += QStringLiteral(" 压力报警！");
        if (reply.flags & 0x02)
            line += QStringLiteral(" 电池电压低报警！");
    }
    return line;
}

QStringList CurrentLines(const QByteArray &read, const QLocale &locale)
{
    QStringList lines;
    if (read.size() < kCurrentReplySize)
        return lines;
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    for (int k = 1; k <= 8; ++k) {
        const double current = WordAt(read, 3 + 2 * (k - 1)) / 500.0;
        lines << QStringLiteral("I") + QString::number(k) + QStringLiteral("：")
                     + plain.toString(current, 'g', 15);
    }
    return lines;
}

TBaudSetting BaudSettingForText(const QString &text)
{
    static const QStringList named = {"300",  "600",   "1200",  "2400",  "4800",
                                      "9600", "19200", "38400", "57600", "115200"};
    static const QStringList custom = {"14400", "28800", "33600", "76800", "230400", "460800", "921600"};
    if (named.contains(text))
        return {text.toInt(), false};
    if (custom.contains(text))
        return {text.toInt(), true};
    return {};
}

TDataFormat ApplyDataFormatText(const QString &text, TDataFormat current)
{
    TDataFormat f = current;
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

std::optional<int> ParseWholeNumber(const QString &text)
{
    bool ok = false;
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
    const int64_t ms = int64_t(*minutes) * 60000;
    if (ms > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(ms);
}
