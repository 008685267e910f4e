#pragma once
// The transmitter window with Parts(window) for its controls and components
// (TTransmitterFormControls).
#include "plessard/unit1.h"
#include "tests/support/windowparts.h"
