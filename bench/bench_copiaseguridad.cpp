// Backups against copying the same files with the system's tools (cp followed by sync, so that
// both end with the copy on the disk, as a backup must; rsync for files that did not change):
// - the first backup of an archive of KARVOLENTA_BENCH_MB megabytes (2048 by default) in
//   volumes of 512 MB, against cp of its main database and volumes: goal 1.5x;
// - a second backup after one document was added, against cp of that document's volume alone:
//   goal 1.05x (the unchanged volumes are only looked at);
// - a backup of an archive of KARVOLENTA_BENCH_VOLUMENES volumes (90 by default) of
//   KARVOLENTA_BENCH_MB_VOLUMEN megabytes (8 by default) where nothing changed since the last
//   backup, against rsync -a of the same files into a copy that is up to date: goal 10x. The
//   schedule's whole comparison does not fall in a timed round (an untimed backup takes it
//   before);
// - the same backup comparing every file whole (as every seventh backup does, or --verify),
//   against rsync -a --checksum, which reads both sides whole too: no goal, for the record.
// The archives are made of random images, 1 MiB each, in a temporary folder: set TMPDIR to
// measure another disk.

#include "ArchivoBench.h"
#include "Medicion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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

int Entero(const char* variable, int porDefecto) {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue(variable, &ok);
  return ok && n > 0 ? n : porDefecto;
}

// The archive open on the program's connection (made by BaseNueva) filled with `volumenes`
// volumes of `megas` documents of 1 MiB each. `ficheros` gets the main database and the volumes.
bool LlenarVolumenes(const QString& bdd, int volumenes, int megas, QStringList& ficheros) {
  QElapsedTimer reloj;
  reloj.start();
  qint64 codigo = 0;
  ficheros = QStringList{bdd};
  for (int k = 0; k < volumenes; ++k) {
    const QString ruta = RutaVolumenes() + NombreVolumen(k);
    if (!CrearVolumenImagen(ruta)) return false;
    bd::Conexion v;
    if (v.Abrir(ruta) != bd::Apertura::Abierta || !v.IniciarTransaccion() ||
        !Conexion.IniciarTransaccion())
      return false;
    for (int i = 0; i < megas; ++i) {
      ++codigo;
      if (!v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                      {codigo, Aleatorios(MiB, quint32(codigo))}) ||
          !Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                            "idcategoria, basedocumento) values (?, 'doc', 1, ?)"),
                             {codigo, NombreVolumen(k)}))
        return false;
    }
    if (!v.Confirmar() || !Conexion.Confirmar()) return false;
    ficheros.append(ruta);
  }
  if (!GrabarParametro(1000, QStringLiteral("1")) ||
      !GrabarParametro(1001, QString::number(volumenes - 1)))
    return false;
  qint64 bytes = 0;
  for (const QString& f : std::as_const(ficheros)) bytes += QFileInfo(f).size();
  medicion::Nota(QStringLiteral("archive of %1 MB in %2 volumes of %3 MB, made in %4 s")
                     .arg(bytes / 1000000)
                     .arg(volumenes)
                     .arg(megas)
                     .arg(reloj.elapsed() / 1000));
  return true;
}

