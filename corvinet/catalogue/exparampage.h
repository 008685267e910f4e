#pragma once
// Page TabSheet5 "   扩展参数设置   ": the extension parameter list ListView2.
#include <QWidget>

class QGroupBox;
class QPushButton;
class QTreeWidget;

class TExParamPage : public QWidget
{
    Q_OBJECT
public:
    explicit TExParamPage(QWidget *parent = nullptr);

    QGroupBox *GroupBoxEx;   // "扩展参数设置"
    QPushButton *Button16;   // "读取"
    QPushButton *Button17;   // "设置"
    QPushButton *BitBtn2;    // hidden
    QTreeWidget *ListView2;
};
