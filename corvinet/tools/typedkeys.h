#pragma once
// The key filters of the test pages' input controls. A control takes some
// typed characters and drops the others; one rule applies the choice alike to
// key presses and to the text an input method commits, so what a control
// takes does not depend on how the text was typed.
#include <QChar>
#include <functional>

class QEvent;

// A hex digit: 0 to 9 and A to F, also a to f when lowerToo.
bool IsHexDigit(QChar c, bool lowerToo);

// The rule of the hex inputs: a hex digit (IsHexDigit) or backspace (8).
bool HexKeyTaken(QChar c, bool lowerToo);

// Applies a control's choice of characters (takes(c) is true for each one the
// control takes) to an event the control receives; true when the event is to
// be dropped. A key press that types no character passes (cursor keys and
// the like), and so does Delete, which some platforms give the character 7F:
// it edits, it types nothing. Any other key press is dropped unless the
// control takes every character it types. Text an input method commits is
// typed text too: what the control does not take is removed from it before
// it reaches the control, and the event goes on.
bool DropsTypedText(QEvent *event, const std::function<bool(QChar)> &takes);
