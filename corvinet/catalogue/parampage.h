#pragma once
// Page TabSheet1 "   通信参数设置   ": serial settings, TCP group, the read and
// write buttons and the main parameter list ListView1.
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QFrame;
class QVBoxLayout;

class TParamPage : public QWidget
{
    Q_OBJECT
public:
    explicit TParamPage(QWidget *parent = nullptr);

    QLabel *Image1;          // banner
    QWidget *SettingsArea;   // holds the serial group and the TCP group
    QPushButton *btRead;     // "读取"
    QPushButton *btWrite;    // "设置"
    QTreeWidget *ListView1;
    QWidget *Panel12;        // timed-query panel, hidden
    // Hidden controls that nothing shows.
    QCheckBox *CheckBox1;
    QCheckBox *CheckBox7;
    QCheckBox *CheckBox4;
    QCheckBox *CheckBox6;
    QFrame *Shape1;
    QFrame *Shape2;
    QPushButton *BitBtn1;
    QPlainTextEdit *Memo11;
    QPlainTextEdit *filename; // path of the current definition file
    QVBoxLayout *SettingsLayout;
};
