#pragma once
// The device commands. Each command is a command word, a payload and a reply
// reader: one routine does the common steps (ask the script for the word
// where it is script-named, build the frame, send it, read the reply) and
// every command is a line or two on top of it.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

class TDataChannel;
class TDeviceLink;
class IDeviceHost;
struct TLinkState;

class TCommandSet
{
public:
    TCommandSet(TLinkState &state, TDataChannel &channel, IDeviceHost &host, TDeviceLink &link);

    // Read-parameters request with the caller's 2-byte parameter numbers; the
    // bytes collected within 3000 ms, as they came, possibly none.
    QByteArray RequestParams(const QByteArray &paramIds);
    // Generic parameter write: the number is the command word, the value the
    // payload (unchanged, none included). TDeviceResult.
    int SetParamRaw(quint16 number, const QByteArray &value);
    int RestoreDefaults();
    int ResetDevice();
    // State byte 0..255 or a negative TDeviceResult.
    int GetDtuStatus();
    int SetDtuStatus(int state);
    // Version / clock text as the device sends it; empty on failure.
    QByteArray GetDtuVersion();
    QByteArray GetDeviceClock();
    // Sends the PC's local time, read once; "设置设备时钟=" and the text go
    // to Memo4 before anything is sent.
    int SetDeviceClock();
    // Signal byte 0..255 or a negative TDeviceResult.
    int GetSignalStrength();
    // Selects the device's parameter channel: only while the extension tab is
    // shown and the channel differs from CurChannel; CurChannel takes the
    // channel, and the device is told only while the serial port is open
    // (the frame then travels on the data channel, TCP included). Returns the
    // acknowledgement's result, or 0 when nothing was sent.
    int SelectChannel(int channel);
    // Up to 40 mode-switch frames until one is acknowledged; the last result.
    int SendModeSwitch(int mode);
    // Work-mode switch with its result text; WorkMode changes only on
    // success; -5 when the serial port is closed (the TCP link does not
    // count).
    int SwitchWorkMode(int mode);
    // The work-mode hook of the pages: sends nothing, changes nothing.
    int SetWorkMode(int mode);

    // The common steps for the commands kept in files of their own (the
    // device-side sockets, sockcommands.h): a fixed word and its payload,
    // then the acknowledgement's TDeviceResult, or the bytes collected within
    // timeoutMs, as they came.
    int AckCommand(quint16 word, const QByteArray &payload);
    QByteArray CollectCommand(quint16 word, const QByteArray &payload, int timeoutMs);

    // Where SetDeviceClock reads the local time (tests fix the moment).
    void SetClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    // How a command gets its word: fixed, or asked of the script's GetCmd.
    struct Word
    {
        quint16 fixed = 0;
        const char *scriptName = nullptr;
    };

private:
    enum class Reader { Collect, Ack, AckShort, Status, Signal, Data };
    struct Outcome
    {
        int code = 0;
        QByteArray bytes;
    };
    Outcome Run(const Word &word, const QByteArray &payload, Reader reader);
    // collectMs: the collection time of Reader::Collect; 0 is that of the
    // read-parameters request.
    Outcome Exchange(quint16 word, const QByteArray &payload, Reader reader, int collectMs = 0);
    quint16 Resolve(const Word &word);

    TLinkState &state_;
    TDataChannel &channel_;
    IDeviceHost &host_;
    TDeviceLink &link_;
    std::function<QDateTime()> now_;
};
