#pragma once
// Start-up.

#include "base/Estado.h"

// Runs the start-up sequence. Returns true when the main window is shown and the program
// should run its event loop; false when it must end.
bool Main();
