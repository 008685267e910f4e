/*
 * Implements each device command as a call into one shared exchange. Run resolves the command
 * word, either fixed or asked of the user script's GetCmd on every call, and Exchange has the
 * device link build the frame, send it on the data channel and read the reply with the reader the
 * command names. The reader decides which half of Outcome carries the result: a TDeviceResult or
 * byte value in code, or reply bytes in bytes. Commands update TLinkState's CurChannel and
 * WorkMode only after their checks, and report through the host.
 */
#include "link/commandset.h"

#include "link/datachannel.h"
#include "link/devicehost.h"
#include "link/devicelink.h"
#include "link/frame.h"
#include "link/commandscript.h"
#include "link/linkstate.h"

namespace {

using Word = TCommandSet::Word;

// The command words: fixed numbers of the protocol, or names the user script
// turns into words through GetCmd (asked again on every call).
constexpr Word kGetParam{0, "CMD_GETPARAM"};
constexpr Word kSetDefault{0, "CMD_SETDEFAULT"};
constexpr Word kReset{0, "CMD_RESET"};
constexpr Word kStatus{0, "CMD_GETSTATUS"}; // the state read and the state write
constexpr Word kVersion{0, "CMD_GETDTUVER"};
constexpr Word kGetClock{FrameWord::kGetClock};
constexpr Word kSetClock{FrameWord::kSetClock};
constexpr Word kSignal{FrameWord::kSignal};
constexpr Word kSelectChannel{FrameWord::kSelectChannel};
constexpr Word kWorkMode{FrameWord::kWorkMode};

// The collection time Exchange uses when collectMs is zero or negative, as it is for
// RequestParams.
constexpr int kCollectTimeoutMs = 3000;
// With the 500 ms short acknowledgement wait per try, a device that never answers holds
// SendModeSwitch for roughly 20 s.
constexpr int kModeSwitchSends = 40;

// Keeps the low 8 bits only: 300 (0x12C) becomes the single byte 0x2C.
QByteArray OneByte(int value)
{
    return QByteArray(1, static_cast<char>(value & 0xFF));
}

} // namespace

// The clock defaults to the PC's local time; SetClock replaces it.
TCommandSet::TCommandSet(TLinkState &state, TDataChannel &channel, IDeviceHost &host, TDeviceLink &link)
    : state_(state), channel_(channel), host_(host), link_(link),
      now_([] { return QDateTime::currentDateTime(); })
{
}

// ---- The common steps ---------------------------------------------------------

quint16 TCommandSet::Resolve(const Word &word)
{
    // A word with no script name is a protocol constant and needs no script.
    if (!word.scriptName)
        return word.fixed;
    ICommandScript *script = state_.CommandScript();
    // Without a script engine a script-named word cannot be had, so the command fails before
    // anything is sent.
    if (!script)
        throw TScriptError(QStringLiteral("script engine not available"));
    return CommandWordFromText(script->GetCmd(QString::fromLatin1(word.scriptName)));
}

TCommandSet::Outcome TCommandSet::Run(const Word &word, const QByteArray &payload, Reader reader)
{
    // Resolve runs first, so a failed script lookup sends no frame.
    return Exchange(Resolve(word), payload, reader);
}

TCommandSet::Outcome TCommandSet::Exchange(quint16 word, const QByteArray &payload, Reader reader, int collectMs)
{
    // BuildFrame asks the script for the prefix on every frame, so even fixed-word commands can
    // throw here before sending.
    link_.ChannelSend(link_.BuildFrame(word, payload));
    // Acknowledgement, status and signal readers fill code and leave bytes empty; collect and data
    // readers fill bytes and leave code 0.
    switch (reader) {
    // A zero or negative collectMs falls back to 3000 ms.
    case Reader::Collect: return {0, link_.WaitReply(collectMs > 0 ? collectMs : kCollectTimeoutMs)};
    case Reader::Ack: return {link_.WaitAck(), {}};
    case Reader::AckShort: return {link_.WaitAckShort(), {}};
    case Reader::Status: return {link_.ReadStatusReply(), {}};
    case Reader::Signal: return {link_.ReadSignalReply(), {}};
    case Reader::Data: return {0, link_.ReadDataReply()};
    }
    // Reached only for a value outside the enum: code 0 and no bytes.
    return {};
}

// ---- The commands ---------------------------------------------------------------

