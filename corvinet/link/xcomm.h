#pragma once
// The serial-port component: a thin layer over QSerialPort that behaves as the
// configuration program expects. A failed open is an error; a send or read
// with nothing open fails with "Device not opened.".
#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

class TXComm : public QObject
{
    Q_OBJECT
public:
    explicit TXComm(QObject *parent = nullptr);
    ~TXComm() override;

    // Settings used by the next Open.
    QString DeviceName;
    qint32 BaudRate = 9600;
    QSerialPort::DataBits DataBits = QSerialPort::Data8;
    QSerialPort::Parity Parity = QSerialPort::NoParity;
    QSerialPort::StopBits StopBits = QSerialPort::OneStop;

    void Open();  // throws std::runtime_error with the platform's reason
    void Close(); // closing a closed port does nothing
    bool IsOpen() const;
    void Send(const QByteArray &bytes); // throws when not open
    QByteArray Read();                  // the bytes waiting; throws when not open

    QSerialPort &Port() { return port_; }

signals:
    // The port was closed because the line failed (the other end went away).
    void LineLost();

private:
    QSerialPort port_;
};

// The serial component's error text for an operation on a closed port.
inline const char *kDeviceNotOpened = "Device not opened.";
