/*
 * Key filtering for input controls: IsHexDigit and HexKeyTaken decide character by character, and
 * DropsTypedText applies any such choice to a key press or to text committed by an input method.
 */
#include "tools/typedkeys.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>
#include <iterator>

namespace {
constexpr char16_t kBackspace = 8;
} // namespace

bool IsHexDigit(QChar c, bool lowerToo)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (lowerToo && u >= 'a' && u <= 'f');
}

bool HexKeyTaken(QChar c, bool lowerToo)
{
    return IsHexDigit(c, lowerToo) || c.unicode() == kBackspace;
}

bool DropsTypedText(QEvent *event, const std::function<bool(QChar)> &takes)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Delete and keys that type nothing always pass, so cursor movement and editing still
        // reach the control.
        if (key->key() == Qt::Key_Delete || text.isEmpty())
            return false;
        return !std::all_of(text.begin(), text.end(), takes);
    }
    if (event->type() == QEvent::InputMethod) {
        auto *input = static_cast<QInputMethodEvent *>(event);
        const QString commit = input->commitString();
        QString kept;
        std::copy_if(commit.begin(), commit.end(), std::back_inserter(kept), takes);
        // Only a commit that lost characters is rewritten, and its replacement start and length
        // are kept.
        if (kept != commit)
            input->setCommitString(kept, input->replacementStart(), input->replacementLength());
    }
    return false;
}
