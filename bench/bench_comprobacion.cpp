// The archive's check against reading and deciphering every file once: an archive of
// KARVOLENTA_BENCH_MB megabytes (1024 by default) of random images of 1 MiB in volumes of
// 512 MB, and one of the same size in pages of 200 KB (a scanned page's usual size), checked
// whole (every page read through its key, hashed and compared with the one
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
        if (!LeerTabla(c, QStringLiteral("select * from ") + QLatin1String(t), bytes)) return false;
    } else if (!LeerTabla(c, QStringLiteral("select datos from imgpedidos"), bytes)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The archive open on the program's connection filled with `megas` megabytes of pages of
// `bytes` each, one document a page, in volumes of 512 MB.
bool LlenarConPaginas(const QString& bdd, qint64 megas, qint64 bytes, QStringList& ficheros) {
  const qint64 paginas = megas * banco::MiB / bytes;
  const qint64 porVolumen = 512 * banco::MiB / bytes;
  ficheros = QStringList{bdd};
  qint64 codigo = 0;
  for (int k = 0; codigo < paginas; ++k) {
    const QString ruta = RutaVolumenes() + NombreVolumen(k);
    if (!CrearVolumenImagen(ruta)) return false;
    bd::Conexion v;
    if (v.Abrir(ruta) != bd::Apertura::Abierta || !v.IniciarTransaccion() ||
        !Conexion.IniciarTransaccion())
      return false;
    for (qint64 i = 0; i < porVolumen && codigo < paginas; ++i) {
      ++codigo;
      if (!v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                      {codigo, banco::Aleatorios(bytes, quint32(codigo))}) ||
          !Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                            "idcategoria, basedocumento) values (?, 'doc', 1, ?)"),
                             {codigo, NombreVolumen(k)}))
        return false;
    }
    if (!v.Confirmar() || !Conexion.Confirmar()) return false;
    ficheros.append(ruta);
    if (!GrabarParametro(1000, QStringLiteral("1")) || !GrabarParametro(1001, QString::number(k)))
      return false;
  }
  return true;
}

// Measures the check of the archive open on the program's connection against one read.
bool MedirComprobacion(const char* nombre, const QStringList& ficheros) {
  // The pages' hashes as a save would have recorded them: the check that is timed compares.
  const InformeComprobacion primera = ComprobarArchivo(Conexion, RutaVolumenes(), {}, true);
  if (!primera.Sano() || primera.HuellasNuevas == 0) {
    std::printf("%s", TextoInforme(primera).toUtf8().constData());
    return false;
  }
  medicion::Nota(
      QStringLiteral("%1: %2 pages checked").arg(QLatin1String(nombre)).arg(primera.HuellasNuevas));
  qint64 bytes = 0;
  medicion::Caso caso;
  caso.nombre = nombre;
  caso.piso = "one read of every file's rows";
  caso.rondas = 5;
  caso.objetivo = 1.5;
  caso.sujeto = [&] {
    const InformeComprobacion r = ComprobarArchivo(Conexion, RutaVolumenes());
    return r.Sano() && r.PaginasLeidas == primera.HuellasNuevas;
  };
  caso.ancla = [&] { return LeerUnaVez(ficheros, bytes); };
  return medicion::Medir(caso);
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  banco::UsuarioDePaso(dir.path(), {"archivo", "paginas"});
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  medicion::Cabecera();
  bool hecho = true;
  const char* kGrandes = "check of the whole archive, pages of 1 MiB";
  if (medicion::Elegido(kGrandes)) {
    const QString carpeta = dir.filePath(QStringLiteral("archivo"));
    const QString bdd = QDir(carpeta).filePath(NombreFicheroBDD);
    QStringList ficheros;
    if (!banco::BaseNueva(carpeta) || !banco::LlenarArchivo(bdd, 1024, ficheros)) return 1;
    hecho = MedirComprobacion(kGrandes, ficheros) && hecho;
    Conexion.Cerrar();
    QDir(carpeta).removeRecursively();
  }
  const char* kPequenas = "check of the whole archive, pages of 200 KB";
  if (medicion::Elegido(kPequenas)) {
    const QString carpeta = dir.filePath(QStringLiteral("paginas"));
    const QString bdd = QDir(carpeta).filePath(NombreFicheroBDD);
    bool ok = false;
    const qint64 megas = qMax(64, qEnvironmentVariableIntValue("KARVOLENTA_BENCH_MB", &ok));
    QStringList ficheros;
    if (!banco::BaseNueva(carpeta) ||
        !LlenarConPaginas(bdd, ok ? megas : 1024, 200 * 1000, ficheros))
      return 1;
    hecho = MedirComprobacion(kPequenas, ficheros) && hecho;
  }
  return hecho ? 0 : 1;
}
