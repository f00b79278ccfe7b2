#include "base/Errores.h"

#include "base/Estado.h"
#include "platform/db/Conexion.h"

namespace {
ErrorEjecucion errorActual;
MensajeError mensajeActual;
}

// A failure recorded here is newer than whatever the shared connection last failed with: the
// report must show this one, not the older engine errors.
void PonerErrorEjecucion(int numero, const QString& descripcion) {
  errorActual = {numero, descripcion};
  mensajeActual = {};
  Conexion.LimpiarErrores();
}

void PonerErrorEjecucion(const bd::Conexion& conexion) {
  if (conexion.Errores().isEmpty() || &conexion == &Conexion) return;
  const auto& e = conexion.Errores().first();
  PonerErrorEjecucion(e.Numero, e.Descripcion);
}

void LimpiarErrorEjecucion() {
  errorActual = {};
  mensajeActual = {};
}

void PonerMensajeError(const QString& texto, const QString& titulo, ClaseMensaje clase) {
  errorActual = {};
  mensajeActual = {clase, texto, titulo};
  Conexion.LimpiarErrores();
}

const MensajeError& MensajeErrorActual() { return mensajeActual; }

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

