#pragma once
// The file send test window "文件收发".
#include <QWidget>

class TfrmFileTest : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmFileTest(QWidget *parent = nullptr);
};
