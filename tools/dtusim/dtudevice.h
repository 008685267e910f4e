#pragma once
// The simulated DTU's device model and protocol engine, without any I/O: it
// takes the bytes that arrived on one link and gives back what the device
// sends in answer. Every public member is thread-safe (one mutex), so the
// I/O thread and a test thread can use it at the same time.
//
// Protocol as the device takes it:
// - Requests are AA 55 | L | prefix | word | payload | sum. The parser
//   resyncs on AA 55; a header whose length cannot hold the prefix and the
//   word, whose frame would exceed kMaxFrameBytes, or whose checksum is wrong
//   is not a frame: its first byte counts as unframed and the search goes on
//   from the next byte. An incomplete frame waits for more bytes until the
//   link falls quiet (the caller then processes with flushPartial).
// - Unframed bytes are echoed in work mode 0 (transparent), or answered with
//   the transparent answer when one is set; in any other mode they are
//   dropped. Framed commands are served in every work mode.
// - Words (script words configurable, see DtuWords):
//     read parameters (C001): payload of 2-byte numbers; the reply carries
//       the reply word (C101), the prefix bytes, then per known number one
//       entry: 16-bit E, 16-bit number, value, where E = 2 + value length
//       (it counts the number and the value, not itself). Unknown numbers
//       are skipped; an odd last payload byte is ignored.
//     defaults (C002): both parameter sets back to their loaded values, ack.
//     reset (C003): work mode back to 0, ack.
//     state (C004): no payload -> state reply E0 04 + state byte;
//       one byte -> new state, ack; anything else -> refused.
//     version (C005): data reply (same word) with the version text.
//     E0 0E: data reply with the clock "yyyy-MM-dd HH:mm:ss".
//     E0 0D: 19 characters in that form set the clock, ack; else refused.
//     E0 23: signal reply E0 23 + signal byte.
//     E0 50: one byte selects the parameter channel, ack (0 = extension
//       set, any other = main set); else refused.
//     E0 22: mode byte + kModeSwitchGuard (14 bytes) sets the work mode, ack;
//       anything else refused.
//     00 60..00 65: device-side sockets (see below).
//     any other word: parameter write into the set of the current channel:
//       the word is the parameter number, the payload the value; ack.
// - Sockets: a table of up to kMaxSockets. Create (00 60, payload of 5 or 9
//   bytes) takes the lowest free number from 0. The other commands name a
//   socket by its number or, when no socket has that number, by its local
//   port. Data sent on a socket (00 62) is kept (the last kMaxSocketData
//   bytes) and returned by receive (00 63) in a socket-data reply
//   AA 55 | L | A2 | number | data | sum, then forgotten: a loopback echo.
//   A command for an unknown socket is refused.
// - No reply carries the prefix except the read-parameters reply.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <vector>

enum class ParamSet { Main, Ex };

// Command words that the user script names, and the frame prefix that its
// "PrevCmd();" gives (none with our script).
struct DtuWords
{
    quint16 getParam = 0xC001;
    quint16 setDefault = 0xC002;
    quint16 reset = 0xC003;
    quint16 getStatus = 0xC004;
    quint16 getVersion = 0xC005;
    quint16 replyConfig = 0xC101;
    QByteArray prefix;
};

// Reads command words from text: lines "CMD_GETPARAM=C001" or the entries of
// a script's word table (CMD_GETPARAM: "C001"), and "PREFIX=0102". Names it
// does not know are ignored. False with a message when nothing was found or
// a PREFIX value is not hex.
bool ParseWordsText(const QString &text, DtuWords *words, QString *error);

// Fault modes for tests. Each applies to framed replies unless it says so.
struct DtuFaults
{
    bool silent = false;         // answer nothing at all (requests are still recorded, not acted on)
    int refuseModeSwitches = 0;  // refuse (00 F1) the first k mode switches; -1: all
    int refuseWrites = 0;        // refuse the first k parameter writes; -1: all
    bool corruptChecksum = false;
    QByteArray strayBytes;       // sent right before every framed reply
    int pieceSize = 0;           // > 0: a reply goes out in pieces of this many bytes
    int pieceGapMs = 0;          // pause between two pieces
    int replyDelayMs = 0;        // pause before a reply's first byte
    bool flood = false;          // keep sending filler bytes on every link (done by the I/O side)
};

struct DtuSocket
{
    int number = 0;
    int protocol = 0;
    quint16 localPort = 0;
    quint16 remotePort = 0;
    QByteArray address;
    bool connected = false;
    QByteArray pending; // data sent on it, not yet received back
};

