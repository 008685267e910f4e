#pragma once
// The one JavaScript engine of the program. Every text it evaluates shares one
// global scope for the whole run: what the user script defines and what one
// evaluation assigns stays there for every later evaluation.
#include "link/commandscript.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

class QJSEngine;
class TScriptBudget;

// Evaluations fail with TScriptError (link/commandscript.h).

// The evaluation was stopped, in the same way, because it ran past the time
// limit, because it made the program grow past the memory bound, or it was
// not run at all because the operation it belongs to had used up its time
// for scripts (TScriptBudget).
class TScriptTimeout : public TScriptError
{
public:
    // What stopped it: the time (the time limit, or the operation's budget
    // used up) or the memory bound.
    enum class TCause { Time, Memory };

    TScriptTimeout(); // ran past the time limit
    explicit TScriptTimeout(const QString &message, TCause cause = TCause::Time);
    TCause Cause() const { return cause_; }

private:
    TCause cause_ = TCause::Time;
};

class ScriptEngine : public ICommandScript
{
public:
    // How much an evaluation may grow the program's memory before it is
    // stopped: well above what any snippet or user script needs, well below
    // what would push a 4 GB PC into swapping.
    static constexpr qint64 kMemoryBoundBytes = qint64(300) * 1024 * 1024;

    // An evaluation running longer than `timeLimit` is interrupted and fails
    // with TScriptTimeout. The limit covers the whole call: the evaluation and
    // the conversion of its result (or of what it threw) to text or number,
    // which runs the value's own toString()/valueOf() when it has them.
    // An evaluation that makes the program's memory grow by more than
    // `memoryBound` bytes is stopped the same way (0: no bound). After a
    // stopped evaluation the engine's garbage is collected, so that what the
    // evaluation built is given back; after a stop for memory the globals it
    // assigned objects or texts to are emptied first, since what they hold
    // is what grew.
    explicit ScriptEngine(std::chrono::milliseconds timeLimit = std::chrono::seconds(10),
                          qint64 memoryBound = kMemoryBoundBytes);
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

    // How many evaluations so far failed with TScriptTimeout (stopped, or not
    // run for a used-up budget): callers that ignore the errors of single
    // evaluations compare it before and after to tell that one happened.
    int StopCount() const { return stopCount_; }

private:
    friend class TScriptBudget;
    class Watchdog;
    std::unique_ptr<QJSEngine> engine_; // goes after the watchdog and the global object
    std::unique_ptr<Watchdog> watchdog_;
    std::chrono::nanoseconds timeLimit_;
    QString disabledReason_;
    class GlobalHolder;
    std::unique_ptr<GlobalHolder> global_;
    TScriptBudget *budget_ = nullptr; // the innermost budget alive, if any
    int stopCount_ = 0;
    template <typename T, typename Convert>
    T Run(const QString &text, Convert convert);
    void ClearAssignedGlobals(const QString &text);
};

// One operation's time for scripts. While a budget lives, the evaluations of
// its engine together get at most the engine's time limit, instead of each
// its own: a load or a read whose rows' snippets all run long ends within
// about the one limit, not the limit once per row. Only the time spent
// evaluating counts (a wait for the device between two evaluations does
// not), and of each evaluation only what it takes past its first
// kUncharged: the many quick evaluations of a large definition file (tens
// of microseconds each, a second or more in all for 100000 rows) use none
// of it, also when a busy PC holds one up for a while, so a file loads
// whole however many rows it has, as it always did.
// A stopped evaluation (time limit, memory bound) uses up what was left.
// Once the time is used up, every further evaluation fails at once with
// TScriptTimeout, without running. An operation begun while another one
// waits (a nested command) has a budget of its own when it makes one; the
// outer one's time stands still meanwhile. Without an engine it does nothing.
class TScriptBudget
{
public:
    static constexpr std::chrono::milliseconds kUncharged{50};

    explicit TScriptBudget(ScriptEngine *engine);
    ~TScriptBudget();
    TScriptBudget(const TScriptBudget &) = delete;
    TScriptBudget &operator=(const TScriptBudget &) = delete;

private:
    friend class ScriptEngine;
    ScriptEngine *engine_;
    TScriptBudget *outer_ = nullptr;
    std::chrono::nanoseconds spent_{0};
};

// The statement that assigns `value` to the script variable `name` as a
// double-quoted string literal: backslash and double quote escaped, line
// breaks and other control characters as escapes, so that no value can end
// the literal early. With `semicolon` the statement ends in ";".
QString ScriptAssign(const QString &name, const QString &value, bool semicolon);
