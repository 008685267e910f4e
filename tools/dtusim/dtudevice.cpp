/*
 * Simulates a DTU device at the byte level: Process scans an input buffer for checksummed frames
 * (AA 55 header, 16-bit length, body, 16-bit sum), hands each valid frame to HandleFrame and
 * treats every other byte as unframed data, returning the replies in input order. HandleFrame
 * dispatches on the command word that follows the configurable prefix to parameter reads and
 * writes, state, clock, work mode and an emulated socket table. All device state sits behind
 * mutex_, so the setters and inspection getters below may run on a different thread from the one
 * feeding Process. Faults set through SetFaults can silence the device, refuse mode switches or
 * writes, corrupt reply checksums or prepend stray bytes.
 */
#include "tools/dtusim/dtudevice.h"
#include "tools/dtusim/replyframes.h"
#include "link/frame.h"
#include "common/hextext.h"
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

const char kClockFormat[] = "yyyy-MM-dd HH:mm:ss";

// The cast to quint8 keeps bytes of 0x80 and above from sign-extending when they are shifted or
// compared.
quint8 ByteAt(const QByteArray &bytes, qsizetype i)
{
    return static_cast<quint8>(bytes[i]);
}

// Big-endian: bytes 12 34 give 0x1234. The caller must ensure that both i and i + 1 are in range.
quint16 WordAt(const QByteArray &bytes, qsizetype i)
{
    return static_cast<quint16>(ByteAt(bytes, i) << 8 | ByteAt(bytes, i + 1));
}

// Accepts digits and A-F in either case; an empty string counts as hex, so callers check the
// length separately.
bool IsHexText(const QString &text)
{
    for (QChar c : text)
        if (!c.isDigit() && !(c.toUpper() >= QChar('A') && c.toUpper() <= QChar('F')))
            return false;
    return true;
}

// The socket-data reply: its command is the single byte A2.
QByteArray SockDataFrame(const QByteArray &payload)
{
    // The length word counts the command, the payload and the checksum, so a 4-byte payload gives
    // length 7 and an 11-byte frame. The sum covers the length word, the command and the payload,
    // which matches the check in Process.
    QByteArray frame;
    frame.append(char(0xAA));
    frame.append(char(0x55));
    frame.append(WordToBytes(static_cast<uint32_t>(payload.size() + 3)));
    frame.append(kSockDataCommand);
    frame.append(payload);
    frame.append(WordToBytes(FrameSum(frame, 2, int(frame.size() - 2))));
    return frame;
}

// Counts one use of a "refuse the first k / all (-1)" fault; true to refuse.
bool TakeRefusal(int *left)
{
    // Example: starting from 2, calls return true, true, then false for good.
    if (*left < 0)
        return true;
    if (*left == 0)
        return false;
    --*left;
    return true;
}

} // namespace

// Scans for NAME = XXXX pairs, where the four hex digits may follow a quote, and for a PREFIX=
// line. Unknown CMD_ names are ignored and do not count as found, and a later match overrides an
// earlier one.
bool ParseWordsText(const QString &text, DtuWords *words, QString *error)
{
    static const QRegularExpression wordRe(
        QStringLiteral("\\b(CMD_[A-Z_]+)\\s*[:=]\\s*\"?([0-9A-Fa-f]{4})\\b"));
    static const QRegularExpression prefixRe(QStringLiteral("^\\s*PREFIX\\s*=\\s*(\\S*)\\s*$"),
                                             QRegularExpression::MultilineOption);
    // Works on a copy, so any failure leaves *words unchanged.
    DtuWords result = *words;
    int found = 0;
    for (auto it = wordRe.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const quint16 word = CommandWordFromText(m.captured(2));
        const QString name = m.captured(1);
        quint16 *slot = name == QLatin1String("CMD_GETPARAM")      ? &result.getParam
                        : name == QLatin1String("CMD_SETDEFAULT")  ? &result.setDefault
                        : name == QLatin1String("CMD_RESET")       ? &result.reset
                        : name == QLatin1String("CMD_GETSTATUS")   ? &result.getStatus
                        : name == QLatin1String("CMD_GETDTUVER")   ? &result.getVersion
                        : name == QLatin1String("CMD_REPLYCONFIG") ? &result.replyConfig
                                                                   : nullptr;
        if (slot) {
            *slot = word;
            ++found;
        }
    }
    // An empty PREFIX= value passes the hex and even-length checks, clears the prefix and still
    // counts as found.
    const auto prefix = prefixRe.match(text);
    if (prefix.hasMatch()) {
        const QString hex = prefix.captured(1);
        if (!IsHexText(hex) || hex.size() % 2 != 0) {
            if (error)
                *error = QStringLiteral("PREFIX is not an even number of hex digits: ") + hex;
            return false;
        }
        result.prefix = HexTextToBytes(hex);
        ++found;
    }
    if (found == 0) {
        if (error)
            *error = QStringLiteral("no command words found");
        return false;
    }
    *words = result;
    return true;
}

