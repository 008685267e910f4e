#pragma once
// The one JavaScript engine of the program. Every text it evaluates shares one
// global scope for the whole run: what the user script defines and what one
// evaluation assigns stays there for every later evaluation.
#include "link/commandscript.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

class QJSEngine;

// Evaluations fail with TScriptError (link/commandscript.h).

// The evaluation, or the conversion of its result, ran past the time limit
// and was stopped.
class TScriptTimeout : public TScriptError
{
public:
    TScriptTimeout();
};

class ScriptEngine : public ICommandScript
{
public:
    // An evaluation running longer than `timeLimit` is interrupted and fails
    // with TScriptTimeout. The limit covers the whole call: the evaluation and
    // the conversion of its result (or of what it threw) to text or number,
    // which runs the value's own toString()/valueOf() when it has them.
    explicit ScriptEngine(std::chrono::milliseconds timeLimit = std::chrono::seconds(10));
    ~ScriptEngine() override;
    ScriptEngine(const ScriptEngine &) = delete;
    ScriptEngine &operator=(const ScriptEngine &) = delete;

    // Evaluates a text; the value of its last expression as text, undefined as
    // the empty text. Throws TScriptError.
    QString Eval(const QString &text);
    // The value of a text as an integer (for "Length"). Throws TScriptError.
    int EvalInt(const QString &text);

    // ICommandScript: "PrevCmd();" and "GetCmd("name");".
    QString PrevCmd() override;
    QString GetCmd(const QString &name) override;

    // Makes every later evaluation fail with this reason (the engine could not
    // be set up or the user script could not be read).
    void Disable(const QString &reason);

private:
    class Watchdog;
    std::unique_ptr<QJSEngine> engine_; // goes after the watchdog and the global object
    std::unique_ptr<Watchdog> watchdog_;
    QString disabledReason_;
    class GlobalHolder;
    std::unique_ptr<GlobalHolder> global_;
    template <typename T, typename Convert>
    T Run(const QString &text, Convert convert);
};

// The statement that assigns `value` to the script variable `name` as a
// double-quoted string literal: backslash and double quote escaped, line
// breaks and other control characters as escapes, so that no value can end
// the literal early. With `semicolon` the statement ends in ";".
QString ScriptAssign(const QString &name, const QString &value, bool semicolon);
