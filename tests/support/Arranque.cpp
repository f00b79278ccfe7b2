// Every test and helper program starts as the program does in main(): a scanner backend that
// writes to a pipe nobody reads any longer must fail that write, not end the test program.

#include <QtGlobal>

#include "platform/Proceso.h"

Q_CONSTRUCTOR_FUNCTION(IgnorarTuberiasRotas)
