/*
 * Runs the command line's check, backup, restore and undo of a restore, without a window. Each
 * command first calls PrepararArchivoOrdenes, which loads the language, server, data folder and
 * key from the settings into the program's shared state and returns the path the command then
 * works on. Progress goes to standard error, so that standard output carries only the result, and
 * the value returned is the exit code. The backup's retention is read from the settings, and the
 * command's options can replace it for one run.
 */
#include "app/CopiaOrdenes.h"

#include "app/ClaveOrdenes.h"
#include "app/LineaOrdenes.h"

#include <QDir>
#include <QTextStream>

#include "base/Carpetas.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Conversiones.h"
#include "i18n/TraduccionesQt.h"
#include "maintenance/ComprobacionArchivo.h"
#include "maintenance/CopiaSeguridad.h"
#include "maintenance/Restauracion.h"
#include "platform/PresenciaArchivo.h"
#include "platform/db/Conexion.h"
#include "volumes/VolumenesImagen.h"

namespace {

// One line per tenth of the work: enough to follow in a job's log, not a flood.
class Progreso {
 public:
  // Writes a line when the detail changes or the percentage is at least ten above the last one
  // written: after 20, 27 is silent and 30 is written. A new detail restarts the count from its
  // own percentage, so a stage that begins again at 0 is still reported. A negative percentage
  // prints the detail alone. The answer is always true, so the work is never asked to stop.
  bool operator()(int porcentaje, const QString& detalle) {
    if (detalle != m_detalle || (porcentaje >= 0 && porcentaje >= m_ultimo + 10)) {
      m_errores << detalle;
      if (porcentaje >= 0) m_errores << ' ' << porcentaje << '%';
      m_errores << Qt::endl;
      m_detalle = detalle;
      m_ultimo = porcentaje;
    }
    return true;
  }

 private:
  QTextStream m_errores{stderr};
  QString m_detalle;
  // Ten below zero, so that a first 0% passes the test even with an empty detail.
  int m_ultimo = -10;
};

// A job that reads the whole archive announces itself on it as a start does, so that no restore
// or change of key replaces the files under it; it ends, saying so, while one is running.
bool Presente(const QString& ruta) {
  // A server path announces nothing and goes on. For a file, only Ocupada stops the job; every
  // other answer lets it run.
  if (bd::EsRutaServidor(ruta) || AnunciarPresencia(ruta) != EstadoPresencia::Ocupada) return true;
  QTextStream(stderr) << Traduccion.SustMen(320, 23) << Qt::endl;
  return false;
}

}  // namespace

QString PrepararArchivoOrdenes() {
  const qint16 idioma = qint16(ValorNumero(LeerClaveReg(QStringLiteral("Idioma"))));
  Traduccion.IniIdioma(idioma == 0 ? 0 : 1);
  Traduccion.CargarIdioma();
  // Dates and numbers of the reports in the user's language, whatever the system's.
  InstalarTraduccionesQt(idioma == 0 ? 0 : 1);
  // The text "-1" stands for a setting with no value, here and for the folder below. The server
  // must be set before HayServidor chooses between a server path and a file path.
  const QString servidor = LeerClaveReg(QStringLiteral("Servidor"));
  bd::PonerServidor(servidor == QLatin1String("-1") ? QString() : servidor);
  RutaBDD = LeerClaveReg(QStringLiteral("DirBDD"));
  if (RutaBDD == QLatin1String("-1")) RutaBDD = CarpetaDatos();
  const QString ruta = bd::HayServidor() ? bd::RutaServidor(NombreFicheroBDD)
                                         : PonerBarra(RutaBDD) + NombreFicheroBDD;
  // The archive's key, as a start finds it; without it the command fails on the open and
  // says why.
  PrepararLlaveOrdenes(ruta);
  return ruta;
}

int ComprobarDesdeOrdenes() {
  const QString ruta = PrepararArchivoOrdenes();
  QTextStream salida(stdout), errores(stderr);
  if (!Presente(ruta)) return 1;
  // A restore cut short: the files may be a mix of two archives, whatever each one's check says.
  if (QString copia; HayRestauracionInterrumpida(ruta, &copia)) {
    salida << Traduccion.SustMen(320, 1) << Qt::endl
           << Traduccion.SustMen(320, 22).arg(QDir::toNativeSeparators(copia)) << Qt::endl;
    return CodigoRestauracionInterrumpida;
  }
  const bd::Apertura a = Conexion.Abrir(ruta);
  if (a != bd::Apertura::Abierta) {
    // As the check's screen tells it; a wrong password has a message of its own.
    errores << (a == bd::Apertura::NoEsBaseDatos
                    ? Traduccion.SustMen(309, 42).arg(QDir::toNativeSeparators(ruta))
                    : Traduccion.SustMen(308, 35).arg(Conexion.Errores().isEmpty()
                                                          ? Traduccion.SustMen(308, 36)
                                                          : Conexion.Errores().first().Descripcion))
            << Qt::endl;
    return 1;
  }
  Progreso progreso;
  // Passed by reference because Progreso holds a QTextStream, which cannot be copied.
  const InformeComprobacion informe =
      ComprobarArchivo(Conexion, RutaVolumenes(), std::ref(progreso), true);
  Conexion.Cerrar();
  salida << TextoInforme(informe) << Qt::flush;
  return informe.Sano() ? 0 : 1;
}

