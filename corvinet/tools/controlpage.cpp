#include "controlpage.h"
#include "widgets.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

ControlPage::ControlPage(QWidget *parent) : QWidget(parent)
{
    setObjectName("TabSheet3");
    auto *layout = new QVBoxLayout(this);
    GroupBox7 = Make<QGroupBox>(this, "GroupBox7");
    auto *inner = new QVBoxLayout(GroupBox7);
    Memo4 = Make<QPlainTextEdit>(GroupBox7, "Memo4");
    inner->addWidget(Memo4);
    layout->addWidget(GroupBox7, 1);
}
