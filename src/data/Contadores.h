#pragma once
// Counters of the tables that draw numbers, and the general parameters.

#include <QString>

namespace bd {
class Conexion;
}

// How drawing a number ended.
enum class EstadoContador {
  Hecho,
  Ocupado,          // the lock stayed with another workstation through the retries
  SinPrimerNumero,  // the table has no counter yet: the caller asks for its first number
  Agotado,          // past the largest 32-bit number; recorded as the run-time error
  Fallido,          // an engine error, in the shared connection's list
};

struct ResultadoContador {
  qint32 Numero = -1;
  EstadoContador Estado = EstadoContador::Fallido;
};

// The next number of the table. The counter row is changed under the database's write lock,
// so two workstations never get the same number; a lock held by another workstation is met
// with two retries before giving up. A table without a counter gets one starting at
// `primerNumero`, or, when that is negative, SinPrimerNumero with nothing changed. Every lock
// is released before it returns, and nothing is shown.
ResultadoContador TomarContador(const QString& NomTabla, qint32 primerNumero = -1);

// True when the connection's errors show a lock held by another user; the errors are then
// cleared.
bool HayBloqueo(bd::Conexion& conexion);

// A short pause between retries; nothing for a negative count.
void Esperar(qint16 cuenta);

// The parameter's value as text. "" with *ok false when the engine failed (the errors in the
// shared connection's list) or there is no such row (the catalogue's message recorded).
QString LeerParametro(qint32 IdPar, bool* ok = nullptr);

// Stores the parameter's value; true on success. A failure is left for MostrarErrores: the
// engine's errors, the catalogue's message for a missing row, or the conversion's error.
bool GrabarParametro(qint32 IdPar, const QString& Valor);
