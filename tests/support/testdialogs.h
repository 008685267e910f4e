#pragma once
// A TDialogs responder for tests: records every dialog and answers at once.
#include "common/dialogs.h"
#include <QList>
#include <QQueue>

class TestDialogs : public TDialogs::Responder
{
public:
    TestDialogs() { TDialogs::SetResponder(this); }
    ~TestDialogs() override { TDialogs::SetResponder(nullptr); }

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
    void Show(const TDialogs::Call &call) override { calls.append(call); }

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

    QList<TDialogs::Call> calls;
    QQueue<bool> confirmAnswers;   // default OK
    QQueue<QString> fileAnswers;   // default Cancel
};
