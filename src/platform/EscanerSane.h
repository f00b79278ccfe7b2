#pragma once
// Inside the scanner adapter only: the SANE library's lifetime, its lock and the option
// helpers. Nothing outside src/platform includes this header.

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QMutex>
#include <QString>

#include "platform/Escaner.h"

namespace escaner::sane {

// Held around every call into the library except sane_read of a running scan once its first
// block has come, and the last-resort sane_cancel of a scan that does not come back from a read
// (Escaneo::Cancelar): the backends promise nothing about being called from two threads at
// once.
QMutex& Cerrojo();

// Starts the library the first time (the caller holds Cerrojo()); the library is ended when the
// process ends. A failed start is tried again on the next call.
SANE_Status AsegurarLibreria();

Estado EstadoDe(SANE_Status estado);
Bandera BanderaDe(SANE_Status estado);
QString TextoDe(SANE_Status estado);

// Number of the option of that name on the open device, -1 when it has none (or it is
// inactive); `descriptor` receives its description.
int BuscarOpcion(SANE_Handle manejador, const char* nombre,
                 const SANE_Option_Descriptor** descriptor);

// Sets a numeric option (integer or fixed point) to the value, brought first within the
// option's range or to the nearest value of its list. True when the source took it.
bool PonerNumero(SANE_Handle manejador, int opcion, const SANE_Option_Descriptor* d, int valor);

// The numeric option's current value, rounded; 0 when it cannot be read.
int LeerNumero(SANE_Handle manejador, int opcion, const SANE_Option_Descriptor* d);

// The current value of a string option; "" when it cannot be read.
QString LeerTexto(SANE_Handle manejador, int opcion, const SANE_Option_Descriptor* d);

// The name of the first mode of the list whose pixel type is `tipo`; "" when none.
QString ModoDeTipo(const SANE_Option_Descriptor* d, int tipo);

}  // namespace escaner::sane