bool Rsync(const QStringList& ficheros, const QString& destino, bool completo) {
  QStringList argumentos{QStringLiteral("-a")};
  if (completo) argumentos.append(QStringLiteral("--checksum"));
  return banco::Ejecutar(QStringLiteral("rsync"),
                         argumentos + ficheros + QStringList{destino + '/'});
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  banco::UsuarioDePaso(dir.path(), {"copias", "cp", "grande", "muchos"});
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  medicion::Cabecera();
  bool hecho = true;
  const QString copias = dir.filePath(QStringLiteral("copias"));
  const QString cp = dir.filePath(QStringLiteral("cp"));

  const char* kPrimera = "first backup of the whole archive";
  const char* kSegunda = "second backup after one document more";
  if (medicion::Elegido(kPrimera) || medicion::Elegido(kSegunda)) {
    const QString carpeta = dir.filePath(QStringLiteral("grande"));
    const QString bdd = QDir(carpeta).filePath(NombreFicheroBDD);
    if (!banco::BaseNueva(carpeta)) return 1;
    QStringList ficheros;
    if (!banco::LlenarArchivo(bdd, 2048, ficheros)) return 1;
    const int volumenes = int(ficheros.size()) - 1;
    qint64 codigo =
        Conexion.Escalar(QStringLiteral("select max(iddocumento) from documentos")).toLongLong();

    medicion::Caso primera;
    primera.nombre = kPrimera;
    primera.piso = "cp + sync of the same files";
    primera.rondas = 7;
    primera.calentar = false;
    primera.objetivo = 1.5;
    primera.prepararSujeto = [&] { return banco::Vaciar(copias); };
    primera.sujeto = [&] { return HacerCopiaSeguridad(bdd, RutaVolumenes(), copias).Hecha; };
    primera.prepararAncla = [&] { return banco::Vaciar(cp); };
    primera.ancla = [&] { return banco::CopiarConCp(ficheros, cp); };
    hecho = medicion::Medir(primera) && hecho;

    // The earlier backup the second one finds in the same folder.
    QString base;
    const QString ultimo = ficheros.last();
    medicion::Caso segunda;
    segunda.nombre = kSegunda;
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
  }

  const char* kSinCambios = "backup of 90 unchanged volumes";
  const char* kEntera = "backup of 90 unchanged volumes, every file compared whole";
  if (medicion::Elegido(kSinCambios) || medicion::Elegido(kEntera)) {
    const int volumenes = Entero("KARVOLENTA_BENCH_VOLUMENES", 90);
    const int megas = Entero("KARVOLENTA_BENCH_MB_VOLUMEN", 8);
    const QString carpeta = dir.filePath(QStringLiteral("muchos"));
    const QString bdd = QDir(carpeta).filePath(NombreFicheroBDD);
    if (!banco::BaseNueva(carpeta)) return 1;
    QStringList ficheros;
    if (!LlenarVolumenes(bdd, volumenes, megas, ficheros)) return 1;
    // The main database as a workstation leaves it, with nobody saving meanwhile.
    Conexion.Cerrar();
    // The earlier backup and the up-to-date copy that both sides start from.
    if (!banco::Vaciar(copias) || !banco::Vaciar(cp)) return 1;
    if (!HacerCopiaSeguridad(bdd, RutaVolumenes(), copias).Hecha || !Rsync(ficheros, cp, false) ||
        !banco::Ejecutar(QStringLiteral("sync"), {}))
      return 1;
    const int todos = int(ficheros.size());

    medicion::Caso rapida;
    rapida.nombre = kSinCambios;
    rapida.piso = "rsync -a of the same files, up to date";
    rapida.rondas = 5;
    rapida.objetivo = 10;
    // A round never falls on the schedule's whole comparison: an untimed backup takes it.
    rapida.prepararSujeto = [&] {
      return CopiasHastaVerificacion(copias) > 0 ||
             HacerCopiaSeguridad(bdd, RutaVolumenes(), copias).Hecha;
    };
    rapida.sujeto = [&] {
      const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(bdd, RutaVolumenes(), copias);
      return r.Hecha && !r.Verificada && r.Reutilizados == todos && r.Copiados == 0;
    };
    rapida.ancla = [&] { return Rsync(ficheros, cp, false); };
    hecho = medicion::Medir(rapida) && hecho;

    medicion::Caso entera;
    entera.nombre = kEntera;
    entera.piso = "rsync -a --checksum of the same files, up to date";
    entera.rondas = 3;
    OpcionesCopia verificar;
    verificar.Verificar = true;
    entera.sujeto = [&] {
      const ResultadoCopiaSeguridad r =
          HacerCopiaSeguridad(bdd, RutaVolumenes(), copias, {}, verificar);
      return r.Hecha && r.Verificada && r.Reutilizados == todos && !r.Danos();
    };
    entera.ancla = [&] { return Rsync(ficheros, cp, true); };
    hecho = medicion::Medir(entera) && hecho;
  }
  return hecho ? 0 : 1;
}
