/*
 * Settles, before the start goes on, whether an earlier restore was left half done and whether
 * another workstation is holding the archive. The first function loops between a message box and
 * the restore routines until no interrupted restore remains or the user leaves. The second
 * announces the program on the archive and turns the answer into go on or stop. Both return false
 * to end the start.
 */
#include "app/RestauracionArranque.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>

#include "base/Estado.h"
#include "maintenance/Restauracion.h"
#include "platform/PresenciaArchivo.h"
#include "platform/db/Conexion.h"
#include "ui/Mensajes.h"

namespace {
QString R(int n) { return Traduccion.SustMen(320, qint16(n)); }
}  // namespace

bool AtenderRestauracionInterrumpida(const QString& rutaPrincipal, const QString& carpetaVolumenes) {
  QString copia;
  if (!HayRestauracionInterrumpida(rutaPrincipal, &copia)) return true;
  // Each turn asks again with the path found by the latest check, so an attempt that leaves the
  // restore pending brings the box back after its report.
  for (;;) {
    QMessageBox caja(QMessageBox::Warning, R(1), R(2).arg(QDir::toNativeSeparators(copia)),
                     QMessageBox::NoButton, QApplication::activeWindow());
    caja.setObjectName(QStringLiteral("CajaRestauracionInterrumpida"));
    QPushButton* terminar = caja.addButton(R(3), QMessageBox::AcceptRole);
    terminar->setObjectName(QStringLiteral("BTerminar"));
    QPushButton* deshacer = caja.addButton(R(4), QMessageBox::DestructiveRole);
    deshacer->setObjectName(QStringLiteral("BDeshacer"));
    QAbstractButton* salir = caja.addButton(QMessageBox::Cancel);
    salir->setObjectName(QStringLiteral("BSalir"));
    caja.setDefaultButton(terminar);
    caja.exec();
    // Whatever closes the box other than the two action buttons, Escape included, ends the start
    // with the restore still pending.
    if (caja.clickedButton() != terminar && caja.clickedButton() != deshacer) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ResultadoRestauracion r = caja.clickedButton() == terminar
                                        ? TerminarRestauracion(rutaPrincipal, carpetaVolumenes)
                                        : DeshacerRestauracion(rutaPrincipal, carpetaVolumenes);
    QApplication::restoreOverrideCursor();
    Mensaje(r.Informe, r.Hecha ? QMessageBox::Information : QMessageBox::Critical, R(1));
    // A restore that could not finish was undone, which is also an archive to go on with.
    if (!HayRestauracionInterrumpida(rutaPrincipal, &copia)) return true;
  }
}

bool AnunciarseEnArchivo(const QString& rutaPrincipal) {
  // A folder where the presence file cannot be made (a read-only share) is used without it:
  // nothing can be replaced there either.
  const EstadoPresencia e = rutaPrincipal.isEmpty() ? AnunciarPresenciaServidor(Conexion)
                                                    : AnunciarPresencia(rutaPrincipal);
  // Only Ocupada stops the start.
  if (e != EstadoPresencia::Ocupada) return true;
  Mensaje(R(23), QMessageBox::Critical, Traduccion.SustMen(0, 3));
  // With an empty path the shared connection is already open, so it is closed before giving up.
  if (rutaPrincipal.isEmpty()) Conexion.Cerrar();
  return false;
}