DtuDevice::DtuDevice() = default;

// Consumes complete frames and unframed bytes from the front of input and leaves an incomplete
// trailing frame there for the next call. With flushPartial true, such a tail is instead released
// as unframed bytes.
QList<DtuDevice::Output> DtuDevice::Process(QByteArray &input, bool flushPartial)
{
    QMutexLocker lock(&mutex_);
    QList<Output> out;
    const int prefixSize = int(words_.prefix.size());
    const qsizetype size = input.size();
    qsizetype pos = 0;           // first byte not yet taken
    // A skipped or rejected header never moves this mark, so its bytes stay part of the
    // surrounding unframed run.
    qsizetype unframedFrom = 0;  // start of the unframed run that ends at pos
    auto emitUnframed = [&] {
        if (pos > unframedFrom)
            TakeUnframed(input.mid(unframedFrom, pos - unframedFrom), &out);
    };
    while (pos < size) {
        const qsizetype start = input.indexOf("\xAA\x55", pos);
        if (start < 0) {
            // A last AA may begin a header that is still on its way.
            pos = (!flushPartial && ByteAt(input, size - 1) == 0xAA) ? size - 1 : size;
            break;
        }
        pos = start;
        const qsizetype have = size - pos;
        // The length field counts the bytes after itself, so a whole frame is length + 4 and its
        // checksum starts at pos + length + 2.
        const int length = have >= 4 ? WordAt(input, pos + 2) : 0;
        const bool headerOnly = have < 4;
        // The minimum length is the prefix plus a 2-byte command word and a 2-byte checksum. A
        // smaller length, or a frame larger than kMaxFrameBytes, means this AA is ordinary data.
        if (!headerOnly && (length < prefixSize + 4 || length + 4 > kMaxFrameBytes)) {
            ++pos; // not a frame: its AA is an unframed byte
            continue;
        }
        // When not flushing, stopping here keeps the partial frame in input, because only bytes
        // before pos are removed.
        if (headerOnly || have < length + 4) {
            if (!flushPartial)
                break;
            ++pos;
            continue;
        }
        // On a bad sum only one byte is skipped, so a genuine header inside the rejected span can
        // still be found.
        if (FrameSum(input, int(pos + 2), length) != WordAt(input, pos + length + 2)) {
            ++badFrames_;
            ++pos;
            continue;
        }
        // Unframed bytes ahead of the frame are emitted first so that the outputs keep the order
        // of the input.
        emitUnframed();
        out += HandleFrame(input.mid(pos, length + 4));
        pos += length + 4;
        unframedFrom = pos;
    }
    emitUnframed();
    input.remove(0, pos);
    return out;
}

// Keeps only the newest kMaxTransparentKept bytes for inspection. A reply is produced only in work
// mode 0 and when not silent; it echoes the bytes unless a fixed answer is set, and it is flagged
// false, unlike frame replies.
void DtuDevice::TakeUnframed(const QByteArray &bytes, QList<Output> *out)
{
    transparent_.append(bytes);
    if (transparent_.size() > kMaxTransparentKept)
        transparent_.remove(0, transparent_.size() - kMaxTransparentKept);
    if (faults_.silent || workMode_ != 0)
        return;
    out->append({transparentAnswer_.isEmpty() ? bytes : transparentAnswer_, false});
}

