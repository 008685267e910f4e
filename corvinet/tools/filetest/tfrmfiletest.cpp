#include "tfrmfiletest.h"

TfrmFileTest::TfrmFileTest(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName("frmFileTest");
    setWindowTitle(QStringLiteral("文件收发"));
}
