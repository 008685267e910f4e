#pragma once
// The serial port of the transmitter test program: a thin layer over
// QSerialPort with the behaviour the program relies on.
// - Open() returns false when the port cannot be opened and raises nothing.
// - Close() on a closed port raises "Device not opened."; so does a send.
// - No flow control; DTR and RTS are not raised.
// - ReadString() returns at once what is waiting, never waits for more.
// - ReadFrames() returns at once the replies that have ended: bytes are taken
//   from the system as they arrive and cut into replies by their length or by
//   the quiet line, also while the program is inside a dialog. A reply that
//   begins as the answer to the last request may pause for the byte time-out
//   (kReplyByteTimeoutUs) between its pieces; other bytes end after the
//   Modbus inter-frame gap at the port's rate and format. Bytes before the
//   reply that are not part of it end as a reply of their own
//   (TReplyAssembler), and a send ends the reply under way. The times come
//   from the wait clock (common/eventpause.h), which a test may replace.
// - When the line fails (for a pseudo-terminal: the other end has gone),
//   the port is closed instead of reporting the failure over and over, and
//   LineLost() says so.
#include "plessard/modbusreply.h"
#include "plessard/transmitter.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <optional>

class TXComm : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kInputBufferSize = 2048;

    explicit TXComm(QObject *parent = nullptr);
    ~TXComm() override;

    bool Opened() const;
    bool Open();   // with the current settings; false when it fails
    void Close();  // throws std::runtime_error("Device not opened.") when closed
    // Throws when closed. reply: what the reply to these bytes must carry
    // (none when no reply is awaited); a reply under way ends at the send
    // (as far as it came), and replies that begin after it count as its
    // answer.
    void SendString(const QByteArray &bytes, const std::optional<TRequestKey> &reply = std::nullopt);
    QByteArray ReadString();                  // empty when closed or nothing waits
    // The replies that have ended since the last call, oldest first; each
    // tagged with the number of sends before its first byte came.
    QList<TReceivedFrame> ReadFrames();
    // Sends since the port object was made.
    quint64 SendCount() const { return sendCount_; }

    void SetDeviceName(const QString &name) { deviceName_ = name; }
    QString DeviceName() const { return deviceName_; }
    // A named rate or a custom rate value; both are plain rates to QSerialPort.
    void SetBaudRate(const TBaudSetting &baud) { baud_ = baud; }
    TBaudSetting BaudRate() const { return baud_; }
    void SetDataFormat(const TDataFormat &format) { format_ = format; }
    TDataFormat DataFormat() const { return format_; }
    // The quiet time that ends bytes that are no answer to the request, for
    // the rate and format of the last open.
    qint64 GapUs() const { return replies_.Gap(); }

    // The bytes the port has taken in and not yet handed out.
    qint64 BytesWaiting() const;
    // The port as it stands (settings actually requested from the system).
    const QSerialPort &Port() const { return port_; }

signals:
    // Bytes have arrived (the program takes them only by polling).
    void DataArrived();
    // The line failed and the port closed itself.
    void LineLost();

private:
    void OnError(QSerialPort::SerialPortError error);
    qint64 NowUs() const;
    void TakeIn();        // what the port holds, into the replies
    void Look();          // asks the system for what it holds, without waiting
    void OnGapTimer();
    void ArmGapTimer(qint64 us);
    void Forget();        // drops what was received (the port closes)

    QSerialPort port_;
    QString deviceName_ = QStringLiteral("COM4");
    TBaudSetting baud_;
    TDataFormat format_;
    quint64 openCount_ = 0; // tells a queued close which opening it belongs to
    bool closeQueued_ = false;

    TReplyAssembler replies_;
    QTimer gapTimer_;
    quint64 taken_ = 0;     // bytes taken in since the object was made
    quint64 sendCount_ = 0;
};
