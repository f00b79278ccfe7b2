#include "data/Contadores.h"

#include <QThread>
#include <limits>
#include <optional>

#include "base/Errores.h"
#include "base/Estado.h"
#include "data/Conversiones.h"

namespace {

constexpr int IntentosContador = 3;

// Numbers are handed out as qint32 but read and compared as qint64, so a stored value beyond the
// limit is noticed instead of being cut.
constexpr qint64 MayorNumero = std::numeric_limits<qint32>::max();

// Paso::Agotado: the counter has handed out its last number (recorded as the run-time error).
enum class Paso { Hecho, Bloqueado, Fallido, Agotado };

// Undoes the attempt; a lock held by another user is worth a retry, anything else is not.
Paso Abandonar() {
  // Undoing also releases the write lock, so another workstation can go on during the pause before
  // a retry.
  Conexion.Deshacer();  // keeps the failed statement's errors in the list
  return Conexion.HayConflictoBloqueo() ? Paso::Bloqueado : Paso::Fallido;
}

// One attempt under the write lock: move the counter on, or create the row with the first
// number once the user has given it. *faltaFila asks the caller for that number: the user is
// never asked while the lock is held.
Paso IntentarContador(const QString& NomTabla, qint32 primerNumero, qint32* resultado,
                      bool* faltaFila) {
  if (!Conexion.Bloquear()) return Abandonar();
  bool ok = false;
  const QVariant actual = Conexion.Escalar(
      QStringLiteral("select contador from contadores where nomtabla=? for update"), {NomTabla},
      &ok);
  // `ok` tells a failed select from one without rows: an invalid value with `ok` true means the
  // table has no counter yet.
  if (!ok) return Abandonar();
  bool hecho = false;
  if (actual.isValid()) {
    const qint64 siguiente = actual.toLongLong();
    // The stored value is the next number to give: a row at 7 hands out 7 and moves to 8. A row at
    // 2147483648 is refused unchanged.
    if (siguiente < 0 || siguiente > MayorNumero) {
      Conexion.Deshacer();
      PonerErrorEjecucion(ErrorDesbordamiento,
                          TextoIdioma(QStringLiteral("El comptador de la taula %1 és a %2 i no "
                                                     "pot donar més números: el més alt possible "
                                                     "és %3"),
                                      QStringLiteral("El contador de la tabla %1 está en %2 y no "
                                                     "puede dar más números: el más alto posible "
                                                     "es %3"))
                              .arg(NomTabla)
                              .arg(siguiente)
                              .arg(MayorNumero));
      return Paso::Agotado;
    }
    *resultado = qint32(siguiente);
    hecho = Conexion.Ejecutar(
        QStringLiteral("update contadores set contador=contador+1 where nomtabla=?"), {NomTabla});
  } else if (primerNumero < 0) {
    Conexion.Deshacer();
    *faltaFila = true;
    return Paso::Hecho;
  } else {
    *resultado = primerNumero;
    // A first number of 1 is handed out now and 2 is stored. The sum is done in 64 bits, so
    // 2147483647 does not overflow.
    hecho = Conexion.Ejecutar(
        QStringLiteral("insert into contadores(nomtabla, contador) values (?, ?)"),
        {NomTabla, qlonglong(primerNumero) + 1});
  }
  if (!hecho) return Abandonar();
  if (!Conexion.Confirmar()) return Conexion.HayConflictoBloqueo() ? Paso::Bloqueado : Paso::Fallido;
  return Paso::Hecho;
}

}  // namespace

// Errors of any other kind are kept, so they can still be shown.
bool HayBloqueo(bd::Conexion& conexion) {
  if (!conexion.HayConflictoBloqueo()) return false;
  conexion.LimpiarErrores();
  return true;
}

void Esperar(qint16 cuenta) {
  if (cuenta < 0) return;
  // In milliseconds, one more than asked: 100 waits 101.
  QThread::msleep(ulong(cuenta) + 1);
}

namespace {

// On a server: the counter moved on and its number read in one statement, a transaction of its
// own. The row is locked only while the server runs that statement, with no round trip of the
// network inside, so workstations drawing at once wait for each other a few microseconds
// instead of finding the lock held. A counter outside the numbers it may give, or a table
// without one, is left to the locked path, which tells them apart.
std::optional<qint32> ContadorDeUnaVez(const QString& NomTabla) {
  if (!Conexion.EsServidor() || Conexion.EnTransaccion()) return std::nullopt;
  bool ok = false;
  const QVariant numero = Conexion.Escalar(
      QStringLiteral("update contadores set contador=contador+1 where nomtabla=? and "
                     "contador>=0 and contador<=? returning contador-1"),
      {NomTabla, MayorNumero}, &ok);
  if (!ok || !numero.isValid() || numero.isNull()) {
    Conexion.LimpiarErrores();
    return std::nullopt;
  }
  return qint32(numero.toLongLong());
}

}  // namespace

ResultadoContador TomarContador(const QString& NomTabla, qint32 primerNumero) {
  if (const std::optional<qint32> n = ContadorDeUnaVez(NomTabla))
    return {*n, EstadoContador::Hecho};
  for (int intentos = 0; intentos < IntentosContador;) {
    qint32 resultado = 0;
    bool faltaFila = false;
    const Paso p = IntentarContador(NomTabla, primerNumero, &resultado, &faltaFila);
    if (p == Paso::Hecho && faltaFila) return {-1, EstadoContador::SinPrimerNumero};
    if (p == Paso::Hecho) return {resultado, EstadoContador::Hecho};
    if (p == Paso::Agotado) return {-1, EstadoContador::Agotado};
    if (p == Paso::Fallido) return {-1, EstadoContador::Fallido};
    HayBloqueo(Conexion);
    Esperar(100);
    ++intentos;
  }
  return {-1, EstadoContador::Ocupado};
}

QString LeerParametro(qint32 IdPar, bool* ok) {
  bd::Consulta c = Conexion.Seleccionar(
      QStringLiteral("select * from pargenerales where idpar=?"), {IdPar});
  if (ok) *ok = c.Valida();
  if (!c.Valida()) return {};
  if (c.Fin()) {
    // The query itself worked, so `ok` was already true and has to be withdrawn for a missing row.
    if (ok) *ok = false;
    PonerMensajeError(Traduccion.SustMen(0, 5) + QString::number(IdPar), Traduccion.SustMen(0, 3));
    return {};
  }
  return CampoATexto(c.Campo(QStringLiteral("valor")));
}

// The stored field is read first because its description guides the conversion of the text in
// TextoACampo.
bool GrabarParametro(qint32 IdPar, const QString& Valor) {
  bd::Consulta c = Conexion.Seleccionar(
      QStringLiteral("select valor from pargenerales where idpar=?"), {IdPar});
  if (!c.Valida()) return false;
  if (c.Fin()) {
    PonerMensajeError(Traduccion.SustMen(0, 13) + QString::number(IdPar), QStringLiteral("Error"));
    return false;
  }
  const bd::Campo campo = c.Campo(0);
  // The field has been copied, and the cursor is closed so that it is not still reading the row
  // when the update runs.
  c.Cerrar();
  bool ok = false;
  const QVariant v = TextoACampo(Valor, campo, &ok);
  if (!ok) return false;
  return Conexion.Ejecutar(QStringLiteral("update pargenerales set valor=? where idpar=?"),
                           {v, IdPar});
}
