#include "sharedstate.h"
#include "linegetbuffer.h"
#include "scriptengine.h"

TSharedState::TSharedState() = default;
TSharedState::~TSharedState() = default;
