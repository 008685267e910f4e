#pragma once
// The script command window "命令执行窗口": the command buttons of the loaded
// definition file.
#include <QWidget>

class QTreeWidget;
class QPlainTextEdit;
class QPushButton;

class TForm2 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
    QTreeWidget *ListView1; // caption: BNAME; sub-items: ONCLICK, ONREPLY
    QPlainTextEdit *Memo1;
    QPushButton *Button1; // "确定": hides the window
    QPushButton *Button2; // hidden
};
