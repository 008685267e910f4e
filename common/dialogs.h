#pragma once
// One seam for every message box, confirmation, error box and file dialog of
// both programs. The programs call the static functions; they show the
// system's dialogs (common/systemdialogs.h, installed by the application
// object). Tests install a Responder that records each call and answers it
// at once, so that nothing blocks. This part needs QtCore only, so that the
// layers below the windows can report through it.
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <stdexcept>
#include <type_traits>

class QWidget;

class TDialogs
{
public:
    enum class Kind { Info, Confirm, Question, Error, OpenFile, SaveFile };
    struct Call
    {
        Kind kind;
        QString title;
        QString text;  // message, or the dialog's caption for file dialogs
        QString extra; // filter for file dialogs
        QString dir;   // starting folder of file dialogs
        QStringList answers; // a question's buttons, the first one the true answer
    };

    class Responder
    {
    public:
        virtual ~Responder() = default;
        // Confirm: true for OK; a question: true for its first answer. File
        // dialogs: the chosen path, empty for Cancel.
        virtual bool Confirm(const Call &call) = 0;
        virtual QString ChooseFile(const Call &call) = 0;
        virtual void Show(const Call &call) = 0; // Info and Error
        // An error box that does not wait (ErrorNoWait): it is shown, the
        // call returns at once, and closed runs once the box has been closed.
        // A responder without such a box shows it as Show does, then closes.
        virtual void ShowNoWait(const Call &call, std::function<void()> closed)
        {
            Show(call);
            if (closed)
                closed();
        }
    };

    // The program's name: the title of every message box and the error box.
    static QString ProgramName();

    static void Info(const QString &text);
    static bool Confirm(const QString &text, const QString &title);
    // A question with two answers, each a button named by its text: true for
    // the first (yes), false for the other (no), which is also what closing
    // the box gives. With nobody to ask, the answer is no.
    static bool Question(const QString &text, const QString &yes, const QString &no);
    static void Error(const QString &text);
    // The error box for a failure of work that must go on while it is shown
    // (a timer's poll): the call returns at once, with no event loop of the
    // box inside the caller, and closed runs when the box has been closed
    // (at once when nobody shows one). A box that waits keeps the calling
    // slot, and with it its timer, standing until it is closed.
    static void ErrorNoWait(const QString &text, std::function<void()> closed);
    static QString OpenFile(const QString &caption, const QString &dir, const QString &filter);
    static QString SaveFile(const QString &caption, const QString &dir, const QString &filter);

    static void SetResponder(Responder *responder); // nullptr restores the system's dialogs
    static Responder *CurrentResponder();
    // Who answers when no responder is set: the system's dialogs. With none
    // either, a message goes nowhere, a confirmation is Cancel and a file
    // dialog gives no path.
    static void SetSystemResponder(Responder *responder);
};

// Shows an exception in the error box. Used at the one boundary where
// handlers and timer ticks meet the event loop.
void ShowException(const std::exception_ptr &error);

// Wraps an event handler so that no exception leaves it: an exception is shown
// in the error box and the program goes on.
template <class F>
auto Guarded(F handler)
{
    return [handler](auto &&...args) {
        try {
            if constexpr (std::is_invocable_v<const F &, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler(); // a handler that takes none of the signal's arguments
        } catch (...) {
            ShowException(std::current_exception());
        }
    };
}

// A failure reported to the user in the program's own words.
class TAppError : public std::runtime_error
{
public:
    explicit TAppError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};