QByteArray TCommandSet::RequestParams(const QByteArray &paramIds)
{
    return Run(kGetParam, paramIds, Reader::Collect).bytes;
}

int TCommandSet::SetParamRaw(quint16 number, const QByteArray &value)
{
    // The parameter number itself is the command word, so Exchange is called directly with no
    // script lookup.
    return Exchange(number, value, Reader::Ack).code;
}

int TCommandSet::RestoreDefaults()
{
    return Run(kSetDefault, {}, Reader::Ack).code;
}

int TCommandSet::ResetDevice()
{
    return Run(kReset, {}, Reader::Ack).code;
}

int TCommandSet::GetDtuStatus()
{
    return Run(kStatus, {}, Reader::Status).code;
}

int TCommandSet::SetDtuStatus(int state)
{
    // Only the low byte of state is sent: 256 sends 0.
    return Run(kStatus, OneByte(state), Reader::Ack).code;
}

QByteArray TCommandSet::GetDtuVersion()
{
    return Run(kVersion, {}, Reader::Data).bytes;
}

QByteArray TCommandSet::GetDeviceClock()
{
    return Run(kGetClock, {}, Reader::Data).bytes;
}

int TCommandSet::SetDeviceClock()
{
    // One reading of the clock, so all six fields belong to the same moment.
    const QDateTime now = now_();
    const QDate d = now.date();
    const QTime t = now.time();
    // Zero-padded fields give a 19-character text; month 3 prints as 03.
    const QString text = QString::asprintf("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", d.year(), d.month(), d.day(),
                                           t.hour(), t.minute(), t.second());
    host_.ControlLogLine(QStringLiteral("设置设备时钟=") + text);
    // The Latin-1 bytes of the text are the payload, with no terminator.
    return Run(kSetClock, text.toLatin1(), Reader::Ack).code;
}

int TCommandSet::GetSignalStrength()
{
    return Run(kSignal, {}, Reader::Signal).code;
}

int TCommandSet::SelectChannel(int channel)
{
    // A hidden extension tab or a repeat of the current channel returns 0 without touching
    // CurChannel.
    if (!host_.ExTabShown() || channel == state_.CurChannel)
        return 0;
    // CurChannel changes before the port check, so with the port closed a later call for the same
    // channel also sends nothing.
    state_.CurChannel = channel;
    // Only the serial port decides; the frame still takes the data channel,
    // which is the TCP link whenever that is connected.
    if (!channel_.Serial.IsOpen())
        return 0;
    return Run(kSelectChannel, OneByte(channel), Reader::Ack).code;
}

int TCommandSet::SendModeSwitch(int mode)
{
    // Holds the last try's result once the loop has run.
    int result = DeviceResult::kNoReply;
    for (int send = 0; send < kModeSwitchSends; ++send) {
        // Every send builds its frame anew, prefix included.
        result = Run(kWorkMode, ModeSwitchPayload(mode), Reader::AckShort).code;
        if (result == DeviceResult::kAck)
            return result;
    }
    return result;
}

int TCommandSet::SwitchWorkMode(int mode)
{
    // A mode equal to the stored WorkMode counts as acknowledged, with nothing sent or shown.
    if (mode == state_.WorkMode)
        return DeviceResult::kAck;
    if (!channel_.Serial.IsOpen())
        return DeviceResult::kPortClosed;
    const int result = SendModeSwitch(mode);
    // WorkMode keeps only the low byte of mode.
    if (result == DeviceResult::kAck)
        state_.WorkMode = static_cast<uint8_t>(mode & 0xFF);
    // The text is built for every outcome, acknowledgement included; an empty one is not shown.
    const QString text = ResultText(TResultFamily::A, QStringLiteral("工作模式切换"), result);
    if (!text.isEmpty())
        host_.ShowResult(text);
    return result;
}

int TCommandSet::SetWorkMode(int /*mode*/)
{
    return 0;
}

int TCommandSet::AckCommand(quint16 word, const QByteArray &payload)
{
    // The caller's word goes straight to Exchange, as in SetParamRaw, with no script lookup.
    return Exchange(word, payload, Reader::Ack).code;
}

QByteArray TCommandSet::CollectCommand(quint16 word, const QByteArray &payload, int timeoutMs)
{
    // A zero or negative timeoutMs uses Exchange's 3000 ms default.
    return Exchange(word, payload, Reader::Collect, timeoutMs).bytes;
}
