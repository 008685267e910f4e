#pragma once
// Page TabSheet4 "工业MODEM模式测试": the AT command line. Its tab is hidden.
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

class ModemPage : public QWidget
{
    Q_OBJECT
public:
    explicit ModemPage(QWidget *parent = nullptr);
    QPlainTextEdit *Memo8;
    QLineEdit *Edit5;
};
