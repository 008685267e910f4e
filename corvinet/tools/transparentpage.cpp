#include "transparentpage.h"
#include "statuspanels.h"

#include <QVBoxLayout>

TransparentPage::TransparentPage(QWidget *parent) : QWidget(parent)
{
    setObjectName("TabSheet2");
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    StatusBar2 = new StatusPanels({0}, this);
    StatusBar2->setObjectName("StatusBar2");
    layout->addWidget(StatusBar2);
}
