#pragma once
// The hidden password box: Ctrl+A in the log memo shows it, Enter checks the
// typed text against the two passwords and raises the access level.
#include <QObject>

class QLineEdit;
class QPlainTextEdit;
struct TSharedState;

class TAccessLevels : public QObject
{
    Q_OBJECT
public:
    TAccessLevels(TSharedState &state, QPlainTextEdit *memo1, QLineEdit *maskEdit3, QObject *parent = nullptr);

    void Memo1KeyPress(QChar key);
    void MaskEdit3KeyPress(QChar key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TSharedState &state_;
    QPlainTextEdit *memo1_;
    QLineEdit *maskEdit3_;
};
