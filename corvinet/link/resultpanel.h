#pragma once
// The result panel of the main window (the last panel of StatusBar1), for the
// commands that show a text there without logging it, or log the text it
// already holds.
#include <QString>

class IResultPanel
{
public:
    virtual ~IResultPanel() = default;
    virtual QString ResultPanelText() const = 0;
    virtual void SetResultPanelText(const QString &text) = 0;
};
