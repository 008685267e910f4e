#include "plessard/modbusreply.h"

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

bool HasWrapper(const QByteArray &received)
{
    return received.size() >= 2 && At(received, 0) == 0xAA && At(received, 1) == 0x55;
}

// The Modbus part: without the wrapper (empty when nothing follows it).
QByteArray ModbusPart(const QByteArray &received)
{
    return HasWrapper(received) ? received.mid(TTransmitterReply::kWrapperSize) : received;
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

TTransmitterReply DecodeTransmitterReply(const QByteArray &received)
{
    TTransmitterReply reply;
    reply.frame = ModbusPart(received);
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

// ---- One reply on the line --------------------------------------------------

qint64 InterFrameGapUs(qint32 baudRate, int bitsPerChar)
{
    constexpr qint64 kLeast = 2000;
    if (baudRate <= 0 || bitsPerChar <= 0)
        return kLeast;
    // 3.5 characters, rounded up to the next microsecond.
    const qint64 twice = 2 * qint64(baudRate);
    const qint64 us = (7 * qint64(bitsPerChar) * 1000000 + twice - 1) / twice;
    return us > kLeast ? us : kLeast;
}

int ReplySize(const QByteArray &begin)
{
    int offset = 0;
    if (!begin.isEmpty() && At(begin, 0) == 0xAA) {
        if (begin.size() < 2)
            return 0; // a wrapper or the address AA: the next byte tells
        if (At(begin, 1) == 0x55)
            offset = TTransmitterReply::kWrapperSize;
    }
    if (begin.size() < offset + 2)
        return 0;
    if (At(begin, offset + 1) & 0x80)
        return offset + 5; // address, function, exception code, CRC
    if (begin.size() < offset + 3)
        return 0;
    return offset + 5 + At(begin, offset + 2);
}

bool CanBeginReply(const QByteArray &begin, const std::optional<TRequestKey> &request)
{
    if (!request)
        return false;
    qsizetype offset = 0;
    if (!begin.isEmpty() && At(begin, 0) == 0xAA) {
        if (begin.size() < 2)
            return true; // a wrapper may follow
        if (At(begin, 1) == 0x55)
            offset = TTransmitterReply::kWrapperSize;
    }
    if (begin.size() <= offset)
        return true; // the wrapper so far
    if (request->address != 0 && At(begin, offset) != request->address)
        return false;
    if (begin.size() <= offset + 1)
        return true;
    const uint8_t function = At(begin, offset + 1);
    return function == request->function || function == (request->function | 0x80);
}

bool HasRightCrc(const QByteArray &frame)
{
    const QByteArray f = ModbusPart(frame);
    if (f.size() < 3)
        return false;
    const uint16_t crc = static_cast<uint16_t>(At(f, f.size() - 2) | (At(f, f.size() - 1) << 8));
    return ModbusCRC16Value(QByteArray::fromRawData(f.constData(), f.size() - 2)) == crc;
}

qsizetype FindReplyStart(const QByteArray &bytes, const std::optional<TRequestKey> &request, int begun,
                         qsizetype end)
{
    if (!request)
        return 0;
    const qsizetype last = end < 0 ? bytes.size() : qMin(end, bytes.size());
    for (qsizetype p = 1; p < last; ++p) {
        const QByteArray rest = QByteArray::fromRawData(bytes.constData() + p, bytes.size() - p);
        if (!CanBeginReply(rest, request))
            continue;
        const int size = ReplySize(rest);
        if (size == 0 || rest.size() < size) {
            if (begun > 0 && rest.size() >= begun)
                return p;
            continue;
        }
        if (HasRightCrc(QByteArray::fromRawData(rest.constData(), size)))
            return p;
    }
    return 0;
}

void TReplyAssembler::SetTag(quint64 tag, const std::optional<TRequestKey> &request)
{
    // What came before the request is no part of its reply.
    while (Pending())
        End(0);
    tag_ = tag;
    request_ = request;
}

void TReplyAssembler::Take(const QByteArray &bytes, qint64 nowUs)
{
    if (bytes.isEmpty())
        return;
    held_ += bytes.size();
    Feed(bytes, tag_, request_);
    answering_ = Answering();
    lastUs_ = nowUs;
}

bool TReplyAssembler::Complete() const
{
    const int size = ReplySize(current_.bytes);
    return size > 0 && current_.bytes.size() >= size;
}

bool TReplyAssembler::Answering() const
{
    // Its first bytes tell how long the reply under way may pause; a frame
    // held after its end waits as long as its last byte, which may begin
    // the reply.
    return Pending() && (Complete() || CanBeginReply(current_.bytes, currentRequest_));
}

void TReplyAssembler::Feed(const QByteArray &input, quint64 tag, const std::optional<TRequestKey> &request)
{
    QByteArray bytes = input;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (current_.bytes.isEmpty()) {
            current_.tag = tag;
            currentRequest_ = request;
        }
        // Byte by byte until the length is known, then up to its end (a
        // frame held after its end takes no more).
        int size = ReplySize(current_.bytes);
        if (size == 0 || current_.bytes.size() < size) {
            const qsizetype n = size > 0 ? qMin<qsizetype>(size - current_.bytes.size(), bytes.size() - at) : 1;
            current_.bytes.append(bytes.constData() + at, n);
            at += n;
            if (size == 0)
                size = ReplySize(current_.bytes);
            if (size == 0 || current_.bytes.size() < size)
                continue;
        }
        // Complete by its length. Whose CRC is right is a frame as it stands.
        if (HasRightCrc(current_.bytes)) {
            Finish();
            continue;
        }
        // With a wrong CRC it may be noise before the reply: the reply may
        // begin anywhere in it and run on past its end, into bytes that may
        // not have come yet. Where its address and function lie in the frame,
        // they tell (a corrupted reply whose CRC ends in the address stays
        // one). Its last byte cannot tell on its own: the bytes that have
        // come after it decide, as much of them as a reply can take.
        qsizetype from = FindReplyStart(current_.bytes, currentRequest_, 2);
        if (from == 0 && at < bytes.size()) {
            const QByteArray atHand = current_.bytes + bytes.mid(at, kLargestReply);
            from = FindReplyStart(atHand, currentRequest_, 2, current_.bytes.size());
        }
        if (from > 0) {
            bytes = current_.bytes.mid(from) + bytes.mid(at);
            at = 0;
            current_.bytes.truncate(from);
            Finish();
            continue;
        }
        // Its last byte may begin the reply, and nothing after it has come
        // yet: it waits for the bytes that tell.
        if (at == bytes.size() && CanBeginReply(current_.bytes.right(1), currentRequest_))
            return;
        Finish();
    }
}

void TReplyAssembler::End(int begun)
{
    // A frame complete by its length was searched with every byte at hand,
    // and none has come since: it ends whole.
    const qsizetype from = Complete() ? 0 : FindReplyStart(current_.bytes, currentRequest_, begun);
    if (from == 0) {
        Finish();
        return;
    }
    const QByteArray rest = current_.bytes.mid(from);
    const quint64 tag = current_.tag;
    const std::optional<TRequestKey> request = currentRequest_;
    current_.bytes.truncate(from);
    Finish();
    Feed(rest, tag, request);
    answering_ = Answering();
}

qint64 TReplyAssembler::Wait() const
{
    if (!Pending())
        return 0;
    return answering_ ? byteTimeoutUs_ : gapUs_;
}

qint64 TReplyAssembler::Quiet(qint64 nowUs)
{
    const qint64 quiet = nowUs - lastUs_;
    while (Pending()) {
        const qint64 wait = Wait();
        if (quiet < wait)
            return wait - quiet;
        // Ended. The reply may begin further on in it, up to its last byte;
        // one whose end has not come yet still has the rest of the byte
        // time-out.
        End(quiet < byteTimeoutUs_ ? 1 : 0);
    }
    return 0;
}

void TReplyAssembler::Finish()
{
    finished_.append(std::move(current_));
    current_ = TReceivedFrame{};
    answering_ = false;
}

QList<TReceivedFrame> TReplyAssembler::TakeFinished()
{
    QList<TReceivedFrame> out;
    out.swap(finished_);
    for (const TReceivedFrame &f : out)
        held_ -= f.bytes.size();
    return out;
}

QByteArray TReplyAssembler::TakeAll()
{
    QByteArray out;
    out.reserve(held_);
    for (const TReceivedFrame &f : finished_)
        out += f.bytes;
    out += current_.bytes;
    Clear();
    return out;
}

void TReplyAssembler::Clear()
{
    finished_.clear();
    current_ = TReceivedFrame{};
    answering_ = false;
    held_ = 0;
}

// ---- Does it answer the request? --------------------------------------------

QString TReplyCheck::Reason() const
{
    switch (verdict) {
    case TReplyVerdict::Good:
        return QString();
    case TReplyVerdict::Incomplete:
        return QStringLiteral("不完整");
    case TReplyVerdict::BadCrc:
        return QStringLiteral("CRC错误");
    case TReplyVerdict::WrongAddress:
        return QStringLiteral("地址不符");
    case TReplyVerdict::WrongFunction:
        return QStringLiteral("功能码不符");
    case TReplyVerdict::Exception:
        return QStringLiteral("异常响应 ") + ByteToHex(exceptionCode);
    }
    return QString();
}

TReplyCheck CheckReply(const QByteArray &received, const std::optional<TRequestKey> &request)
{
    TReplyCheck check;
    check.frame = ModbusPart(received);
    const QByteArray &f = check.frame;
    const int size = ReplySize(received);
    if (size == 0 || received.size() < size) {
        check.verdict = TReplyVerdict::Incomplete;
        return check;
    }
    // Complete: at least address, function, one more byte and the CRC.
    if (!HasRightCrc(received)) {
        check.verdict = TReplyVerdict::BadCrc;
        return check;
    }
    if (!request || (request->address != 0 && At(f, 0) != request->address)) {
        check.verdict = TReplyVerdict::WrongAddress;
        return check;
    }
    const uint8_t function = At(f, 1);
    if (function != request->function) {
        if (function == (request->function | 0x80)) {
            check.verdict = TReplyVerdict::Exception;
            check.exceptionCode = At(f, 2);
        } else {
            check.verdict = TReplyVerdict::WrongFunction;
        }
        return check;
    }
    // The value takes the first four data bytes.
    if (At(f, 2) < 4) {
        check.verdict = TReplyVerdict::Incomplete;
        return check;
    }
    check.reply = DecodeTransmitterReply(received);
    check.verdict = TReplyVerdict::Good;
    return check;
}

// ---- Texts ---------------------------------------------------------------------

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
