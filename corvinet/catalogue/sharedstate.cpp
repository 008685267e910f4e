/*
 * Builds and ends the shared state, and gives the device layer its script engine as the
 * command-script interface.
 */
#include "catalogue/sharedstate.h"
#include "tools/linegetbuffer.h"
#include "catalogue/scriptengine.h"

// Defaulted here, where ScriptEngine and TLineGet are complete types, so the unique_ptr members
// can be destroyed.
TSharedState::TSharedState() = default;
TSharedState::~TSharedState() = default;

ICommandScript *TSharedState::CommandScript() const
{
    // Null until an engine has been made.
    return ScriptEngine.get();
}
