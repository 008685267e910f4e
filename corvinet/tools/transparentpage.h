#pragma once
// Page TabSheet2 "  透明传输测试  ": the transparent transmission test.
#include <QWidget>

class StatusPanels;

class TransparentPage : public QWidget
{
    Q_OBJECT
public:
    explicit TransparentPage(QWidget *parent = nullptr);
    StatusPanels *StatusBar2; // panel 0: byte counters
};
