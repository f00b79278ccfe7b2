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
  for (const auto& e : Conexion.Errores()) {
    if (e.Numero == bd::ErrorFicheroSustituido) {
      texto += TextoIdioma(
                   QStringLiteral("Un altre lloc de treball ha substituït el fitxer de l'arxiu "
                                  "(n'ha canviat la clau o l'ha compactat). No s'ha desat res: "
                                  "tanqueu el programa i torneu-lo a obrir."),
                   QStringLiteral("Otro puesto de trabajo ha sustituido el fichero del archivo "
                                  "(ha cambiado su clave o lo ha compactado). No se ha guardado "
                                  "nada: cierre el programa y vuelva a abrirlo.")) +
               QChar(13);
      continue;
    }
    texto += QString::number(e.Numero) + QStringLiteral(": ") + e.Descripcion + QChar(13);
  }
  return texto;
}

QString TextoIdioma(const QString& catalan, const QString& castellano) {
  return Traduccion.Idioma() == 0 ? catalan : castellano;
}

