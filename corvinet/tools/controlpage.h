#pragma once
// Page TabSheet3 "控制模式测试": the DTU status area and the socket tools.
#include <QWidget>

class QGroupBox;
class QPlainTextEdit;

class ControlPage : public QWidget
{
    Q_OBJECT
public:
    explicit ControlPage(QWidget *parent = nullptr);
    QGroupBox *GroupBox7;
    QPlainTextEdit *Memo4; // dialog memo of the page
};
