/*
 * Sends every dialog request to a responder: the one set by SetResponder, or else the system's.
 * Each static function packs its arguments into a Call with its kind and title and hands it over.
 * With no responder, a message is dropped, a confirmation or question gives false, a file dialog
 * gives an empty path, and ErrorNoWait runs closed at once. Both pointers are plain globals that
 * are never deleted here, so an installed responder must outlive its installation.
 */
#include "common/dialogs.h"

#include <QCoreApplication>

namespace {
TDialogs::Responder *g_responder = nullptr;
TDialogs::Responder *g_system = nullptr;

// A responder from SetResponder wins over the system's; setting nullptr falls back to the system's
// again.
TDialogs::Responder *Answering()
{
    return g_responder ? g_responder : g_system;
}
} // namespace

QString TDialogs::ProgramName()
{
    return QCoreApplication::applicationName();
}

void TDialogs::SetResponder(Responder *responder)
{
    g_responder = responder;
}

TDialogs::Responder *TDialogs::CurrentResponder()
{
    return g_responder;
}

void TDialogs::SetSystemResponder(Responder *responder)
{
    g_system = responder;
}

void TDialogs::Info(const QString &text)
{
    if (Responder *r = Answering())
        r->Show({Kind::Info, ProgramName(), text, {}, {}, {}});
}

bool TDialogs::Confirm(const QString &text, const QString &title)
{
    Responder *r = Answering();
    return r && r->Confirm({Kind::Confirm, title, text, {}, {}, {}});
}

bool TDialogs::Question(const QString &text, const QString &yes, const QString &no)
{
    Responder *r = Answering();
    return r && r->Confirm({Kind::Question, ProgramName(), text, {}, {}, {yes, no}});
}

void TDialogs::Error(const QString &text)
{
    if (Responder *r = Answering())
        r->Show({Kind::Error, ProgramName(), text, {}, {}, {}});
}

void TDialogs::ErrorNoWait(const QString &text, std::function<void()> closed)
{
    if (Responder *r = Answering())
        r->ShowNoWait({Kind::Error, ProgramName(), text, {}, {}, {}}, std::move(closed));
    else if (closed)
        closed();
}

QString TDialogs::OpenFile(const QString &caption, const QString &dir, const QString &filter)
{
    Responder *r = Answering();
    return r ? r->ChooseFile({Kind::OpenFile, ProgramName(), caption, filter, dir, {}}) : QString();
}

QString TDialogs::SaveFile(const QString &caption, const QString &dir, const QString &filter)
{
    Responder *r = Answering();
    return r ? r->ChooseFile({Kind::SaveFile, ProgramName(), caption, filter, dir, {}}) : QString();
}

void ShowException(const std::exception_ptr &error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // what() is read as UTF-8, which matches TAppError, since it stores its message through
        // toStdString.
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    try {
        TDialogs::Error(text);
    } catch (...) {
        // The error box itself failed: nothing more can be shown.
    }
}