// Every frame is recorded and counted even when silent. Example with a 2-byte prefix and length
// 10: the word sits at offset 6, the payload is the 4 bytes at 8, and the checksum is at 12.
QList<DtuDevice::Output> DtuDevice::HandleFrame(const QByteArray &frame)
{
    requests_.append(frame);
    if (requests_.size() > kMaxRequestsKept)
        requests_.removeFirst();
    ++requestCount_;
    if (faults_.silent)
        return {};

    const int prefixSize = int(words_.prefix.size());
    const int length = WordAt(frame, 2);
    const quint16 word = WordAt(frame, 4 + prefixSize);
    const QByteArray payload = frame.mid(6 + prefixSize, length - 4 - prefixSize);
    QByteArray reply;

    // The configurable words are tested first, so if one equals a fixed FrameWord the configured
    // meaning wins. Any word that matches nothing falls through to a parameter write.
    if (word == words_.getParam) {
        reply = ReadParams(payload);
    } else if (word == words_.setDefault) {
        // Restores both parameter sets, whatever channel is selected.
        params_[0] = defaults_[0];
        params_[1] = defaults_[1];
        ++defaultsRestored_;
        reply = Ack();
    } else if (word == words_.reset) {
        // Going back to mode 0 makes unframed bytes get replies again.
        workMode_ = 0;
        ++resets_;
        reply = Ack();
    } else if (word == words_.getStatus) {
        // An empty payload reads the state, a single byte sets it, and anything longer is refused.
        if (payload.isEmpty()) {
            reply = Frame(FrameWord::kState, QByteArray(1, char(state_)));
        } else if (payload.size() == 1) {
            state_ = ByteAt(payload, 0);
            reply = Ack();
        } else {
            reply = Nak();
        }
    } else if (word == words_.getVersion) {
        reply = Frame(word, version_);
    } else if (word == FrameWord::kGetClock) {
        reply = Frame(word, ClockNow().toString(QLatin1String(kClockFormat)).toLatin1());
    } else if (word == FrameWord::kSetClock) {
        const QDateTime time = QDateTime::fromString(QString::fromLatin1(payload), QLatin1String(kClockFormat));
        // Only the offset from host time is kept, so the simulated clock keeps running after it is
        // set.
        if (payload.size() == 19 && time.isValid()) {
            clockOffsetMs_ = QDateTime::currentDateTime().msecsTo(time);
            reply = Ack();
        } else {
            reply = Nak();
        }
    } else if (word == FrameWord::kSignal) {
        reply = Frame(FrameWord::kSignal, QByteArray(1, char(signal_)));
    } else if (word == FrameWord::kSelectChannel) {
        if (payload.size() == 1) {
            channel_ = ByteAt(payload, 0);
            reply = Ack();
        } else {
            reply = Nak();
        }
    } else if (word == FrameWord::kWorkMode) {
        // Accepts only the mode byte followed by exactly the guard text. TakeRefusal runs first,
        // so a pending refusal is used up even by an unguarded request.
        const bool guarded = payload.size() == 14 && payload.mid(1) == QByteArray(kModeSwitchGuard);
        if (TakeRefusal(&refuseModeLeft_) || !guarded) {
            reply = Nak();
        } else {
            workMode_ = ByteAt(payload, 0);
            reply = Ack();
        }
    } else if (word >= FrameWord::kSockCreate && word <= FrameWord::kSockClose) {
        reply = Socket(word, payload);
    } else if (TakeRefusal(&refuseWritesLeft_)) {
        reply = Nak();
    } else {
        // Stores the write into whichever set the current channel selects, replacing any earlier
        // value for that word.
        params_[CurrentSet() == ParamSet::Ex ? 1 : 0][word] = payload;
        reply = Ack();
    }
    // Frame replies are flagged true and pass through the reply faults.
    return {{ApplyReplyFaults(reply), true}};
}

