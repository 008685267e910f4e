/*
 * Reads an ONCLICK result into its TYPE, CMD and DATA texts, then turns them into the bytes to
 * send. For Packet, the command word and the payload are left for the caller to frame.
 */
#include "tools/iocfg/buttonaction.h"

#include "common/codepage.h"
#include "link/frame.h"
#include "catalogue/json/jsonvalue.h"

TScriptButtonAction ReadButtonAction(const QString &onClickResult)
{
    const std::shared_ptr<TJsonValue> value = TJsonValue::ParseFirstValue(onClickResult);
    TScriptButtonAction action;
    // A value that parses but is not an object leaves all three texts empty, so PlanButtonSend
    // then takes the Raw case.
    if (value->IsObject()) {
        action.Type = value->Text(u"TYPE");
        action.Cmd = value->Text(u"CMD");
        action.Data = value->Text(u"DATA");
    }
    return action;
}

TButtonSend PlanButtonSend(const TScriptButtonAction &action, const QString &onClickResult)
{
    TButtonSend send;
    if (action.Type == QLatin1String("PACKET")) {
        send.Kind = TButtonSendKind::Packet;
        send.Word = CommandWordFromText(action.Cmd);
        send.Bytes = HexTextToBytes(action.Data);
    } else if (action.Type == QLatin1String("HEX")) {
        send.Kind = TButtonSendKind::Hex;
        send.Bytes = HexTextToBytes(action.Data);
        send.LogLine = QStringLiteral("下行HEX：") + action.Data;
    } else if (action.Type == QLatin1String("ASCII")) {
        send.Kind = TButtonSendKind::Ascii;
        send.Bytes = ToAnsi(action.Cmd);
        send.LogLine = QStringLiteral("下行ASCII：") + action.Cmd;
    } else {
        send.Kind = TButtonSendKind::Raw;
        send.Bytes = ToAnsi(onClickResult);
    }
    return send;
}
