#pragma once
// The serial port of the transmitter test program: a thin layer over
// QSerialPort with the behaviour the program relies on.
// - Open() returns false when the port cannot be opened and raises nothing.
// - Close() on a closed port raises "Device not opened."; so does a send.
// - No flow control; DTR and RTS are not raised.
// - ReadString() returns at once what is waiting, never waits for more.
// - When the line fails (for a pseudo-terminal: the other end has gone),
//   the port is closed instead of reporting the failure over and over.
#include "plessard/transmitter.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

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
    void SendString(const QByteArray &bytes); // throws when closed
    QByteArray ReadString();                  // empty when closed or nothing waits

    void SetDeviceName(const QString &name) { deviceName_ = name; }
    QString DeviceName() const { return deviceName_; }
    // A named rate or a custom rate value; both are plain rates to QSerialPort.
    void SetBaudRate(const TBaudSetting &baud) { baud_ = baud; }
    TBaudSetting BaudRate() const { return baud_; }
    void SetDataFormat(const TDataFormat &format) { format_ = format; }
    TDataFormat DataFormat() const { return format_; }

    // The bytes the port has taken in and not yet handed out.
    qint64 BytesWaiting() const;
    // The port as it stands (settings actually requested from the system).
    const QSerialPort &Port() const { return port_; }

signals:
    // Bytes have arrived (the program takes them only by polling).
    void DataArrived();

private:
    void OnError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    QString deviceName_ = QStringLiteral("COM4");
    TBaudSetting baud_;
    TDataFormat format_;
    quint64 openCount_ = 0; // tells a queued close which opening it belongs to
    bool closeQueued_ = false;
};