// The payload is a list of 16-bit ids; unknown ids and a trailing odd byte are skipped. Each entry
// is a size word of value + 2, the id and the value, so id 0102 with 3 bytes becomes 00 05 01 02
// followed by the value.
QByteArray DtuDevice::ReadParams(const QByteArray &payload) const
{
    const auto &set = params_[CurrentSet() == ParamSet::Ex ? 1 : 0];
    QByteArray body = words_.prefix;
    for (qsizetype i = 0; i + 1 < payload.size(); i += 2) {
        const quint16 id = WordAt(payload, i);
        const auto it = set.constFind(id);
        if (it == set.constEnd())
            continue;
        const QByteArray &value = *it;
        // The whole reply must stay within the 16-bit length field.
        if (body.size() + value.size() + 4 + 4 > 0xFFFF)
            break;
        body.append(WordToBytes(static_cast<uint32_t>(value.size() + 2)));
        body.append(WordToBytes(id));
        body.append(value);
    }
    return Frame(words_.replyConfig, body);
}

// Looks for a matching socket number first and only then for a matching local port; the first
// match wins.
int DtuDevice::FindSocket(int number) const
{
    for (size_t i = 0; i < sockets_.size(); ++i)
        if (sockets_[i].number == number)
            return int(i);
    for (size_t i = 0; i < sockets_.size(); ++i)
        if (sockets_[i].localPort == number)
            return int(i);
    return -1;
}

QByteArray DtuDevice::Socket(quint16 word, const QByteArray &payload)
{
    if (word == FrameWord::kSockCreate) {
        // The payload is protocol, local port and remote port, optionally followed by a 4-byte
        // address, which makes 5 or 9 bytes.
        if ((payload.size() != 5 && payload.size() != 9) || int(sockets_.size()) >= kMaxSockets)
            return Nak();
        DtuSocket s;
        auto taken = [this](int n) {
            for (const DtuSocket &o : sockets_)
                if (o.number == n)
                    return true;
            return false;
        };
        // Takes the lowest free number at or above the default in DtuSocket.
        while (taken(s.number))
            ++s.number;
        s.protocol = ByteAt(payload, 0);
        s.localPort = WordAt(payload, 1);
        s.remotePort = WordAt(payload, 3);
        s.address = payload.mid(5);
        sockets_.push_back(s);
        return Ack();
    }
    // All other socket commands begin with a 2-byte socket number or local port.
    if (payload.size() < 2)
        return Nak();
    const int number = WordAt(payload, 0);
    const int index = FindSocket(number);
    if (index < 0)
        return Nak();
    DtuSocket &s = sockets_[size_t(index)];
    switch (word) {
    case FrameWord::kSockConnect:
        s.connected = true;
        return Ack();
    case FrameWord::kSockSend:
        // Keeps only the newest kMaxSocketData bytes.
        s.pending.append(payload.mid(2));
        if (s.pending.size() > kMaxSocketData)
            s.pending.remove(0, s.pending.size() - kMaxSocketData);
        return Ack();
    case FrameWord::kSockReceive: {
        // Echoes the number exactly as requested, even when the socket was found by its local
        // port, and drains the pending data.
        const QByteArray reply = SockDataFrame(WordToBytes(static_cast<uint32_t>(number)) + s.pending);
        s.pending.clear();
        return reply;
    }
    case FrameWord::kSockDisconnect:
        s.connected = false;
        return Ack();
    // Any socket word that reaches this point closes the socket and erases it from the table.
    default: // SockClose
        sockets_.erase(sockets_.begin() + index);
        return Ack();
    }
}

QByteArray DtuDevice::Ack() const
{
    return ReplyFrames::kAck;
}

QByteArray DtuDevice::Nak() const
{
    return ReplyFrames::kNak;
}

