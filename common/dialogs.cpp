#include "common/dialogs.h"

#include <QCoreApplication>

namespace {
Dialogs::Responder *g_responder = nullptr;
Dialogs::Responder *g_system = nullptr;

Dialogs::Responder *Answering()
{
    return g_responder ? g_responder : g_system;
}
} // namespace

QString Dialogs::ProgramName()
{
    return QCoreApplication::applicationName();
}

void Dialogs::SetResponder(Responder *responder)
{
    g_responder = responder;
}

Dialogs::Responder *Dialogs::CurrentResponder()
{
    return g_responder;
}

void Dialogs::SetSystemResponder(Responder *responder)
{
    g_system = responder;
}

void Dialogs::Info(const QString &text)
{
    if (Responder *r = Answering())
        r->Show({Kind::Info, ProgramName(), text, {}, {}});
}

bool Dialogs::Confirm(const QString &text, const QString &title)
{
    Responder *r = Answering();
    return r && r->Confirm({Kind::Confirm, title, text, {}, {}});
}

void Dialogs::Error(const QString &text)
{
    if (Responder *r = Answering())
        r->Show({Kind::Error, ProgramName(), text, {}, {}});
}

QString Dialogs::OpenFile(const QString &caption, const QString &dir, const QString &filter)
{
    Responder *r = Answering();
    return r ? r->ChooseFile({Kind::OpenFile, ProgramName(), caption, filter, dir}) : QString();
}

QString Dialogs::SaveFile(const QString &caption, const QString &dir, const QString &filter)
{
    Responder *r = Answering();
    return r ? r->ChooseFile({Kind::SaveFile, ProgramName(), caption, filter, dir}) : QString();
}

void ShowException(const std::exception_ptr &error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    try {
        Dialogs::Error(text);
    } catch (...) {
        // The error box itself failed: nothing more can be shown.
    }
}
