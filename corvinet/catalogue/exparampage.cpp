/*
 * Lays out the extension-parameter page. The read and set buttons sit in one row inside the group
 * with a stretch after them, and the parameter tree below takes all the remaining height.
 */
#include "catalogue/exparampage.h"
#include "common/widgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TExParamPage::TExParamPage(QWidget *parent) : QWidget(parent)
{
    setObjectName("TabSheet5");
    auto *layout = new QVBoxLayout(this);
    GroupBoxEx = Make<QGroupBox>(this, "GroupBoxEx", QStringLiteral("扩展参数设置"));
    auto *buttons = new QHBoxLayout(GroupBoxEx);
    Button16 = Make<QPushButton>(GroupBoxEx, "Button16", QStringLiteral("读取"));
    Button17 = Make<QPushButton>(GroupBoxEx, "Button17", QStringLiteral("设置"));
    BitBtn2 = Make<QPushButton>(GroupBoxEx, "BitBtn2", QStringLiteral("图形化I/O配置"));
    // BitBtn2 is created and placed in the row but starts hidden; showing it puts it after the
    // other two buttons.
    BitBtn2->hide();
    buttons->addWidget(Button16);
    buttons->addWidget(Button17);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    layout->addWidget(GroupBoxEx);
    ListView2 = Make<QTreeWidget>(this, "ListView2");
    layout->addWidget(ListView2, 1);
}
