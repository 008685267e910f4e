#include "catalogue/scriptengine.h"

#include <QJSEngine>
#include <QJSValue>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(Q_OS_WIN)
// GetProcessMemoryInfo as exported by kernel32 (Windows 7 and later), so
// that no import library beyond the system's own is needed.
#ifndef PSAPI_VERSION
#define PSAPI_VERSION 2
#endif
#ifndef NOMINMAX
#define NOMINMAX // std::min and std::max, not the macros
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <psapi.h>
#elif defined(Q_OS_LINUX)
#include <QFile>
#include <unistd.h>
#endif

namespace {

const char kTimeLimitMessage[] = "Script interrupted: it ran longer than the time limit";
const char kBudgetMessage[] = "Script not run: the scripts of this operation have used up the time limit";

QString MemoryMessage(qint64 bound)
{
    return QStringLiteral("Script interrupted: it made the program grow by more than %1 MB")
        .arg(bound / (1024 * 1024));
}

// The memory the program holds in RAM now, in bytes (the working set on
// Windows, the resident set on Linux); -1 where it cannot be told, which
// leaves evaluations without a memory bound.
qint64 ProcessMemoryBytes()
{
#if defined(Q_OS_WIN)
    PROCESS_MEMORY_COUNTERS counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return qint64(counters.WorkingSetSize);
#elif defined(Q_OS_LINUX)
    // The second field of statm: resident pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    const QList<QByteArray> fields = statm.read(128).split(' ');
    bool ok = false;
    const qint64 pages = fields.size() > 1 ? fields.at(1).toLongLong(&ok) : 0;
    return ok ? pages * qint64(sysconf(_SC_PAGESIZE)) : -1;
#else
    return -1;
#endif
}

} // namespace

TScriptTimeout::TScriptTimeout() : TScriptError(QString::fromLatin1(kTimeLimitMessage))
{
}

TScriptTimeout::TScriptTimeout(const QString &message, TCause cause) : TScriptError(message), cause_(cause)
{
}

// Interrupts an evaluation that runs past its time or grows the program past
// the memory bound. The evaluating thread only publishes its start and the
// time it may take; the watchdog thread checks them a few times per limit
// while it is idle, and every kBusyStep while an evaluation runs, reading the
// program's memory as well. The memory an evaluation starts from is the one
// the watchdog reads when it first sees the evaluation running, so short
// evaluations pay no memory reading at all: a normal evaluation pays two
// uncontended locks.
class ScriptEngine::Watchdog
{
public:
    enum class TStop { None, Time, Memory };

    Watchdog(QJSEngine *engine, std::chrono::milliseconds limit, qint64 memoryBound)
        : engine_(engine), memoryBound_(memoryBound),
          step_(std::max<std::chrono::milliseconds>(std::chrono::milliseconds(5),
                                                    std::min<std::chrono::milliseconds>(limit / 4, std::chrono::milliseconds(250)))),
          thread_([this] { Loop(); })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // An evaluation begins that may take `allowedNs`.
    void Begin(int64_t allowedNs)
    {
        std::lock_guard lock(stateMutex_);
        startedNs_ = NowNs();
        allowedNs_ = allowedNs;
        ++sequence_;
    }
    // After End() returns no interrupt can reach the engine any more. The
    // time the evaluation took, in ns.
    int64_t End()
    {
        std::lock_guard lock(stateMutex_);
        const int64_t took = NowNs() - startedNs_;
        startedNs_ = 0;
        return took;
    }
    TStop Fired() const { return fired_.load(); }
    qint64 MemoryBound() const { return memoryBound_; }
    void Reset()
    {
        fired_.store(TStop::None);
        engine_->setInterrupted(false);
    }

private:
    static constexpr std::chrono::milliseconds kBusyStep{20};

    static int64_t NowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Under stateMutex_.
    void Fire(TStop why)
    {
        fired_.store(why);
        engine_->setInterrupted(true);
    }

