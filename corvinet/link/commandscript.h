#pragma once
// What the device layer asks of the user script: the frame prefix and the
// command words of the commands the script names. The script engine
// (catalogue/scriptengine.h) answers.
#include <QString>
#include <stdexcept>

// An evaluation failed: a script error, an undefined name, a thrown value, or
// an evaluation that ran past the time limit. Carries the engine's message.
class TScriptError : public std::runtime_error
{
public:
    explicit TScriptError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

class ICommandScript
{
public:
    virtual ~ICommandScript() = default;
    // The text the script's "PrevCmd();" gives: the frame prefix as hex text.
    virtual QString PrevCmd() = 0;
    // The text the script's "GetCmd("name");" gives: a command word as hex
    // text. Both throw TScriptError.
    virtual QString GetCmd(const QString &name) = 0;
};
