#pragma once
// The transmitter's replies as pure functions over byte strings: where one
// reply ends on the line (its length, or a quiet line), whether it answers the
// request (CRC, address, function), the decoding of its fields and the texts
// made of it. No widget and no port here, so the same code runs on any bytes.
#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

// Each byte as two uppercase hex digits followed by one blank ("01 03 ").
QString StrToHexSpaced(const QByteArray &data);

// The fields of a transmitter's reply.
struct TTransmitterReply
{
    static constexpr int kWrapperSize = 11;     // dropped when the reply begins AA 55
    static constexpr int kMinimumSize = 7;      // address .. last value byte
    static constexpr int kExtendedSize = 15;    // five registers

    QByteArray frame;        // the Modbus part, wrapper dropped
    bool decodable = false;  // frame holds the address and the value
    uint8_t address = 0;
    float value = 0;
    bool extended = false;   // exactly 15 bytes: the fields below are set
    uint16_t battery = 0;    // hundredths of a volt
    uint16_t csq = 0;
    uint8_t flags = 0;       // bit 0 pressure alarm, bit 1 battery low
};
// Reads the fields of received bytes as they stand (wrapper dropped), without
// checking them: the address at offset 0, the value at 3 to 6, and for a
// frame of exactly 15 bytes battery, CSQ and flags.
TTransmitterReply DecodeTransmitterReply(const QByteArray &received);

// ---- One reply on the line --------------------------------------------------

// The Modbus inter-frame gap: 3.5 characters of bitsPerChar bits (start, data,
// parity and stop bits) at the baud rate, and at least 2 ms. In microseconds.
qint64 InterFrameGapUs(qint32 baudRate, int bitsPerChar);

// How long a reply that has begun as the answer to the request may pause
// before it counts as ended short. A USB serial adapter hands bytes over in
// pieces when its latency timer runs out (16 ms by default, at most 255 ms),
// and a busy machine delays them further, so the pause has to be far longer
// than the inter-frame gap; PC Modbus masters wait some hundred milliseconds
// (libmodbus 500 ms). It is never shorter than the window's 200 ms poll.
inline constexpr qint64 kReplyByteTimeoutUs = 500000;

// What the reply must answer: the request's address (00, the broadcast,
// accepts a reply from any address) and function.
struct TRequestKey
{
    uint8_t address = 0;
    uint8_t function = 0x03;
};

// The number of bytes of the whole reply that begins with these bytes (an
// AA 55 wrapper included), or 0 while too few bytes have come to know it. A
// Modbus reply is address, function, byte count, data and CRC: 5 + byte count
// bytes; an exception reply (function with bit 7 set) is 5 bytes.
int ReplySize(const QByteArray &begin);
inline constexpr int kLargestReply = TTransmitterReply::kWrapperSize + 5 + 255;

// Whether bytes that begin a reply (an AA 55 wrapper included) can be the
// beginning of the reply to the request: the request's address (any for a
// broadcast), then its function or, for an exception, the function with
// bit 7 set. A byte that has not come yet matches; without a request nothing
// does.
bool CanBeginReply(const QByteArray &begin, const std::optional<TRequestKey> &request);

// Whether a frame that is complete by its length (ReplySize; an AA 55
// wrapper included) ends in the right CRC of its Modbus part.
bool HasRightCrc(const QByteArray &frame);

// Where the reply to the request begins further on in bytes that, from
// their first byte, are not that reply: the first position after the first
// byte (and before `end`, when it is not negative) where its address and
// function (or exception function) begin, an AA 55 wrapper before them
// included (CanBeginReply), and either a frame follows that is complete by
// its byte count and ends in the right CRC, or too few bytes have come to
// tell, at least `begun` of them (0: more bytes will not come, only a whole
// reply counts). The frame that follows may run past `end`: up to the last
// of the bytes. 0 when there is none, and always without a request.
qsizetype FindReplyStart(const QByteArray &bytes, const std::optional<TRequestKey> &request, int begun,
                         qsizetype end = -1);

// The bytes of one reply, as they came.
struct TReceivedFrame
{
    QByteArray bytes;  // wrapper included
    quint64 tag = 0;   // the assembler's tag when its first byte came
};

