#pragma once
// The transmitter window as the tests see it: its controls and components,
// which the window keeps private, named as the window names them. TForm1
// makes this struct its friend; take one with Parts(window) where it is used.
#include "plessard/unit1.h"

#include <memory>

struct PlessardFormParts
{
    explicit PlessardFormParts(TForm1 &f)
        : GroupBox5(f.GroupBox5), Edit1(f.Edit1), ComboBox2(f.ComboBox2), ComboBox6(f.ComboBox6),
          Button6(f.Button6), Button7(f.Button7), GroupBox4(f.GroupBox4), Label3(f.Label3), ComboBox1(f.ComboBox1),
          Button1(f.Button1), exinfo(f.exinfo), GroupBox1(f.GroupBox1), Label4(f.Label4), Edit3(f.Edit3),
          Label1(f.Label1), Button4(f.Button4), Button5(f.Button5), CheckBox1(f.CheckBox1), GroupBox3(f.GroupBox3),
          Memo2(f.Memo2), GroupBox2(f.GroupBox2), Memo1(f.Memo1), Label2(f.Label2), Button8(f.Button8),
          StatusBar1(f.StatusBar1), StatusPanel(f.StatusPanel), Button2(f.Button2), Button3(f.Button3),
          CheckBox2(f.CheckBox2), Edit2(f.Edit2), XComm1(f.XComm1), Timer1(f.Timer1), Timer2(f.Timer2),
          DataRecord(f.DataRecord), Form2(f.Form2.get())
    {
    }

    QGroupBox *GroupBox5;
    QLineEdit *Edit1;
    QComboBox *ComboBox2;
    QComboBox *ComboBox6;
    QPushButton *Button6;
    QPushButton *Button7;
    QGroupBox *GroupBox4;
    QLabel *Label3;
    QComboBox *ComboBox1;
    QPushButton *Button1;
    QCheckBox *exinfo;
    QGroupBox *GroupBox1;
    QLabel *Label4;
    QLineEdit *Edit3;
    QLabel *Label1;
    QPushButton *Button4;
    QPushButton *Button5;
    QCheckBox *CheckBox1;
    QGroupBox *GroupBox3;
    QPlainTextEdit *Memo2;
    QGroupBox *GroupBox2;
    QPlainTextEdit *Memo1;
    QLabel *Label2;
    QPushButton *Button8;
    QStatusBar *StatusBar1;
    QLabel *const *StatusPanel; // the three panels
    QPushButton *Button2;
    QPushButton *Button3;
    QCheckBox *CheckBox2;
    QLineEdit *Edit2;
    TXComm *XComm1;
    TSwitchTimer *Timer1;
    TSwitchTimer *Timer2;
    TDataRecord *DataRecord;
    TForm2 *Form2;
};

inline PlessardFormParts Parts(TForm1 &form)
{
    return PlessardFormParts(form);
}
inline PlessardFormParts Parts(TForm1 *form)
{
    return PlessardFormParts(*form);
}
inline PlessardFormParts Parts(const std::unique_ptr<TForm1> &form)
{
    return PlessardFormParts(*form);
}
