/*
 * Turns the program's recorded errors into modal message boxes. MostrarErrores takes the first
 * source that has something to tell and passes it to Mensaje, which waits for the user's answer.
 * During static initialisation a handler is also registered with ClaseTrad; it records a missing
 * control as a run-time error and shows it by the same path.
 */
#include "ui/Mensajes.h"

#include <QApplication>
#include <QWidget>

#include "base/Estado.h"

namespace {

void AvisarControlInexistente(const QString& control, const QString& pantalla) {
  PonerErrorEjecucion(ErrorControlInexistente,
                      TextoIdioma(QStringLiteral("No existeix el control %1 a %2"),
                                  QStringLiteral("No existe el control %1 en %2"))
                          .arg(control, pantalla));
  MostrarErrores();
}

// Every program with screens links this file: their captions' faults are told in a box.
const bool avisoInstalado = (ClaseTrad::PonerAvisoControl(&AvisarControlInexistente), true);

}  // namespace

QMessageBox::StandardButton Mensaje(const QString& texto, QMessageBox::Icon icono,
                                    const QString& titulo, QMessageBox::StandardButtons botones,
                                    QMessageBox::StandardButton porDefecto) {
  QMessageBox caja(icono, titulo, texto, botones, QApplication::activeWindow());
  // NoButton leaves the choice of default to Qt.
  if (porDefecto != QMessageBox::NoButton) caja.setDefaultButton(porDefecto);
  caja.setObjectName(QStringLiteral("Mensaje"));
  // exec runs a nested event loop, so timers and other events are still handled before it returns.
  return static_cast<QMessageBox::StandardButton>(caja.exec());
}

void MostrarErrores() {
  const QString texto = TextoErrores();
  if (!texto.isEmpty()) {
    // The carriage returns separate the errors; the box shows each on a line of its own.
    QString visible = texto;
    visible.replace(QChar(13), QChar(10));
    // Trimming drops the break left by a closing separator: "A", CR, "B", CR shows as two lines
    // with no blank one below.
    Mensaje(visible.trimmed(), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }
  if (const MensajeError& m = MensajeErrorActual(); m.Clase != ClaseMensaje::Ninguno) {
    Mensaje(m.Texto,
            m.Clase == ClaseMensaje::Critico ? QMessageBox::Critical : QMessageBox::Information,
            m.Titulo);
    return;
  }
  // Nothing is tested here: a call with no error recorded still opens a box.
  const ErrorEjecucion& errorActual = ErrorEjecucionActual();
  Mensaje(QString::number(errorActual.Numero) + QStringLiteral(": ") + errorActual.Descripcion,
          QMessageBox::NoIcon, QStringLiteral("Karvolenta"));
}
