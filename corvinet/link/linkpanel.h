#pragma once
// The serial settings and the TCP maintenance link on the first page: the
// group "串口设置" with its open command, and the group "TCP连接设置" with
// the link's buttons and events. A successful open is reported with its
// settings (PortOpened); the panel writes no file.
#include <QString>
#include <QWidget>

#include "link/xcomm.h"

class TDataChannel;
class IDeviceHost;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
struct TLinkState;

// The settings of a serial open as the three boxes show them.
struct TSerialSettings
{
    QString Comport;
    QString Baudrate;
    QString ComOption;
};

class TLinkPanel : public QWidget
{
    Q_OBJECT
public:
    TLinkPanel(TLinkState &state, TDataChannel &channel, IDeviceHost &host, QWidget *parent = nullptr);

    // The port of the TCP maintenance link.
    static constexpr quint16 kTcpPort = 8888;
    // Where the access code of the TCP link is kept: QSettings of
    // organisation and application "Corvinet", this key, and its default.
    static constexpr const char *kAccessCodeKey = "Link/AccessCode";
    static constexpr const char *kDefaultAccessCode = "807394";
    static QString AccessCode();

    // The rate a baud-rate text sets: the texts of the rate table give their
    // number, any other text 9600.
    static qint32 BaudRateOf(const QString &text);
    // Applies a data format such as "8E1" character by character to the
    // settings: data bits "8"/"7", parity "N"/"E"/"O", stop bits "1"/"2". Any
    // other character, and a position the text does not reach, leaves that
    // setting as it was.
    static void ApplyDataFormat(const QString &text, TXComm &port);

    // "串口设置"
    QGroupBox *SerialGroup;
    QLineEdit *Edit1;     // device name: "COM1", or a typed path
    QComboBox *ComboBox1; // baud rate
    QComboBox *ComboBox6; // data format
    QPushButton *Button3; // "打开串口"
    // "TCP连接设置", hidden until a definition file names an address
    QGroupBox *GroupBox16;
    QLineEdit *Edit8;      // device address
    QLabel *Label10;       // state of the link
    QPushButton *Button15; // "连接"
    QPushButton *Button18; // "断开"

    // Opens the serial port with the three settings (closing it first).
    void Button3Click();
    // The user picked a rate / a format: opens the port again.
    void ComboBox1Change();
    void ComboBox6Change();
    // Typing into the two boxes is dropped; true when the key was dropped.
    bool ComboBox1KeyPress(QKeyEvent *event);
    bool ComboBox6KeyPress(QKeyEvent *event);
    // Puts the serial settings of a definition file into the three boxes
    // (each only when it is not empty) as plain text changes: no open runs.
    void ShowSerialSettings(const TSerialSettings &settings);
    // The TCP group is shown exactly when a definition file names an
    // address; the address goes into Edit8 as a plain text change.
    void ShowTcpAddress(const QString &ip);

    void Button15Click();
    void Button18Click();
    void ClientSocket1Connecting();
    void ClientSocket1Connected();
    void ClientSocket1Disconnected();
    void ClientSocket1Error();

signals:
    // The serial port has just opened with these settings.
    void PortOpened(const TSerialSettings &settings);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ApplyChannelRule();
    void SerialLineLost();

    TLinkState &state_;
    TDataChannel &channel_;
    IDeviceHost &host_;
};
