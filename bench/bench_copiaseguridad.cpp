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

constexpr qint64 MiB = qint64(1) << 20;

QByteArray Aleatorios(qint64 tamano, quint32 semilla) {
  QByteArray b(tamano, Qt::Uninitialized);
  QRandomGenerator g(semilla);
  g.fillRange(reinterpret_cast<quint32*>(b.data()), tamano / 4);
  return b;
}

bool Ejecutar(const QString& programa, const QStringList& argumentos) {
  QProcess p;
  p.start(programa, argumentos);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// cp of the files into the folder, then sync of the copies.
bool CopiarConCp(const QStringList& ficheros, const QString& destino) {
  QStringList copias;
  for (const QString& f : ficheros) copias.append(QDir(destino).filePath(QFileInfo(f).fileName()));
  return Ejecutar(QStringLiteral("cp"), ficheros + QStringList{destino}) &&
         Ejecutar(QStringLiteral("sync"), copias);
}

// The folder emptied, and the disk done with what came before, so that no round pays for the
// writing of the one before it.
bool Vaciar(const QString& carpeta) {
  QDir(carpeta).removeRecursively();
  return QDir().mkpath(carpeta) && Ejecutar(QStringLiteral("sync"), {});
}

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

  bool ok = false;
  const qint64 megas = qMax(64, qEnvironmentVariableIntValue("KARVOLENTA_BENCH_MB", &ok));
  const qint64 total = ok ? megas : 2048;
  const qint64 porVolumen = 512;
  QElapsedTimer reloj;
  reloj.start();
  qint64 codigo = 0;
  int volumenes = 0;
  for (qint64 hechos = 0; hechos < total; ++volumenes) {
    if (!CrearVolumenImagen(RutaVolumenes() + NombreVolumen(volumenes))) return 1;
    bd::Conexion v;
    if (v.Abrir(RutaVolumenes() + NombreVolumen(volumenes)) != bd::Apertura::Abierta ||
        !v.IniciarTransaccion() || !Conexion.IniciarTransaccion())
      return 1;
    for (qint64 i = 0; i < porVolumen && hechos < total; ++i, ++hechos) {
      ++codigo;
      if (!v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                      {codigo, Aleatorios(MiB, quint32(codigo))}) ||
          !Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                            "idcategoria, basedocumento) values (?, 'doc', 1, ?)"),
                             {codigo, NombreVolumen(volumenes)}))
        return 1;
    }
    if (!v.Confirmar() || !Conexion.Confirmar()) return 1;
  }
  if (!GrabarParametro(1000, QStringLiteral("1")) ||
      !GrabarParametro(1001, QString::number(volumenes - 1)))
    return 1;
  QStringList ficheros{bdd};
  qint64 bytes = QFileInfo(bdd).size();
  for (int k = 0; k < volumenes; ++k) {
    ficheros.append(RutaVolumenes() + NombreVolumen(k));
    bytes += QFileInfo(ficheros.last()).size();
  }
  medicion::Nota(QStringLiteral("archive of %1 MB in %2 volumes, made in %3 s")
                     .arg(bytes / 1000000)
                     .arg(volumenes)
                     .arg(reloj.elapsed() / 1000));

  const QString copias = dir.filePath(QStringLiteral("copias"));
  const QString cp = dir.filePath(QStringLiteral("cp"));
  medicion::Cabecera();
  medicion::Caso primera;
  primera.nombre = "first backup of the whole archive";
  primera.piso = "cp + sync of the same files";
  primera.rondas = 7;
  primera.calentar = false;
  primera.objetivo = 1.5;
  primera.prepararSujeto = [&] { return Vaciar(copias); };
  primera.sujeto = [&] { return HacerCopiaSeguridad(bdd, RutaVolumenes(), copias).Hecha; };
  primera.prepararAncla = [&] { return Vaciar(cp); };
  primera.ancla = [&] { return CopiarConCp(ficheros, cp); };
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
      if (!Vaciar(copias)) return false;
      const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(bdd, RutaVolumenes(), copias);
      if (!r.Hecha) return false;
      base = r.Carpeta;
    }
    // Only the first backup stays: each round's second backup is measured against it.
    for (const QString& n : QDir(copias).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (QDir(copias).filePath(n) != base) QDir(QDir(copias).filePath(n)).removeRecursively();
    return Documento(++codigo, volumenes - 1) && Ejecutar(QStringLiteral("sync"), {});
  };
  segunda.sujeto = [&] {
    const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(bdd, RutaVolumenes(), copias);
    return r.Hecha && r.Reutilizados == volumenes - 1;
  };
  segunda.prepararAncla = [&] { return Vaciar(cp); };
  segunda.ancla = [&] { return CopiarConCp({ultimo}, cp); };
  hecho = medicion::Medir(segunda) && hecho;
  Conexion.Cerrar();
  return hecho ? 0 : 1;
}
