#include "tools/maintenance.h"

#include "link/commandset.h"
#include "link/datachannel.h"
#include "link/devicehost.h"
#include "common/dialogs.h"
#include "link/frame.h"
#include "link/resultpanel.h"
#include "catalogue/sharedstate.h"

#include <QAction>

void ShowResultText(IResultPanel &panel, const QString &text)
{
    if (!text.isEmpty())
        panel.SetResultPanelText(text);
}

TMaintenance::TMaintenance(TSharedState &state, TDataChannel &channel, TCommandSet &commands, IDeviceHost &host,
                         IResultPanel &panel, QAction *n1, QAction *n6, QObject *parent)
    : QObject(parent), state_(state), channel_(channel), commands_(commands), host_(host), panel_(panel)
{
    connect(n1, &QAction::triggered, this, Guarded([this] { N1Click(); }));
    connect(n6, &QAction::triggered, this, Guarded([this] { N6Click(); }));
}

std::optional<int> TMaintenance::Run(Command command)
{
    if (!ChannelOpenOrTell(channel_))
        return std::nullopt;
    const bool reset = command == Command::Reset;
    const QString question = reset ? QStringLiteral("真的要复位设备吗？") : QStringLiteral("真的要恢复出厂默认设置吗？");
    std::optional<int> result;
    if (TDialogs::Confirm(question, QStringLiteral("提示"))) {
        if (commands_.SetWorkMode(1) < 0)
            return std::nullopt;
        result = reset ? commands_.ResetDevice() : commands_.RestoreDefaults();
        // Restoring the defaults reports in the words of a parameter write
        // (A family, so -3 and -4 read "非法的返回串" and "返回帧校验错误").
        ShowResultText(panel_, ResultText(TResultFamily::A,
                                          reset ? QStringLiteral("复位设备") : QStringLiteral("参数设置"), *result));
    }
    // Also after Cancel: the text the panel holds now.
    host_.LogLine(panel_.ResultPanelText());
    return result;
}

void TMaintenance::N1Click()
{
    Run(Command::RestoreDefaults);
}

void TMaintenance::N6Click()
{
    // A device that acknowledged its reset starts again in work mode 0. After
    // Cancel, a refusal, no reply or a bad reply nothing says it did reset, so
    // the work mode stays as it was (and the next switch is not skipped).
    if (Run(Command::Reset) == DeviceResult::kAck)
        state_.WorkMode = 0;
}
