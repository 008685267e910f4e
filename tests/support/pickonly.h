#pragma once
// A drop-down that takes picks only: typed keys on the box or in its open
// list choose nothing, the arrow keys still pick. The box starts at "1" and
// "10" follows it.
#include <QAbstractItemView>
#include <QComboBox>
#include <QString>
#include <QtTest>

inline void CheckTakesPicksOnly(QComboBox *box)
{
    QTest::keyClicks(box, "5");
    QTest::keyClicks(box, "1000");
    QCOMPARE(box->currentText(), QString("1"));
    box->showPopup();
    QTest::keyClicks(box->view(), "5");
    QTest::keyClick(box->view(), Qt::Key_Return);
    QCOMPARE(box->currentText(), QString("1"));
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), QString("10"));
}
