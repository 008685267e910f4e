#pragma once
// The record viewer "数据记录": one editable memo filling the window. It
// shows what it is given and writes nothing back.
#include <QWidget>

class QPlainTextEdit;

class TForm2 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1;
};
