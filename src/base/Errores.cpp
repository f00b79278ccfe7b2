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

QString TextoErrorMotor(const bd::ErrorMotor& error) {
  if (error.Numero == bd::ErrorConexionPerdida)
    return Traduccion.SustMen(322, 1) + QStringLiteral(" (") + error.Descripcion +
           QStringLiteral(")");
  return error.Descripcion;
}

void PonerErrorEjecucion(const bd::Conexion& conexion) {
  if (conexion.Errores().isEmpty() || &conexion == &Conexion) return;
  const auto& e = conexion.Errores().first();
  PonerErrorEjecucion(e.Numero, TextoErrorMotor(e));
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

namespace {

// The change of key's own texts, in the catalogue.
QString T318(int n) { return Traduccion.SustMen(318, qint16(n)); }

}  // namespace

QString TextoErrores() {
  QString texto;
  for (const auto& e : Conexion.Errores()) {
    if (e.Numero == bd::ErrorFicheroSustituido) {
      texto += T318(29) +
               QChar(13);
      continue;
    }
    texto += QString::number(e.Numero) + QStringLiteral(": ") + TextoErrorMotor(e) + QChar(13);
  }
  return texto;
}

QString TextoIdioma(const QString& catalan, const QString& castellano) {
  return Traduccion.Idioma() == 0 ? catalan : castellano;
}