QByteArray DtuDevice::Frame(quint16 word, const QByteArray &payload) const
{
    return BuildFrameBytes(QByteArray(), word, payload);
}

// Flipping the low bit of the last byte breaks the checksum. Stray bytes are prepended to every
// reply, empty replies included.
QByteArray DtuDevice::ApplyReplyFaults(QByteArray reply) const
{
    if (faults_.corruptChecksum && !reply.isEmpty())
        reply[reply.size() - 1] = static_cast<char>(reply.back() ^ 0x01);
    return faults_.strayBytes + reply;
}

// Channel 0 selects the Ex set, and every other channel selects Main.
ParamSet DtuDevice::CurrentSet() const
{
    return channel_ == 0 ? ParamSet::Ex : ParamSet::Main;
}

QDateTime DtuDevice::ClockNow() const
{
    return QDateTime::currentDateTime().addMSecs(clockOffsetMs_);
}

// ---- configuration ----------------------------------------------------------

void DtuDevice::SetWords(const DtuWords &words)
{
    QMutexLocker lock(&mutex_);
    words_ = words;
}

DtuWords DtuDevice::Words() const
{
    QMutexLocker lock(&mutex_);
    return words_;
}

// Re-arms both refusal counters from the new fault settings.
void DtuDevice::SetFaults(const DtuFaults &faults)
{
    QMutexLocker lock(&mutex_);
    faults_ = faults;
    refuseModeLeft_ = faults.refuseModeSwitches;
    refuseWritesLeft_ = faults.refuseWrites;
}

DtuFaults DtuDevice::Faults() const
{
    QMutexLocker lock(&mutex_);
    return faults_;
}

void DtuDevice::SetTransparentAnswer(const QByteArray &answer)
{
    QMutexLocker lock(&mutex_);
    transparentAnswer_ = answer;
}

// ---- parameters ---------------------------------------------------------------

bool DtuDevice::LoadParamsText(const QString &text, QString *error)
{
    // Parses the sections [main] and [ex] (main first) and ID=HEX lines, skipping # and ;
    // comments. Both the live values and the defaults are replaced only when the whole text
    // parses, so an error leaves the device unchanged.
    QMap<quint16, QByteArray> loaded[2];
    int set = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.compare(QLatin1String("[ex]"), Qt::CaseInsensitive) == 0) {
            set = 1;
            continue;
        }
        if (line.compare(QLatin1String("[main]"), Qt::CaseInsensitive) == 0) {
            set = 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString id = eq < 0 ? QString() : line.left(eq).trimmed();
        QString value = eq < 0 ? QString() : line.mid(eq + 1);
        // Spaces and tabs may separate bytes: "0102 = 0A 0B" stores two bytes under 0x0102. An
        // empty value stores an empty entry.
        value.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
        // The id may have up to four hex digits; a line without = fails here because its id is
        // empty.
        if (id.isEmpty() || id.size() > 4 || !IsHexText(id) || !IsHexText(value) || value.size() % 2 != 0) {
            if (error)
                *error = QStringLiteral("line %1: expected CMDID=HEX, got: %2").arg(i + 1).arg(line);
            return false;
        }
        // A repeated id in the same section keeps its last value.
        loaded[set][quint16(HexToInt(id))] = HexTextToBytes(value);
    }
    QMutexLocker lock(&mutex_);
    for (int k = 0; k < 2; ++k)
        defaults_[k] = params_[k] = loaded[k];
    return true;
}

bool DtuDevice::LoadParamsFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // The file is decoded as Latin-1 before parsing.
    return LoadParamsText(QString::fromLatin1(file.readAll()), error);
}

void DtuDevice::SetParam(ParamSet set, quint16 id, const QByteArray &value)
{
    QMutexLocker lock(&mutex_);
    params_[set == ParamSet::Ex ? 1 : 0][id] = value;
}

