#pragma once
// The two maintenance commands of the main menu: restore the factory
// defaults (N1) and reset the device (N6). Each checks the data channel,
// asks for confirmation, runs its command and logs the result panel's text.
#include "link/datachannel.h"

#include <QObject>
#include <optional>

class TCommandSet;
class TDataChannel;
class IDeviceHost;
class IResultPanel;
class QAction;
struct TSharedState;

// The result panel takes the text of a result; a result without a text
// leaves the panel as it was.
void ShowResultText(IResultPanel &panel, const QString &text);

class TMaintenance : public QObject
{
    Q_OBJECT
public:
    // Connects itself to the menu items n1 and n6.
    TMaintenance(TSharedState &state, TDataChannel &channel, TCommandSet &commands, IDeviceHost &host,
                IResultPanel &panel, QAction *n1, QAction *n6, QObject *parent = nullptr);

    void N1Click();
    void N6Click();

private:
    enum class Command { RestoreDefaults, Reset };
    // The device's result (TDeviceResult) of the command it was sent; none
    // when nothing was sent: the channel was closed, the confirmation was
    // cancelled or the work-mode step stopped it. Logs the result panel's
    // text unless the channel or the work-mode step stopped it.
    std::optional<int> Run(Command command);

    TSharedState &state_;
    TDataChannel &channel_;
    TCommandSet &commands_;
    IDeviceHost &host_;
    IResultPanel &panel_;
};
