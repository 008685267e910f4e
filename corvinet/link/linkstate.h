#pragma once
// The shared fields that the device layer reads and writes, and the user
// script it asks. The main window's shared state (catalogue/sharedstate.h)
// is a link state with the fields of the catalogue and the tools added.
#include <QByteArray>
#include <cstdint>

class ICommandScript;

struct TLinkState
{
    int AdminLevel = 0;   // 0 normal, 1 every frame logged, 2 "0091" editable
    QByteArray CmdPrefix; // prefix bytes of the last frame built
    bool AbortWait = false; // the main window is closing
    uint8_t WorkMode = 0; // 0 transparent, 1 configuration
    int MainChannel = 0;  // parameter channel of the main list
    int CurChannel = 0;   // parameter channel last selected; -1 none

    // The user script of the moment; nullptr when there is none.
    virtual ICommandScript *CommandScript() const = 0;

protected:
    TLinkState() = default;
    virtual ~TLinkState() = default;
    TLinkState(const TLinkState &) = delete;
    TLinkState &operator=(const TLinkState &) = delete;
};
