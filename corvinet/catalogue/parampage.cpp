/*
 * Builds page TabSheet1 as a horizontal layout: a main column (banner, SettingsArea, the
 * read/write button row and ListView1) beside Panel12. SettingsArea gets a margin-free vertical
 * layout that is left empty here and exposed as SettingsLayout. Several controls are created with
 * object names and then hidden, so they exist as members without being visible.
 */
#include "catalogue/parampage.h"
#include "common/widgets.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TParamPage::TParamPage(QWidget *parent) : QWidget(parent)
{
    setObjectName("TabSheet1");
    auto *outer = new QHBoxLayout(this);
    auto *main = new QVBoxLayout;
    // Stretch 1 gives the main column all spare width beside Panel12.
    outer->addLayout(main, 1);

    Image1 = Make<QLabel>(this, "Image1");
    Image1->setText(QStringLiteral("Corvinet"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumHeight(40);
    main->addWidget(Image1);

    SettingsArea = Make<QWidget>(this, "SettingsArea");
    SettingsLayout = new QVBoxLayout(SettingsArea);
    // Zero margins line up whatever is added to the area with the rest of the column.
    SettingsLayout->setContentsMargins(0, 0, 0, 0);
    main->addWidget(SettingsArea);

    auto *buttons = new QHBoxLayout;
    btRead = Make<QPushButton>(this, "btRead", QStringLiteral("读取"));
    btRead->setToolTip(QStringLiteral("读取全部参数"));
    btWrite = Make<QPushButton>(this, "btWrite", QStringLiteral("设置"));
    btWrite->setToolTip(QStringLiteral("设置当前选中参数"));
    BitBtn1 = Make<QPushButton>(this, "BitBtn1", QStringLiteral("图形化I/O配置"));
    buttons->addWidget(btRead);
    buttons->addWidget(btWrite);
    buttons->addWidget(BitBtn1);
    buttons->addStretch(1);
    main->addLayout(buttons);

    ListView1 = Make<QTreeWidget>(this, "ListView1");
    // Stretch 1 lets the list take the spare height under the button row.
    main->addWidget(ListView1, 1);

    Panel12 = Make<QWidget>(this, "Panel12");
    outer->addWidget(Panel12);

    CheckBox1 = Make<QCheckBox>(this, "CheckBox1", QStringLiteral("显示数据"));
    CheckBox7 = Make<QCheckBox>(this, "CheckBox7", QStringLiteral("显示串口数据"));
    // Both boxes start checked even though they are hidden.
    CheckBox1->setChecked(true);
    CheckBox7->setChecked(true);
    CheckBox4 = Make<QCheckBox>(this, "CheckBox4", QStringLiteral("定时查询设置"));
    CheckBox6 = Make<QCheckBox>(this, "CheckBox6", QStringLiteral("终止测试"));
    Shape1 = Make<QFrame>(this, "Shape1");
    Shape2 = Make<QFrame>(this, "Shape2");
    Memo11 = Make<QPlainTextEdit>(this, "Memo11");
    filename = Make<QPlainTextEdit>(this, "filename");
    // BitBtn1 sits in the button row but is hidden, so the row shows only the read and write
    // buttons. Hidden widgets remain children of the page.
    for (QWidget *w : std::initializer_list<QWidget *>{CheckBox1, CheckBox7, CheckBox4, CheckBox6, Shape1,
                                                       Shape2, BitBtn1, Memo11, filename, Panel12})
        w->hide();
}