    void Loop()
    {
        std::unique_lock lock(mutex_);
        bool busy = false;
        while (!stop_) {
            wake_.wait_for(lock, busy ? std::min(step_, std::chrono::milliseconds(kBusyStep)) : step_);
            uint64_t sequence;
            {
                std::lock_guard state(stateMutex_);
                busy = startedNs_ != 0;
                sequence = sequence_;
                if (busy && fired_.load() == TStop::None && NowNs() - startedNs_ > allowedNs_)
                    Fire(TStop::Time);
                if (!busy || fired_.load() != TStop::None || memoryBound_ <= 0)
                    continue;
            }
            // Read outside the lock: the evaluation may end meanwhile, which
            // the sequence number tells.
            const qint64 memory = ProcessMemoryBytes();
            if (memory < 0)
                continue;
            std::lock_guard state(stateMutex_);
            if (startedNs_ == 0 || sequence_ != sequence || fired_.load() != TStop::None)
                continue;
            if (baseSequence_ != sequence) {
                baseSequence_ = sequence;
                baseMemory_ = memory;
            } else if (memory - baseMemory_ > memoryBound_) {
                Fire(TStop::Memory);
            }
        }
    }

    QJSEngine *engine_;
    qint64 memoryBound_;
    std::chrono::milliseconds step_;
    std::mutex stateMutex_;
    int64_t startedNs_ = 0;
    int64_t allowedNs_ = 0;
    uint64_t sequence_ = 0;
    uint64_t baseSequence_ = 0; // watchdog thread only
    qint64 baseMemory_ = 0;     // watchdog thread only
    std::atomic<TStop> fired_{TStop::None};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// Keeps an engine-owned value alive for the engine's lifetime, which makes
// every evaluate() considerably cheaper.
class ScriptEngine::GlobalHolder
{
public:
    explicit GlobalHolder(QJSEngine *e) : global(e->globalObject()) {}
    QJSValue global;
};

ScriptEngine::ScriptEngine(std::chrono::milliseconds timeLimit, qint64 memoryBound)
    : engine_(std::make_unique<QJSEngine>()), timeLimit_(timeLimit)
{
    // Only the language itself: no console, no translation, no module loader
    // or file access is installed.
    watchdog_ = std::make_unique<Watchdog>(engine_.get(), timeLimit, memoryBound);
    global_ = std::make_unique<GlobalHolder>(engine_.get());
}

ScriptEngine::~ScriptEngine()
{
    watchdog_.reset();
    global_.reset();
}

void ScriptEngine::Disable(const QString &reason)
{
    disabledReason_ = reason;
}

// Evaluates a text and converts what came out, all under the watchdog: the
// conversions call the value's own toString()/valueOf() (or a redefined
// Error.prototype.toString), which is user code as much as the text is.
template <typename T, typename Convert>
T ScriptEngine::Run(const QString &text, Convert convert)
{
    if (!disabledReason_.isEmpty())
        throw TScriptError(QStringLiteral("Script engine not available: %1").arg(disabledReason_));
    TScriptBudget *const budget = budget_;
    std::chrono::nanoseconds allowed = timeLimit_;
    if (budget) {
        const std::chrono::nanoseconds left = timeLimit_ - budget->spent_;
        if (left.count() <= 0) {
            ++stopCount_;
            throw TScriptTimeout(QString::fromLatin1(kBudgetMessage));
        }
        allowed = std::min<std::chrono::nanoseconds>(timeLimit_, left + TScriptBudget::kUncharged);
    }
    struct Watched
    {
        Watchdog &dog;
        TScriptBudget *budget;
        Watched(Watchdog &d, TScriptBudget *b, std::chrono::nanoseconds allowed) : dog(d), budget(b)
        {
            dog.Begin(allowed.count());
        }
        ~Watched()
        {
            const std::chrono::nanoseconds took(dog.End());
            if (budget && took > TScriptBudget::kUncharged)
                budget->spent_ += took - TScriptBudget::kUncharged;
        }
    };
    T result{};
    QString failure;
    bool failed = false;
    {
        const Watched watched(*watchdog_, budget, allowed);
        QStringList thrown;
        const QJSValue v = engine_->evaluate(text, QString(), 1, &thrown);
        if (watchdog_->Fired() == Watchdog::TStop::None) {
            if (v.isError()) {
                failed = true;
                failure = v.toString();
            } else if (!thrown.isEmpty()) {
                failed = true;
                failure = QStringLiteral("Uncaught exception: %1").arg(v.toString());
            } else {
                result = convert(v);
            }
        }
    }
    if (const Watchdog::TStop why = watchdog_->Fired(); why != Watchdog::TStop::None) {
        watchdog_->Reset();
        ++stopCount_;
        // A stopped evaluation uses up what was left of the operation's time.
        if (budget)
            budget->spent_ = timeLimit_;
        if (why == Watchdog::TStop::Memory)
            ClearAssignedGlobals(text);
        // What the stopped evaluation built and no longer reaches goes now,
        // not at some later collection.
        engine_->collectGarbage();
        if (why == Watchdog::TStop::Memory)
            throw TScriptTimeout(MemoryMessage(watchdog_->MemoryBound()), TScriptTimeout::TCause::Memory);
        throw TScriptTimeout();
    }
    if (failed)
        throw TScriptError(failure);
    return result;
}

// After a stop for memory: the globals that the text declares or assigns to
// and that now hold an object (not a function) or a text are set to
// undefined, so that what they hold can be collected. What holds the memory
// is in them: a stopped snippet such as `var a=[]; while(1) a.push(...)`
// keeps all it built in its global `a`. Functions stay, whatever the text
// says, and so does every global that the text does not name as the target
// of a "var" or an assignment; so do properties with a getter or setter.
// The emptying runs under the watchdog too: it calls the language's own
// functions, which the user script may have replaced.
void ScriptEngine::ClearAssignedGlobals(const QString &text)
{
    static const QRegularExpression declared(QStringLiteral("\\bvar\\s+([A-Za-z_$][\\w$]*)"));
    // name =, name +=, name <<= ... (not ==, =>, a.name = or a["name"] =)
    static const QRegularExpression assigned(
        QStringLiteral("(?<![\\w$.])([A-Za-z_$][\\w$]*)\\s*(?:[-+*/%&|^]|<<|>>>?|\\*\\*)?=(?![=>])"));
    QSet<QString> names;
    for (const QRegularExpression *pattern : {&declared, &assigned}) {
        auto matches = pattern->globalMatch(text);
        while (matches.hasNext())
            names.insert(matches.next().captured(1));
    }
    if (names.isEmpty())
        return;
    QStringList quoted;
    for (const QString &name : std::as_const(names))
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    const QString clear =
        QStringLiteral("(function(g, n) { for (var i = 0; i < n.length; i++) {"
                       " var d = Object.getOwnPropertyDescriptor(g, n[i]);"
                       " if (d && d.writable && (typeof d.value == 'string'"
                       " || (typeof d.value == 'object' && d.value !== null))) g[n[i]] = undefined; } })(this, [%1]);")
            .arg(quoted.join(QLatin1Char(',')));
    const std::chrono::nanoseconds allowed = std::min<std::chrono::nanoseconds>(timeLimit_, std::chrono::seconds(1));
    watchdog_->Begin(allowed.count());
    engine_->evaluate(clear);
    watchdog_->End();
    watchdog_->Reset();
}

QString ScriptEngine::Eval(const QString &text)
{
    return Run<QString>(text, [](const QJSValue &v) { return v.isUndefined() ? QString() : v.toString(); });
}

int ScriptEngine::EvalInt(const QString &text)
{
    return Run<int>(text, [](const QJSValue &v) { return v.isUndefined() ? 0 : v.toInt(); });
}

QString ScriptEngine::PrevCmd()
{
    return Eval(QStringLiteral("PrevCmd();"));
}

QString ScriptEngine::GetCmd(const QString &name)
{
    return Eval(QStringLiteral("GetCmd(\"%1\");").arg(name));
}

TScriptBudget::TScriptBudget(ScriptEngine *engine) : engine_(engine)
{
    if (!engine_)
        return;
    outer_ = engine_->budget_;
    engine_->budget_ = this;
}

TScriptBudget::~TScriptBudget()
{
    if (engine_)
        engine_->budget_ = outer_;
}

QString ScriptAssign(const QString &name, const QString &value, bool semicolon)
{
    QString s;
    s.reserve(name.size() + value.size() + 4);
    s += name;
    s += QLatin1String("=\"");
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': s += QLatin1String("\\\\"); break;
        case '"': s += QLatin1String("\\\""); break;
        case '\n': s += QLatin1String("\\n"); break;
        case '\r': s += QLatin1String("\\r"); break;
        case 0x2028: s += QLatin1String("\\u2028"); break;
        case 0x2029: s += QLatin1String("\\u2029"); break;
        default:
            if (c.unicode() < 0x20)
                s += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
            else
                s += c;
        }
    }
    s += QLatin1Char('"');
    if (semicolon)
        s += QLatin1Char(';');
    return s;
}
