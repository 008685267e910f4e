#pragma once
// Time of day as the log lines of both programs write it.
#include <QLocale>
#include <QString>

// The locale's long time format without its time-zone field ("t"), which the
// platform's time text does not carry; "HH:mm:ss" when nothing is left.
QString TimeFormatWithoutZone(const QLocale &locale);
