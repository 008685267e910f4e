#include "catalogue/scriptengine.h"

#include <QJSEngine>
#include <QJSValue>
#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <thread>


TScriptTimeout::TScriptTimeout()
    : TScriptError(QStringLiteral("Script interrupted: it ran longer than the time limit"))
{
}

// Interrupts an evaluation that runs past the time limit. The evaluating
// thread only publishes its start time; the watchdog thread checks it a few
// times per limit, so a normal evaluation pays two uncontended locks.
class ScriptEngine::Watchdog
{
public:
    Watchdog(QJSEngine *engine, std::chrono::milliseconds limit)
        : engine_(engine), limit_(limit),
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

    void Begin()
    {
        std::lock_guard lock(stateMutex_);
        startedNs_ = NowNs();
    }
    // After End() returns no interrupt can reach the engine any more.
    void End()
    {
        std::lock_guard lock(stateMutex_);
        startedNs_ = 0;
    }
    bool Fired() const { return fired_.load(); }
    void Reset()
    {
        fired_.store(false);
        engine_->setInterrupted(false);
    }

private:
    static int64_t NowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void Loop()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, step_);
            std::lock_guard state(stateMutex_);
            if (startedNs_ != 0 && !fired_.load()
                && NowNs() - startedNs_
                       > std::chrono::duration_cast<std::chrono::nanoseconds>(limit_).count()) {
                fired_.store(true);
                engine_->setInterrupted(true);
            }
        }
    }

    QJSEngine *engine_;
    std::chrono::milliseconds limit_;
    std::chrono::milliseconds step_;
    std::mutex stateMutex_;
    int64_t startedNs_ = 0;
    std::atomic<bool> fired_{false};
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

ScriptEngine::ScriptEngine(std::chrono::milliseconds timeLimit)
    : engine_(std::make_unique<QJSEngine>())
{
    // Only the language itself: no console, no translation, no module loader
    // or file access is installed.
    watchdog_ = std::make_unique<Watchdog>(engine_.get(), timeLimit);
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
    struct Watched
    {
        Watchdog &dog;
        explicit Watched(Watchdog &d) : dog(d) { dog.Begin(); }
        ~Watched() { dog.End(); }
    };
    T result{};
    QString failure;
    bool failed = false;
    {
        const Watched watched(*watchdog_);
        QStringList thrown;
        const QJSValue v = engine_->evaluate(text, QString(), 1, &thrown);
        if (!watchdog_->Fired()) {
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
    if (watchdog_->Fired()) {
        watchdog_->Reset();
        throw TScriptTimeout();
    }
    if (failed)
        throw TScriptError(failure);
    return result;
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
