#pragma once
// Counters of the tables that draw numbers, and the general parameters.

#include <QString>

namespace bd {
class Conexion;
}

// The next number of the table, or -1 on failure. The counter row is changed under the
// database's write lock, so two workstations never get the same number; a lock held by
// another workstation is met with two retries before giving up, and then *ocupado is true and
// nothing is shown (the caller reports it as its own lock conflict). The first use of a table
// asks the user for its first number. A counter past the largest 32-bit number hands out
// nothing: that is reported here and -1 returned, never a negative number.
qint32 SiguienteContador(const QString& NomTabla, bool* ocupado = nullptr);

// True when the connection's errors show a lock held by another user; the errors are then
// cleared.
bool HayBloqueo(bd::Conexion& conexion);

// A short pause between retries; nothing for a negative count.
void Esperar(qint16 cuenta);

// The parameter's value as text; "" (after a message) when there is no such row. *ok is false
// when the engine failed, with the errors in the shared connection's list.
QString LeerParametro(qint32 IdPar, bool* ok = nullptr);

// Stores the parameter's value; true on success. Failures are reported here.
bool GrabarParametro(qint32 IdPar, const QString& Valor);
