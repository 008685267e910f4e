#pragma once
// A Dialogs responder for tests: records every dialog and answers at once.
#include "common/dialogs.h"
#include <QList>
#include <QQueue>

class TestDialogs : public Dialogs::Responder
{
public:
    TestDialogs() { Dialogs::SetResponder(this); }
    ~TestDialogs() override { Dialogs::SetResponder(nullptr); }

    bool Confirm(const Dialogs::Call &call) override
    {
        calls.append(call);
        return confirmAnswers.isEmpty() ? true : confirmAnswers.dequeue();
    }
    QString ChooseFile(const Dialogs::Call &call) override
    {
        calls.append(call);
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }
    void Show(const Dialogs::Call &call) override { calls.append(call); }

    QStringList Texts(Dialogs::Kind kind) const
    {
        QStringList out;
        for (const auto &c : calls)
            if (c.kind == kind)
                out << c.text;
        return out;
    }
    QStringList Errors() const { return Texts(Dialogs::Kind::Error); }
    QStringList Infos() const { return Texts(Dialogs::Kind::Info); }

    QList<Dialogs::Call> calls;
    QQueue<bool> confirmAnswers;   // default OK
    QQueue<QString> fileAnswers;   // default Cancel
};