// Cuts the bytes taken from the line into replies. A reply ends when it is
// complete (ReplySize), whatever the pauses between its bytes, or when the
// line has been quiet long enough since its last bytes: for bytes that can
// begin the reply to the request (CanBeginReply), the byte time-out; for any
// other bytes, the inter-frame gap. The caller says when it took bytes and
// when it looked at the line and found nothing; times are microseconds of one
// monotonic clock. A quiet line can only be told by a look that found
// nothing: bytes taken late (the caller was busy) never count as a pause.
//
// Bytes that turn out not to be the reply (complete by their length with a
// wrong CRC, or ended by the quiet line) are searched for the reply further
// on (FindReplyStart): a stray byte before the reply, or a glitch of the line
// turning around, then ends as a frame of its own and the reply is collected
// from its first byte. A frame complete by its length is searched together
// with the bytes that have come after it, since the reply that begins in it
// runs on into them; when nothing has come after it yet and its last byte
// may begin the reply, it waits for the next bytes as that byte would (the
// byte time-out), and ends whole if none come. A frame whose CRC is right
// is never searched. A new request (SetTag) ends whatever is under way:
// bytes that came before it answer the earlier request, or none.
class TReplyAssembler
{
public:
    explicit TReplyAssembler(qint64 gapUs = 2000, qint64 byteTimeoutUs = kReplyByteTimeoutUs)
        : gapUs_(gapUs), byteTimeoutUs_(byteTimeoutUs)
    {
    }

    void SetGap(qint64 gapUs) { gapUs_ = gapUs; }
    qint64 Gap() const { return gapUs_; }
    qint64 ByteTimeout() const { return byteTimeoutUs_; }
    // A new request: the reply under way ends (as far as it came), and
    // replies that begin from now on carry this tag and are taken as answers
    // to this request (none: no request is waiting for a reply).
    void SetTag(quint64 tag, const std::optional<TRequestKey> &request = std::nullopt);

    // Bytes taken from the line at nowUs.
    void Take(const QByteArray &bytes, qint64 nowUs);
    // A look at nowUs found no new bytes: the reply under way ends if the
    // line has been quiet for its wait (Wait()). Returns how many
    // microseconds of quiet are still missing (0 when nothing is under way or
    // it has ended).
    qint64 Quiet(qint64 nowUs);
    // The quiet time that ends the reply under way: the byte time-out while
    // it can be the reply to its request, else the gap (0 when nothing is
    // under way).
    qint64 Wait() const;

    bool Pending() const { return !current_.bytes.isEmpty(); }
    // Bytes held: the ended replies not yet handed out and the one under way.
    qsizetype Held() const { return held_; }
    // Hands out the ended replies, oldest first.
    QList<TReceivedFrame> TakeFinished();
    // Hands out every byte held, ended or not, in the order it came.
    QByteArray TakeAll();
    void Clear();

private:
    // Bytes that follow the reply under way; a reply that begins with them
    // carries this tag and answers this request.
    void Feed(const QByteArray &input, quint64 tag, const std::optional<TRequestKey> &request);
    // The reply under way ends; when the reply to its request begins further
    // on in it (FindReplyStart with begun), only the bytes before that end,
    // and the rest is taken anew. One complete by its length ends whole.
    void End(int begun);
    void Finish();
    // The reply under way is complete by its length: it has a wrong CRC and
    // waits for the bytes after it (see Feed).
    bool Complete() const;
    // The reply under way waits for the byte time-out rather than the gap.
    bool Answering() const;

    qint64 gapUs_;
    qint64 byteTimeoutUs_;
    quint64 tag_ = 0;
    std::optional<TRequestKey> request_;
    TReceivedFrame current_;
    std::optional<TRequestKey> currentRequest_; // the request when its first byte came
    bool answering_ = false;                    // Answering(), as of the last bytes
    qint64 lastUs_ = 0;
    QList<TReceivedFrame> finished_;
    qsizetype held_ = 0;
};

// ---- Does it answer the request? --------------------------------------------

enum class TReplyVerdict {
    Good,          // decoded
    Incomplete,    // "不完整": shorter than its length, or too short for the value
    BadCrc,        // "CRC错误"
    WrongAddress,  // "地址不符" (also when no request was sent)
    WrongFunction, // "功能码不符"
    Exception      // "异常响应 02": the request's function with bit 7 set
};

struct TReplyCheck
{
    TReplyVerdict verdict = TReplyVerdict::Incomplete;
    QByteArray frame;          // the Modbus part, as the log shows it
    uint8_t exceptionCode = 0; // for Exception
    TTransmitterReply reply;   // decoded when Good

    bool Good() const { return verdict == TReplyVerdict::Good; }
    // The short reason of a reply that is not decoded; empty when Good.
    QString Reason() const;
};

// Checks one received reply (wrapper included) against the request it
// answers, in this order: complete, CRC, address, function (an exception
// reply gives its code), the value present. Decodes it when all hold.
TReplyCheck CheckReply(const QByteArray &received, const std::optional<TRequestKey> &request);

// ---- Texts ---------------------------------------------------------------------

// "%5.2f" with the locale's decimal separator; NAN, INF and -INF for the
// values that are not finite, right-aligned in five characters as well.
QString FormatFixed2(double value, const QLocale &locale = QLocale::system());
QString ReceiveLogLine(const QString &dateTime, const QByteArray &frame);
// The value line of the data memo; only for a decodable reply.
QString ValueLine(const QString &dateTime, const TTransmitterReply &reply,
                  const QLocale &locale = QLocale::system());
