#include "modempage.h"
#include "widgets.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

ModemPage::ModemPage(QWidget *parent) : QWidget(parent)
{
    setObjectName("TabSheet4");
    auto *layout = new QVBoxLayout(this);
    Memo8 = Make<QPlainTextEdit>(this, "Memo8");
    Edit5 = Make<QLineEdit>(this, "Edit5");
    layout->addWidget(Memo8, 1);
    layout->addWidget(Edit5);
}
