#pragma once
// A TDialogs responder for tests: records every dialog and answers at once.
//
// Error boxes can be held open, as they are while the user is away: with
// holdErrors set, an error box that does not wait (ErrorNoWait) stays open
// until CloseErrors(), and one that waits (Error) keeps its caller inside an
// event loop of the box's own, as a real modal box does, until CloseErrors()
// or, at the latest, kHeldMs later. A held box that waits thus stops
// whatever called it, and a test that holds boxes open has to go on from the
// event loop (timers, notifiers) rather than from its own body.
#include "common/dialogs.h"
#include <QEventLoop>
#include <QList>
#include <QQueue>
#include <QTimer>
#include <functional>
#include <utility>

class TestDialogs : public TDialogs::Responder
{
public:
    static constexpr int kHeldMs = 30000;

    TestDialogs() { TDialogs::SetResponder(this); }
    ~TestDialogs() override
    {
        TDialogs::SetResponder(nullptr);
        for (QEventLoop *loop : std::as_const(waiting_))
            loop->quit();
    }

    bool Confirm(const TDialogs::Call &call) override
    {
        calls.append(call);
        return confirmAnswers.isEmpty() ? true : confirmAnswers.dequeue();
    }
    QString ChooseFile(const TDialogs::Call &call) override
    {
        calls.append(call);
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }
    void Show(const TDialogs::Call &call) override
    {
        calls.append(call);
        if (!holdErrors || call.kind != TDialogs::Kind::Error)
            return;
        QEventLoop loop;
        QTimer::singleShot(kHeldMs, &loop, &QEventLoop::quit);
        waiting_.append(&loop);
        loop.exec();
        waiting_.removeOne(&loop);
    }
    void ShowNoWait(const TDialogs::Call &call, std::function<void()> closed) override
    {
        calls.append(call);
        if (holdErrors)
            open_.append(std::move(closed));
        else if (closed)
            closed();
    }

    // Error boxes shown and not closed yet.
    int OpenErrors() const { return int(open_.size() + waiting_.size()); }
    // Closes every error box held open.
    void CloseErrors()
    {
        for (QEventLoop *loop : std::exchange(waiting_, {}))
            loop->quit();
        const QList<std::function<void()>> open = std::exchange(open_, {});
        for (const std::function<void()> &closed : open)
            if (closed)
                closed();
    }

    QStringList Texts(TDialogs::Kind kind) const
    {
        QStringList out;
        for (const auto &c : calls)
            if (c.kind == kind)
                out << c.text;
        return out;
    }
    QStringList Errors() const { return Texts(TDialogs::Kind::Error); }
    QStringList Infos() const { return Texts(TDialogs::Kind::Info); }
    QStringList Questions() const { return Texts(TDialogs::Kind::Question); }

    QList<TDialogs::Call> calls;
    QQueue<bool> confirmAnswers;   // confirmations and questions; default OK (a question's first answer)
    QQueue<QString> fileAnswers;   // default Cancel
    bool holdErrors = false;       // error boxes stay open until CloseErrors()

private:
    QList<std::function<void()>> open_;
    QList<QEventLoop *> waiting_;
};
