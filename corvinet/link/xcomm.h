#pragma once
// The serial-port component: a thin layer over QSerialPort that behaves as the
// configuration program expects. A failed open is an error; a send or read
// with nothing open fails with "Device not opened.".
#include <QByteArray>
#include <QDeadlineTimer>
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

    // The port's output queue: a send hands its bytes over at most this many
    // at a time, each part once the line has taken the previous one.
    static constexpr qint64 kOutputQueueBytes = 2048;
    // A send that still finds the queue full this long after it began stops
    // there: the bytes not yet handed over are not sent, and nothing says so.
    static constexpr int kSendTimeLimitMs = 5000;

    void Open();  // throws std::runtime_error with the platform's reason
    void Close(); // closing a closed port does nothing
    bool IsOpen() const;
    // Sends the bytes; throws when not open. While the line does not take
    // them the send waits with window messages running, up to the time
    // limit. Returns how many bytes were handed to the output queue: those
    // leave as the line takes them, the rest is dropped. A port that closes
    // during the wait ends it there.
    qint64 Send(const QByteArray &bytes);
    // The time the line takes to carry this many bytes at the open port's
    // rate and data format (start bit, data bits, parity bit, stop bits per
    // character), in ms rounded up; 0 when the port is not open.
    qint64 LineTimeMs(qint64 bytes) const;
    QByteArray Read();                  // the bytes waiting; throws when not open
    QByteArray Read(qint64 maxBytes);   // at most maxBytes of them
    // The input buffer: bytes the line brings beyond it wait in the system
    // until the program reads (a pseudo-terminal holds its writer back; a
    // serial line without flow control drops them, as a full input queue
    // does), so a device that sends without end cannot fill the memory.
    static constexpr qint64 kInputBufferBytes = 1024 * 1024;

    QSerialPort &Port() { return port_; }

signals:
    // The port was closed because the line failed (the other end went away).
    void LineLost();

private:
    void WaitForLine(const QDeadlineTimer &deadline);

    QSerialPort port_;
};

// The serial component's error text for an operation on a closed port.
inline const char *kDeviceNotOpened = "Device not opened.";
