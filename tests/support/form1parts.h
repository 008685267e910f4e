#pragma once
// The configuration program's main window with Parts(window) for its controls
// and helpers (TForm1Controls).
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"
