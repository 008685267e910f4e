#include "link/devicelink.h"

#include "link/datachannel.h"
#include "link/devicehost.h"
#include "common/dialogs.h"
#include "common/eventpause.h"
#include "link/frame.h"
#include "common/hextext.h"
#include "link/commandscript.h"
#include "link/linkstate.h"

#include <algorithm>

namespace {

// Reads in the first phase are this far apart; in the second phase the wait
// reads every kFastPollMs and ends after more than kIdleLimit empty reads in
// a row (41 reads, about 410 ms of silence).
constexpr int kSlowPollMs = 100;
constexpr int kFastPollMs = 10;
constexpr int kIdleLimit = 40;

constexpr int kAckTimeoutMs = 3000;
constexpr int kAckShortTimeoutMs = 500;
constexpr int kStatusTimeoutMs = 4000;
constexpr int kSignalTimeoutMs = 10000;
constexpr int kDataTimeoutMs = 4000;

// Keeps the input poll off for as long as it lives, so the poll is on again
// at every way out of a wait, exceptions included.
class TPollHold
{
public:
    explicit TPollHold(IDeviceHost &host) : host_(host) { host_.PollOff(); }
    ~TPollHold() { host_.PollOn(); }
    TPollHold(const TPollHold &) = delete;
    TPollHold &operator=(const TPollHold &) = delete;

private:
    IDeviceHost &host_;
};

// Sleeps on the wait clock so that reads fall on a fixed grid of steps from
// the start of a phase: the time a read and the window messages take does not
// add up over the 41 polls of the second phase. A step that is already
// overdue (a nested command ran long) starts the grid again from now, so a
// silence is never shorter than its polls say.
class TPacer
{
public:
    explicit TPacer(TWaitClock &clock) : clock_(clock) { Restart(); }
    void Sleep(int stepMs)
    {
        next_ += qint64(stepMs) * 1000000;
        qint64 left = next_ - clock_.NowNs();
        if (left < 0) {
            next_ -= left;
            left = 0;
        }
        clock_.Pause(int((left + 999999) / 1000000)); // never early
    }
    void Restart() { next_ = clock_.NowNs(); }

private:
    TWaitClock &clock_;
    qint64 next_ = 0; // ns on the clock: the end of the current step
};

void AppendBounded(QByteArray &reply, const QByteArray &chunk)
{
    const qsizetype room = TDeviceLink::kMaxReplyBytes - reply.size();
    if (room > 0)
        reply.append(chunk.constData(), std::min(room, chunk.size()));
}

} // namespace

TDeviceLink::TDeviceLink(TLinkState &state, TDataChannel &channel, IDeviceHost &host)
    : state_(state), channel_(channel), host_(host)
{
}

QByteArray TDeviceLink::BuildFrame(quint16 word, const QByteArray &payload)
{
    ICommandScript *script = state_.CommandScript();
    if (!script)
        throw TScriptError(QStringLiteral("script engine not available"));
    const QString prevCmd = script->PrevCmd();
    state_.CmdPrefix = ParsePrefix(prevCmd);
    // The length field has 16 bits: a longer frame cannot be told to the
    // device, and a wrapped length would make it read something else.
    const qsizetype length = payload.size() + state_.CmdPrefix.size() + 4;
    if (length > 0xFFFF)
        throw TAppError(QStringLiteral("命令帧过长：长度%1超过65535，未发送").arg(length));
    const QByteArray frame = BuildFrameBytes(state_.CmdPrefix, word, payload);
    if (state_.AdminLevel == 1)
        host_.LogLine(QStringLiteral("下行：") + HexDump(frame));
    return frame;
}

QByteArray TDeviceLink::WaitReply(int timeoutMs)
{
    TPollHold hold(host_);
    QByteArray reply;
    QByteArray chunk;

    TWaitClock &clock = TWaitClock::Current();
    const qint64 startNs = clock.NowNs();
    TPacer pacer(clock);
    bool arrived = false;
    const int rounds = timeoutMs / kSlowPollMs;
    for (int round = 0; round < rounds && !state_.AbortWait; ++round) {
        if (channel_.ChannelReceive(chunk)) {
            AppendBounded(reply, chunk);
            arrived = true;
            break;
        }
        pacer.Sleep(kSlowPollMs);
    }
    if (!arrived)
        return QByteArray();

    // The silence alone ends a reply; the overall limit ends a flood.
    const qint64 limitNs = startNs + (qint64(timeoutMs) + OverrunLimitMs()) * 1000000;
    bool overrun = false;
    pacer.Restart();
    int idle = 0;
    while (!state_.AbortWait) {
        pacer.Sleep(kFastPollMs);
        if (channel_.ChannelReceive(chunk)) {
            AppendBounded(reply, chunk);
            idle = 0;
        } else if (++idle > kIdleLimit) {
            break;
        }
        if (clock.NowNs() >= limitNs) {
            overrun = true;
            break;
        }
    }
    if (state_.AdminLevel == 1)
        host_.LogLine(QStringLiteral("上行：") + HexDump(reply));
    return overrun ? QByteArray() : reply;
}

qint64 TDeviceLink::OverrunLimitMs() const
{
    if (channel_.Socket.IsConnected() || !channel_.Serial.IsOpen())
        return kOverrunLimitMs;
    const qint64 frameAndSilenceMs = channel_.Serial.LineTimeMs(kLongestFrameBytes) + (kIdleLimit + 1) * kFastPollMs;
    return std::max<qint64>(kOverrunLimitMs, frameAndSilenceMs);
}

int TDeviceLink::WaitAckFor(int timeoutMs)
{
    return CheckAck(WaitReply(timeoutMs));
}

int TDeviceLink::WaitAck()
{
    return WaitAckFor(kAckTimeoutMs);
}

int TDeviceLink::WaitAckShort()
{
    return WaitAckFor(kAckShortTimeoutMs);
}

int TDeviceLink::ReadByteReply(int timeoutMs, quint16 word, const char *words)
{
    const TStatusCheck check = CheckByteReply(WaitReply(timeoutMs), word);
    if (check.wrongWord)
        host_.ShowResult(ReplyFaultText(QString::fromUtf8(words), TReplyFault::BadWord));
    return check.result;
}

int TDeviceLink::ReadStatusReply()
{
    return ReadByteReply(kStatusTimeoutMs, FrameWord::kState, "状态读取");
}

int TDeviceLink::ReadSignalReply()
{
    return ReadByteReply(kSignalTimeoutMs, FrameWord::kSignal, "信号读取");
}

QByteArray TDeviceLink::ReadDataReply()
{
    return CheckDataReply(WaitReply(kDataTimeoutMs));
}

qint64 TDeviceLink::SendRaw(const QByteArray &data)
{
    const qint64 taken = channel_.ChannelWrite(data);
    if (state_.AdminLevel == 1)
        host_.LogLine(QStringLiteral("下行：") + HexDump(data));
    return taken;
}

void TDeviceLink::ChannelSend(const QByteArray &frame)
{
    channel_.ChannelSend(frame);
}
