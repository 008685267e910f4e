#pragma once
// The command frame on the wire: builds request frames with the script's
// prefix, collects replies by polling the data channel while the window stays
// alive, and turns replies into device result codes. The pure frame work is
// in frame.h; this class adds the script, the channel, the logs and the wait.
#include <QByteArray>
#include <QtGlobal>

class TDataChannel;
class IDeviceHost;
struct TLinkState;

class TDeviceLink
{
public:
    // A wait keeps at most this many bytes of one reply. Bytes beyond it are
    // still taken off the channel (so the line is drained and silence still
    // ends the wait) but dropped: no frame is longer than 65539 bytes, and a
    // device that floods the line must not exhaust the program's memory.
    static constexpr qsizetype kMaxReplyBytes = 1 << 20;
    // A wait ends at the latest OverrunLimitMs() after its time-out, silence
    // or not: a device that never stops sending is not giving a reply, and
    // the wait then returns no bytes (the wrong-length result, -2, of the
    // readers). The limit is never shorter than this; over the TCP link it is
    // this.
    static constexpr int kOverrunLimitMs = 30000;

    TDeviceLink(TLinkState &state, TDataChannel &channel, IDeviceHost &host);

    // The request frame for a command word and payload. Evaluates the
    // script's "PrevCmd();" for the frame prefix and keeps the prefix in
    // CmdPrefix; at access level 1 logs "下行：" and the frame. Nothing is
    // sent. A script error propagates (TScriptError) and leaves CmdPrefix as
    // it was.
    QByteArray BuildFrame(quint16 word, const QByteArray &payload);

    // Collects a reply. First phase: up to timeoutMs / 100 reads, 100 ms
    // apart, until the first bytes come; second phase: a read every 10 ms
    // until 41 reads in a row bring nothing. AbortWait ends either phase.
    // A second phase still running timeoutMs + OverrunLimitMs() after the
    // wait began ends with no bytes (the limit of the line that brought the
    // first bytes). The input poll is off for the whole
    // wait and on again at every end, also when a channel error leaves the
    // wait as an exception. Returns the bytes exactly as they came, possibly
    // none. Sleeps and reads the time on the wait clock (eventpause.h).
    QByteArray WaitReply(int timeoutMs);

    // The overrun limit of a wait on the line in use now: kOverrunLimitMs
    // over the TCP link; on the serial port as long as the longest frame
    // (kLongestFrameBytes) and the silence that ends it take at the port's
    // rate and data format, and never less than kOverrunLimitMs (at 1200
    // baud, 8N1: 546569 ms, over 9 minutes). So a genuine reply always fits,
    // however slow the line.
    qint64 OverrunLimitMs() const;

    // Acknowledgement within 3000 ms (WaitAckShort: 500 ms): a TDeviceResult.
    int WaitAck();
    int WaitAckShort();
    // State reply (word E0 04, 4000 ms) and signal reply (word E0 23,
    // 10000 ms): the byte 0..255 or a negative TDeviceResult. A reply with
    // another word shows the R-family wrong-word text of "状态读取" /
    // "信号读取" and gives -3.
    int ReadStatusReply();
    int ReadSignalReply();
    // Payload of a version or clock reply (4000 ms); empty on any failure.
    QByteArray ReadDataReply();
    // Unframed bytes on the data channel; at access level 1 logs "下行：".
    // On the TCP link they leave when the event loop next runs. Returns how
    // many of them the channel took (TDataChannel::ChannelWrite).
    qint64 SendRaw(const QByteArray &data);
    // A built frame on the data channel (not logged again).
    void ChannelSend(const QByteArray &frame);

private:
    int WaitAckFor(int timeoutMs);
    int ReadByteReply(int timeoutMs, quint16 word, const char *words);

    TLinkState &state_;
    TDataChannel &channel_;
    IDeviceHost &host_;
};