// Setting the default as well lets the value survive a later setDefault command.
void DtuDevice::SetDefaultParam(ParamSet set, quint16 id, const QByteArray &value)
{
    QMutexLocker lock(&mutex_);
    params_[set == ParamSet::Ex ? 1 : 0][id] = value;
    defaults_[set == ParamSet::Ex ? 1 : 0][id] = value;
}

QByteArray DtuDevice::Param(ParamSet set, quint16 id) const
{
    QMutexLocker lock(&mutex_);
    return params_[set == ParamSet::Ex ? 1 : 0].value(id);
}

bool DtuDevice::HasParam(ParamSet set, quint16 id) const
{
    QMutexLocker lock(&mutex_);
    return params_[set == ParamSet::Ex ? 1 : 0].contains(id);
}

QMap<quint16, QByteArray> DtuDevice::Params(ParamSet set) const
{
    QMutexLocker lock(&mutex_);
    return params_[set == ParamSet::Ex ? 1 : 0];
}

// ---- device state ---------------------------------------------------------------

int DtuDevice::State() const
{
    QMutexLocker lock(&mutex_);
    return state_;
}

void DtuDevice::SetState(int state)
{
    QMutexLocker lock(&mutex_);
    // Only the low byte is kept, so 0x1FF becomes 0xFF.
    state_ = state & 0xFF;
}

int DtuDevice::Signal() const
{
    QMutexLocker lock(&mutex_);
    return signal_;
}

void DtuDevice::SetSignal(int signal)
{
    QMutexLocker lock(&mutex_);
    signal_ = signal & 0xFF;
}

QByteArray DtuDevice::VersionText() const
{
    QMutexLocker lock(&mutex_);
    return version_;
}

void DtuDevice::SetVersionText(const QByteArray &text)
{
    QMutexLocker lock(&mutex_);
    version_ = text;
}

QString DtuDevice::ClockText() const
{
    QMutexLocker lock(&mutex_);
    return ClockNow().toString(QLatin1String(kClockFormat));
}

void DtuDevice::SetClock(const QDateTime &time)
{
    QMutexLocker lock(&mutex_);
    // As in the clock command, only the offset from host time is stored.
    clockOffsetMs_ = QDateTime::currentDateTime().msecsTo(time);
}

int DtuDevice::WorkMode() const
{
    QMutexLocker lock(&mutex_);
    return workMode_;
}

void DtuDevice::SetWorkMode(int mode)
{
    QMutexLocker lock(&mutex_);
    workMode_ = mode & 0xFF;
}

int DtuDevice::Channel() const
{
    QMutexLocker lock(&mutex_);
    return channel_;
}

void DtuDevice::SetChannel(int channel)
{
    QMutexLocker lock(&mutex_);
    channel_ = channel & 0xFF;
}

int DtuDevice::ResetCount() const
{
    QMutexLocker lock(&mutex_);
    return resets_;
}

int DtuDevice::DefaultsCount() const
{
    QMutexLocker lock(&mutex_);
    return defaultsRestored_;
}

std::vector<DtuSocket> DtuDevice::Sockets() const
{
    QMutexLocker lock(&mutex_);
    return sockets_;
}

// ---- what arrived ---------------------------------------------------------------

QList<QByteArray> DtuDevice::Requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

QByteArray DtuDevice::LastRequest() const
{
    QMutexLocker lock(&mutex_);
    return requests_.isEmpty() ? QByteArray() : requests_.last();
}

int DtuDevice::RequestCount() const
{
    QMutexLocker lock(&mutex_);
    return requestCount_;
}

// Also resets the total count, which otherwise keeps counting past the trimmed request list.
void DtuDevice::ClearRequests()
{
    QMutexLocker lock(&mutex_);
    requests_.clear();
    requestCount_ = 0;
}

int DtuDevice::BadFrameCount() const
{
    QMutexLocker lock(&mutex_);
    return badFrames_;
}

QByteArray DtuDevice::TransparentReceived() const
{
    QMutexLocker lock(&mutex_);
    return transparent_;
}

void DtuDevice::ClearTransparentReceived()
{
    QMutexLocker lock(&mutex_);
    transparent_.clear();
}
