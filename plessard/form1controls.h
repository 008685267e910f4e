#pragma once
// The controls and components of the transmitter window, in one place. TForm1
// holds them as a private base, so its code names them directly and nobody
// else sees them.
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class TDataRecord;
class TForm2;
class TSwitchTimer;
class TXComm;

struct TTransmitterFormControls
{
    // Controls, top to bottom.
    QGroupBox *GroupBox5 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QComboBox *ComboBox6 = nullptr;
    QPushButton *Button6 = nullptr;
    QPushButton *Button7 = nullptr;

    QGroupBox *GroupBox4 = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    QCheckBox *exinfo = nullptr;

    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button5 = nullptr;
    QCheckBox *CheckBox1 = nullptr; // hidden

    QGroupBox *GroupBox3 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    QLabel *Label2 = nullptr;
    QPushButton *Button8 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel[3] = {};

    // Hidden controls.
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QLineEdit *Edit2 = nullptr;

    // Components without a window, owned by the window as their Qt parent;
    // Form2, a top-level window of its own, has no parent.
    TXComm *XComm1 = nullptr;
    TSwitchTimer *Timer1 = nullptr;
    TSwitchTimer *Timer2 = nullptr;
    TDataRecord *DataRecord = nullptr;
    std::unique_ptr<TForm2> Form2;
};
