#include "app/Errores.h"

#include <QApplication>
#include <QWidget>

#include "app/ModuloMain.h"
#include "platform/db/Conexion.h"

namespace {
ErrorEjecucion errorActual;
}

// A failure recorded here is newer than whatever the shared connection last failed with: the
// report must show this one, not the older engine errors.
void PonerErrorEjecucion(int numero, const QString& descripcion) {
  errorActual = {numero, descripcion};
  Conexion.LimpiarErrores();
}

void PonerErrorEjecucion(const bd::Conexion& conexion) {
  if (conexion.Errores().isEmpty() || &conexion == &Conexion) return;
  const auto& e = conexion.Errores().first();
  PonerErrorEjecucion(e.Numero, e.Descripcion);
}

void LimpiarErrorEjecucion() { errorActual = {}; }

const ErrorEjecucion& ErrorEjecucionActual() { return errorActual; }

QString TextoErrores() {
  QString texto;
  for (const auto& e : Conexion.Errores())
    texto += QString::number(e.Numero) + QStringLiteral(": ") + e.Descripcion + QChar(13);
  return texto;
}

QString TextoIdioma(const QString& catalan, const QString& castellano) {
  return Traduccion.Idioma() == 0 ? catalan : castellano;
}

QMessageBox::StandardButton Mensaje(const QString& texto, QMessageBox::Icon icono,
                                    const QString& titulo, QMessageBox::StandardButtons botones,
                                    QMessageBox::StandardButton porDefecto) {
  QMessageBox caja(icono, titulo, texto, botones, QApplication::activeWindow());
  if (porDefecto != QMessageBox::NoButton) caja.setDefaultButton(porDefecto);
  caja.setObjectName(QStringLiteral("Mensaje"));
  return static_cast<QMessageBox::StandardButton>(caja.exec());
}

void MostrarErrores() {
  const QString texto = TextoErrores();
  if (!texto.isEmpty()) {
    // The carriage returns separate the errors; the box shows each on a line of its own.
    QString visible = texto;
    visible.replace(QChar(13), QChar(10));
    Mensaje(visible.trimmed(), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }
  Mensaje(QString::number(errorActual.Numero) + QStringLiteral(": ") + errorActual.Descripcion,
          QMessageBox::NoIcon, QStringLiteral("Karvolenta"));
}
