#pragma once
// The scanner's failures in the user's words. The catalogue has one message for a failed scan,
// (101, 35); these texts say why, and are what MostrarErrores shows for a scanner that cannot
// be listed or asked.

#include <QString>

#include "platform/Escaner.h"

// Run-time error number of a failure of the scanner or its library.
constexpr int ErrorEscaner = 3100;

// Why the call failed, naming the source when there is one.
QString TextoEstadoEscaner(escaner::Estado estado, const QString& fuente);
// Why the acquisition failed (any flag but 0), naming the source and the file.
QString TextoBanderaEscaner(int bandera, const QString& fuente, const QString& fichero);

// Records the failure as the current run-time error for MostrarErrores.
void PonerErrorEscaner(escaner::Estado estado, const QString& fuente);
