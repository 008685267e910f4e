#pragma once
// The record viewer "数据记录": one editable memo filling the window. It
// shows what it is given and writes nothing back. When it is given only the
// newest part of a large record, a line above the memo says so.
#include <QWidget>

class QLabel;
class QPlainTextEdit;

class TForm2 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    QLabel *Label1;         // hidden unless the record is shown in part
    QPlainTextEdit *Memo1;
};