class DtuDevice
{
public:
    static constexpr int kMaxFrameBytes = 4096;    // longest request taken as a frame
    static constexpr int kMaxRequestsKept = 2000; // request log keeps the newest
    static constexpr int kMaxTransparentKept = 65536;
    static constexpr int kMaxSockets = 8;
    static constexpr int kMaxSocketData = 16384;

    DtuDevice();

    // One piece of output: framed replies get the reply faults applied by
    // the I/O side (delay, pieces); unframed output is the transparent echo.
    struct Output
    {
        QByteArray bytes;
        bool framed = false;
    };
    // Takes every complete frame and every unframed byte from the front of
    // input and leaves at most one incomplete frame (under kMaxFrameBytes).
    // With flushPartial the line has fallen quiet: an incomplete frame is
    // given up and its bytes count as unframed.
    QList<Output> Process(QByteArray &input, bool flushPartial);

    // ---- configuration ----
    void SetWords(const DtuWords &words);
    DtuWords Words() const;
    void SetFaults(const DtuFaults &faults); // also restarts the refuse counts
    DtuFaults Faults() const;
    // Unframed bytes in work mode 0 are answered with these bytes instead of
    // an echo; empty restores the echo.
    void SetTransparentAnswer(const QByteArray &answer);

    // ---- parameters ----
    // Loads "CMDID=HEX" lines (hex number of up to 4 digits, value as hex
    // digits, blanks ignored, empty allowed); "[ex]" starts the extension
    // set, "[main]" the main set; blank lines and lines starting with # or ;
    // are skipped. The values become the current and the default values.
    bool LoadParamsText(const QString &text, QString *error);
    bool LoadParamsFile(const QString &path, QString *error);
    void SetParam(ParamSet set, quint16 id, const QByteArray &value); // current value only
    void SetDefaultParam(ParamSet set, quint16 id, const QByteArray &value); // default and current
    QByteArray Param(ParamSet set, quint16 id) const; // empty when unknown
    bool HasParam(ParamSet set, quint16 id) const;
    QMap<quint16, QByteArray> Params(ParamSet set) const;

    // ---- device state ----
    int State() const;
    void SetState(int state);
    int Signal() const;
    void SetSignal(int signal);
    QByteArray VersionText() const;
    void SetVersionText(const QByteArray &text);
    QString ClockText() const;
    void SetClock(const QDateTime &time);
    int WorkMode() const;
    void SetWorkMode(int mode);
    int Channel() const;
    void SetChannel(int channel);
    int ResetCount() const;
    int DefaultsCount() const;
    std::vector<DtuSocket> Sockets() const;

    // ---- what arrived ----
    QList<QByteArray> Requests() const; // every well-formed frame, oldest first
    QByteArray LastRequest() const;
    int RequestCount() const;           // all since the last clear, also the dropped oldest
    void ClearRequests();
    int BadFrameCount() const;          // headers with a good length but a wrong checksum
    QByteArray TransparentReceived() const; // unframed bytes, the newest kMaxTransparentKept
    void ClearTransparentReceived();

private:
    QList<Output> HandleFrame(const QByteArray &frame);
    QByteArray Ack() const;
    QByteArray Nak() const;
    QByteArray Frame(quint16 word, const QByteArray &payload) const;
    QByteArray ApplyReplyFaults(QByteArray reply) const;
    ParamSet CurrentSet() const;
    QDateTime ClockNow() const;
    int FindSocket(int number) const; // index or -1
    QByteArray Socket(quint16 word, const QByteArray &payload);
    QByteArray ReadParams(const QByteArray &payload) const;
    void TakeUnframed(const QByteArray &bytes, QList<Output> *out);

    mutable QMutex mutex_;
    DtuWords words_;
    DtuFaults faults_;
    int refuseModeLeft_ = 0;
    int refuseWritesLeft_ = 0;
    QByteArray transparentAnswer_;
    QMap<quint16, QByteArray> params_[2];
    QMap<quint16, QByteArray> defaults_[2];
    int state_ = 5;
    int signal_ = 23;
    QByteArray version_ = "CORV-DTU V2.1 SIM";
    qint64 clockOffsetMs_ = 0;
    int workMode_ = 0;
    int channel_ = 1;
    int resets_ = 0;
    int defaultsRestored_ = 0;
    std::vector<DtuSocket> sockets_;
    QList<QByteArray> requests_;
    int requestCount_ = 0;
    int badFrames_ = 0;
    QByteArray transparent_;
};
