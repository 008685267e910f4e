#pragma once
// Page TabSheet4 "工业MODEM模式测试": the AT command line. Its tab is hidden
// and nothing shows it. Enter sends the line's text and a CR, Ctrl+Z the
// text and a 1A byte, both unframed; the line is then emptied. Showing the
// page (TForm1::TabSheet4Show) selects the main parameter channel and asks
// for work mode 2.
#include <QByteArray>
#include <QWidget>

class TDeviceLink;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The bytes an AT line sends for a typed key: the text in the ANSI code page
// followed by 0D for Enter (#13) or 1A for Ctrl+Z (#26); empty for any other
// key, which only edits the line.
QByteArray AtLineBytes(const QString &text, QChar key);

class TModemPage : public QWidget
{
    Q_OBJECT
public:
    explicit TModemPage(TDeviceLink &link, QWidget *parent = nullptr);
    QPlainTextEdit *Memo8; // nothing fills it
    QLabel *Edit5Label;    // "AT命令输入   "
    QLineEdit *Edit5;      // the AT command line

    // A character typed into Edit5: Enter or Ctrl+Z sends the line (SendRaw,
    // which fails with the serial component's error when no channel is open)
    // and empties it. True when the key was one of the two.
    bool Edit5KeyPress(QChar key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDeviceLink &link_;
};
