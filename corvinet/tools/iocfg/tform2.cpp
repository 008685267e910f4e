#include "tform2.h"
#include "widgets.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TForm2::TForm2(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName("Form2");
    setWindowTitle(QStringLiteral("命令执行窗口"));
    auto *layout = new QVBoxLayout(this);
    ListView1 = Make<QTreeWidget>(this, "ListView1");
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({QStringLiteral("命令名称"), QStringLiteral("OnClick"), QStringLiteral("OnReply")});
    Memo1 = Make<QPlainTextEdit>(this, "Memo1");
    layout->addWidget(ListView1, 1);
    layout->addWidget(Memo1, 1);
    auto *buttons = new QHBoxLayout;
    Button1 = Make<QPushButton>(this, "Button1", QStringLiteral("确定"));
    Button2 = Make<QPushButton>(this, "Button2");
    Button2->hide();
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &QWidget::hide);
}
