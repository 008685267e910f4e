#include "link/commandset.h"

#include "link/datachannel.h"
#include "link/devicehost.h"
#include "link/devicelink.h"
#include "link/frame.h"
#include "link/commandscript.h"
#include "link/linkstate.h"

namespace {

using Word = CommandSet::Word;

// The command words: fixed numbers of the protocol, or names the user script
// turns into words through GetCmd (asked again on every call).
constexpr Word kGetParam{0, "CMD_GETPARAM"};
constexpr Word kSetDefault{0, "CMD_SETDEFAULT"};
constexpr Word kReset{0, "CMD_RESET"};
constexpr Word kStatus{0, "CMD_GETSTATUS"}; // the state read and the state write
constexpr Word kVersion{0, "CMD_GETDTUVER"};
constexpr Word kGetClock{FrameWord::GetClock};
constexpr Word kSetClock{FrameWord::SetClock};
constexpr Word kSignal{FrameWord::Signal};
constexpr Word kSelectChannel{FrameWord::SelectChannel};
constexpr Word kWorkMode{FrameWord::WorkMode};

constexpr int kCollectTimeoutMs = 3000;
constexpr int kModeSwitchSends = 40;

QByteArray OneByte(int value)
{
    return QByteArray(1, static_cast<char>(value & 0xFF));
}

} // namespace

CommandSet::CommandSet(TLinkState &state, DataChannel &channel, IDeviceHost &host, DeviceLink &link)
    : state_(state), channel_(channel), host_(host), link_(link),
      now_([] { return QDateTime::currentDateTime(); })
{
}

// ---- The common steps ---------------------------------------------------------

quint16 CommandSet::Resolve(const Word &word)
{
    if (!word.scriptName)
        return word.fixed;
    ICommandScript *script = state_.CommandScript();
    if (!script)
        throw ScriptError(QStringLiteral("script engine not available"));
    return CommandWordFromText(script->GetCmd(QString::fromLatin1(word.scriptName)));
}

CommandSet::Outcome CommandSet::Run(const Word &word, const QByteArray &payload, Reader reader)
{
    return Exchange(Resolve(word), payload, reader);
}

CommandSet::Outcome CommandSet::Exchange(quint16 word, const QByteArray &payload, Reader reader, int collectMs)
{
    link_.ChannelSend(link_.BuildFrame(word, payload));
    switch (reader) {
    case Reader::Collect: return {0, link_.WaitReply(collectMs > 0 ? collectMs : kCollectTimeoutMs)};
    case Reader::Ack: return {link_.WaitAck(), {}};
    case Reader::AckShort: return {link_.WaitAckShort(), {}};
    case Reader::Status: return {link_.ReadStatusReply(), {}};
    case Reader::Signal: return {link_.ReadSignalReply(), {}};
    case Reader::Data: return {0, link_.ReadDataReply()};
    }
    return {};
}

// ---- The commands ---------------------------------------------------------------

QByteArray CommandSet::RequestParams(const QByteArray &paramIds)
{
    return Run(kGetParam, paramIds, Reader::Collect).bytes;
}

int CommandSet::SetParamRaw(quint16 number, const QByteArray &value)
{
    return Exchange(number, value, Reader::Ack).code;
}

int CommandSet::RestoreDefaults()
{
    return Run(kSetDefault, {}, Reader::Ack).code;
}

int CommandSet::ResetDevice()
{
    return Run(kReset, {}, Reader::Ack).code;
}

int CommandSet::GetDtuStatus()
{
    return Run(kStatus, {}, Reader::Status).code;
}

int CommandSet::SetDtuStatus(int state)
{
    return Run(kStatus, OneByte(state), Reader::Ack).code;
}

QByteArray CommandSet::GetDtuVersion()
{
    return Run(kVersion, {}, Reader::Data).bytes;
}

QByteArray CommandSet::GetDeviceClock()
{
    return Run(kGetClock, {}, Reader::Data).bytes;
}

int CommandSet::SetDeviceClock()
{
    // One reading of the clock, so all six fields belong to the same moment.
    const QDateTime now = now_();
    const QDate d = now.date();
    const QTime t = now.time();
    const QString text = QString::asprintf("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", d.year(), d.month(), d.day(),
                                           t.hour(), t.minute(), t.second());
    host_.ControlLogLine(QStringLiteral("设置设备时钟=") + text);
    return Run(kSetClock, text.toLatin1(), Reader::Ack).code;
}

int CommandSet::GetSignalStrength()
{
    return Run(kSignal, {}, Reader::Signal).code;
}

int CommandSet::SelectChannel(int channel)
{
    if (!host_.ExTabShown() || channel == state_.CurChannel)
        return 0;
    state_.CurChannel = channel;
    // Only the serial port decides; the frame still takes the data channel,
    // which is the TCP link whenever that is connected.
    if (!channel_.Serial.IsOpen())
        return 0;
    return Run(kSelectChannel, OneByte(channel), Reader::Ack).code;
}

int CommandSet::SendModeSwitch(int mode)
{
    int result = DeviceResult::NoReply;
    for (int send = 0; send < kModeSwitchSends; ++send) {
        // Every send builds its frame anew, prefix included.
        result = Run(kWorkMode, ModeSwitchPayload(mode), Reader::AckShort).code;
        if (result == DeviceResult::Ack)
            return result;
    }
    return result;
}

int CommandSet::SwitchWorkMode(int mode)
{
    if (mode == state_.WorkMode)
        return DeviceResult::Ack;
    if (!channel_.Serial.IsOpen())
        return DeviceResult::PortClosed;
    const int result = SendModeSwitch(mode);
    if (result == DeviceResult::Ack)
        state_.WorkMode = static_cast<uint8_t>(mode & 0xFF);
    const QString text = ResultText(ResultFamily::A, QStringLiteral("工作模式切换"), result);
    if (!text.isEmpty())
        host_.ShowResult(text);
    return result;
}

int CommandSet::SetWorkMode(int /*mode*/)
{
    return 0;
}

int CommandSet::AckCommand(quint16 word, const QByteArray &payload)
{
    return Exchange(word, payload, Reader::Ack).code;
}

QByteArray CommandSet::CollectCommand(quint16 word, const QByteArray &payload, int timeoutMs)
{
    return Exchange(word, payload, Reader::Collect, timeoutMs).bytes;
}