namespace {

const QString ClaveUltimas = QStringLiteral("CopiasRecientes");
const QString ClaveSemanales = QStringLiteral("CopiasSemanales");
const QString ClaveMensuales = QStringLiteral("CopiasMensuales");

// Zero is a valid count and is kept. Text that is not a number, or a negative such as "-1", gives
// the default.
int LeerCuenta(const QString& clave, int porDefecto) {
  bool ok = false;
  const int n = LeerClaveReg(clave).toInt(&ok);
  return ok && n >= 0 ? n : porDefecto;
}

}  // namespace

// The defaults are the values a new RetencionCopias starts with.
RetencionCopias LeerRetencion() {
  RetencionCopias r;
  r.Ultimas = LeerCuenta(ClaveUltimas, r.Ultimas);
  r.Semanales = LeerCuenta(ClaveSemanales, r.Semanales);
  r.Mensuales = LeerCuenta(ClaveMensuales, r.Mensuales);
  return r;
}

void GrabarRetencion(const RetencionCopias& retencion) {
  GrabarClaveReg(ClaveUltimas, QString::number(retencion.Ultimas));
  GrabarClaveReg(ClaveSemanales, QString::number(retencion.Semanales));
  GrabarClaveReg(ClaveMensuales, QString::number(retencion.Mensuales));
}

int CopiarDesdeOrdenes(const OrdenesPrograma& ordenes) {
  const QString ruta = PrepararArchivoOrdenes();
  QTextStream salida(stdout), errores(stderr);
  if (!Presente(ruta)) return 1;
  Progreso progreso;
  OpcionesCopia opciones;
  opciones.Verificar = ordenes.Verificar;
  opciones.Retencion = LeerRetencion();
  // A negative option means not given: with 7 stored, -1 keeps 7, while 3 or 0 replaces it.
  // Nothing is written back to the settings.
  if (ordenes.GuardarUltimas >= 0) opciones.Retencion.Ultimas = ordenes.GuardarUltimas;
  if (ordenes.GuardarSemanales >= 0) opciones.Retencion.Semanales = ordenes.GuardarSemanales;
  if (ordenes.GuardarMensuales >= 0) opciones.Retencion.Mensuales = ordenes.GuardarMensuales;
  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(
      ruta, RutaVolumenes(), QDir(ordenes.CopiarEn).absolutePath(), std::ref(progreso), opciones);
  if (!r.Hecha) {
    errores << r.Informe << Qt::endl;
    switch (r.Fallo) {
      case FalloCopia::DestinoLleno:
        return CodigoDestinoLleno;
      case FalloCopia::DestinoSoloLectura:
        return CodigoDestinoSoloLectura;
      default:
        return 1;
    }
  }
  salida << r.Informe << Qt::endl;
  // A copy that was made but reports damage has its own exit code, so a job can tell it from a
  // failure.
  return r.Danos() ? CodigoCopiaConDanos : 0;
}

int RestaurarDesdeOrdenes(const OrdenesPrograma& ordenes) {
  const QString ruta = PrepararArchivoOrdenes();
  QTextStream salida(stdout), errores(stderr);
  Progreso progreso;
  const QString copia = QDir(ordenes.RestaurarDe).absolutePath();
  OpcionesRestauracion opciones;
  opciones.SinDanados = ordenes.SinDanados;
  ResultadoRestauracion r;
  // A target folder takes precedence over a list of documents; with neither, the whole archive is
  // restored in place.
  if (!ordenes.RestaurarEn.isEmpty()) {
    r = RestaurarEnCarpeta(copia, QDir(ordenes.RestaurarEn).absolutePath(), std::ref(progreso),
                           opciones);
  } else if (!ordenes.Documentos.isEmpty()) {
    QList<qint64> codigos;
    // The whole list is read before the archive is opened, so one bad code ends the command with 2
    // and nothing restored. "12, 15,,20" gives 12, 15 and 20; "12,x" or a zero is refused.
    for (const QString& t : ordenes.Documentos.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      bool ok = false;
      const qint64 c = t.trimmed().toLongLong(&ok);
      if (!ok || c <= 0) {
        errores << Traduccion.SustMen(320, 40).arg(ordenes.Documentos) << Qt::endl;
        return 2;
      }
      codigos.append(c);
    }
    if (Conexion.Abrir(ruta) != bd::Apertura::Abierta) {
      errores << Traduccion.SustMen(309, 42).arg(QDir::toNativeSeparators(ruta)) << Qt::endl;
      return 1;
    }
    r = RestaurarDocumentos(copia, codigos, ordenes.Reemplazar);
    Conexion.Cerrar();
  } else {
    r = RestaurarCopia(copia, ruta, RutaVolumenes(), std::ref(progreso), opciones);
  }
  if (!r.Hecha) {
    errores << r.Informe << Qt::endl;
    // An interrupted restore gets the same code that the check returns when it finds one.
    return r.Interrumpida ? CodigoRestauracionInterrumpida : 1;
  }
  salida << r.Informe << Qt::endl;
  return 0;
}

int DeshacerRestauracionDesdeOrdenes() {
  const QString ruta = PrepararArchivoOrdenes();
  QTextStream salida(stdout), errores(stderr);
  const ResultadoRestauracion r = DeshacerRestauracion(ruta, RutaVolumenes());
  if (!r.Hecha) {
    errores << r.Informe << Qt::endl;
    return 1;
  }
  salida << r.Informe << Qt::endl;
  return 0;
}
