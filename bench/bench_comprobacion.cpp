// The archive's check against reading and deciphering every file once: an archive of
// KARVOLENTA_BENCH_MB megabytes (1024 by default) of random images of 1 MiB in volumes of
// 512 MB, checked whole (every page read through its key, hashed and compared with the one
// recorded; the main database's own check; the records traced), against one pass of
// "select datos from imgpedidos" over each volume and of "select *" over each table of the main
// database, each on a connection of its own as the check's are. Goal 1.5x. The files are in the
// system's cache for both after the first round; set TMPDIR to measure another disk.

#include "ArchivoBench.h"
#include "Medicion.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "app/ModuloMain.h"
#include "base/Registro.h"
#include "maintenance/ComprobacionArchivo.h"
#include "platform/db/Conexion.h"
#include "volumes/VolumenesImagen.h"

namespace {

// Every value of every row of the table read once, as the engine hands it over.
bool LeerTabla(bd::Conexion& c, const QString& sql, qint64& bytes) {
  bd::Consulta filas = c.Seleccionar(sql);
  for (; filas.Valida() && !filas.Fin(); filas.Siguiente())
    for (int i = 0; i < filas.NumCampos(); ++i) {
      int largo = 0;
      filas.Bytes(i, &largo);
      bytes += largo;
    }
  return filas.Valida();
}

bool LeerUnaVez(const QStringList& ficheros, qint64& bytes) {
  bytes = 0;
  for (qsizetype i = 0; i < ficheros.size(); ++i) {
    bd::Conexion c;
    if (c.Abrir(ficheros.at(i)) != bd::Apertura::Abierta) return false;
    if (i == 0) {
      for (const char* t : {"Contadores", "Categorias", "Documentos", "ParGenerales",
                            "HuellasImagenes", "TextosDocumentos"})
        if (!LeerTabla(c, QStringLiteral("select * from ") + QLatin1String(t), bytes))
          return false;
    } else if (!LeerTabla(c, QStringLiteral("select datos from imgpedidos"), bytes)) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  banco::UsuarioDePaso(dir.path(), {"archivo"});
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  medicion::Cabecera();
  const char* kComprobacion = "check of the whole archive";
  if (!medicion::Elegido(kComprobacion)) return 0;
  const QString carpeta = dir.filePath(QStringLiteral("archivo"));
  const QString bdd = QDir(carpeta).filePath(NombreFicheroBDD);
  if (!banco::BaseNueva(carpeta)) return 1;
  QStringList ficheros;
  if (!banco::LlenarArchivo(bdd, 1024, ficheros)) return 1;
  // The pages' hashes as a save would have recorded them: the check that is timed compares.
  const InformeComprobacion primera = ComprobarArchivo(Conexion, RutaVolumenes(), {}, true);
  if (!primera.Sano() || primera.HuellasNuevas == 0) {
    std::printf("%s", TextoInforme(primera).toUtf8().constData());
    return 1;
  }
  medicion::Nota(QStringLiteral("%1 pages checked").arg(primera.HuellasNuevas));
  qint64 bytes = 0;
  medicion::Caso caso;
  caso.nombre = kComprobacion;
  caso.piso = "one read of every file's rows";
  caso.rondas = 5;
  caso.objetivo = 1.5;
  caso.sujeto = [&] {
    const InformeComprobacion r = ComprobarArchivo(Conexion, RutaVolumenes());
    return r.Sano() && r.PaginasLeidas == primera.HuellasNuevas;
  };
  caso.ancla = [&] { return LeerUnaVez(ficheros, bytes); };
  return medicion::Medir(caso) ? 0 : 1;
}
