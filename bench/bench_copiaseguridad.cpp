// Backups against copying the same files with cp (each followed by sync, so that both end with
// the copy on the disk, as a backup must):
// - the first backup of an archive of KARVOLENTA_BENCH_MB megabytes (2048 by default) in
//   volumes of 512 MB, against cp of its main database and volumes: goal 1.5x;
// - a second backup after one document was added, against cp of that document's volume alone:
//   goal 1.05x (the unchanged volumes are only looked at).
// The archive is made of random images, 1 MiB each, in a temporary folder: set TMPDIR to
// measure another disk.

#include "ArchivoBench.h"
#include "Medicion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "app/ModuloMain.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "maintenance/CopiaSeguridad.h"
#include "platform/db/Conexion.h"
#include "volumes/VolumenesImagen.h"

namespace {

using banco::Aleatorios;
using banco::MiB;

// A document of one image in the volume, as the archive holds it.
bool Documento(qint64 codigo, int volumen) {
  bd::Conexion v;
  if (v.Abrir(RutaVolumenes() + NombreVolumen(volumen)) != bd::Apertura::Abierta) return false;
  return v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                    {codigo, Aleatorios(MiB, quint32(codigo))}) &&
         Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                          "idcategoria, basedocumento) values (?, 'doc', 1, ?)"),
                           {codigo, NombreVolumen(volumen)});
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  banco::UsuarioDePaso(dir.path(), {"copias", "cp"});
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  const QString bdd = dir.filePath(NombreFicheroBDD);
  if (!banco::BaseNueva(dir.path())) return 1;

  QStringList ficheros;
  if (!banco::LlenarArchivo(bdd, 2048, ficheros)) return 1;
  const int volumenes = int(ficheros.size()) - 1;
  qint64 codigo = Conexion.Escalar(QStringLiteral("select max(iddocumento) from documentos")).toLongLong();

  const QString copias = dir.filePath(QStringLiteral("copias"));
  const QString cp = dir.filePath(QStringLiteral("cp"));
  medicion::Cabecera();
  medicion::Caso primera;
  primera.nombre = "first backup of the whole archive";
  primera.piso = "cp + sync of the same files";
  primera.rondas = 7;
  primera.calentar = false;
  primera.objetivo = 1.5;
  primera.prepararSujeto = [&] { return banco::Vaciar(copias); };
  primera.sujeto = [&] { return HacerCopiaSeguridad(bdd, RutaVolumenes(), copias).Hecha; };
  primera.prepararAncla = [&] { return banco::Vaciar(cp); };
  primera.ancla = [&] { return banco::CopiarConCp(ficheros, cp); };
  bool hecho = medicion::Medir(primera);

  // The earlier backup the second one finds in the same folder.
  QString base;
  const QString ultimo = ficheros.last();
  medicion::Caso segunda;
  segunda.nombre = "second backup after one document more";
  segunda.piso = "cp + sync of that document's volume";
  segunda.rondas = 7;
  segunda.calentar = false;
  segunda.objetivo = 1.05;
  segunda.prepararSujeto = [&] {
    if (base.isEmpty()) {
      if (!banco::Vaciar(copias)) return false;
      const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(bdd, RutaVolumenes(), copias);
      if (!r.Hecha) return false;
      base = r.Carpeta;
    }
    // Only the first backup stays: each round's second backup is measured against it.
    for (const QString& n : QDir(copias).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (QDir(copias).filePath(n) != base) QDir(QDir(copias).filePath(n)).removeRecursively();
    return Documento(++codigo, volumenes - 1) && banco::Ejecutar(QStringLiteral("sync"), {});
  };
  segunda.sujeto = [&] {
    const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(bdd, RutaVolumenes(), copias);
    return r.Hecha && r.Reutilizados == volumenes - 1;
  };
  segunda.prepararAncla = [&] { return banco::Vaciar(cp); };
  segunda.ancla = [&] { return banco::CopiarConCp({ultimo}, cp); };
  hecho = medicion::Medir(segunda) && hecho;
  Conexion.Cerrar();
  return hecho ? 0 : 1;
}
