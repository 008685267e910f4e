#include "plessard/unit2.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TForm2::TForm2(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("数据记录"));
    // Designed as 979 x 563 outside at 233, 204: with a 4-pixel frame and a
    // 30-pixel caption that leaves 971 x 529 inside.
    move(233, 204);
    resize(971, 529);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    // Closing the viewer never ends the program; closing the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setContentsMargins(4, 2, 4, 2);
    Label1->hide();
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Label1);
    layout->addWidget(Memo1);
}
