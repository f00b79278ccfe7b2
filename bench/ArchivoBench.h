#pragma once
// What the benches that measure an archive set up before they measure: a throw-away user, so
// that a bench never touches the real settings, and an archive made as the program makes one.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <initializer_list>

#include "Medicion.h"
#include "app/ModuloMain.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "volumes/VolumenesImagen.h"

namespace banco {

// Settings and data of a user whose home is `carpeta` ("config" and "share" in it), and each
// of `subcarpetas` made there. Before the application object, so that it reads them.
inline void UsuarioDePaso(const QString& carpeta, std::initializer_list<const char*> subcarpetas = {}) {
  for (const char* sub : {"config", "share"}) QDir(carpeta).mkpath(QString::fromLatin1(sub));
  for (const char* sub : subcarpetas) QDir(carpeta).mkpath(QString::fromLatin1(sub));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(carpeta + QStringLiteral("/config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(carpeta + QStringLiteral("/share")));
}

// The main database of a new archive in `carpeta`, open on the program's connection, with its
// images in "<carpeta>/imagenes" (no volume yet).
inline bool BaseNueva(const QString& carpeta) {
  // A bench run by hand without a passphrase in the environment keys its archive with one of
  // its own, as a new archive gets the office's.
  if (!bd::cifrado::HayLlaveActual() && bd::cifrado::FraseEntorno().isEmpty())
    bd::cifrado::PonerLlaveActual(bd::cifrado::DerivarLlave(
        QStringLiteral("la frase d'un banc de proves fet a mà"), bd::cifrado::SalNueva()));
  const QString imagenes = carpeta + QStringLiteral("/imagenes");
  const QString bdd = PonerBarra(carpeta) + NombreFicheroBDD;
  return QDir().mkpath(imagenes) && CrearBDD(bdd) &&
         Conexion.Abrir(bdd) == bd::Apertura::Abierta &&
         GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(imagenes));
}

// An archive the document screen can open in `carpeta`: the main database, its folders in the
// settings, volume 0 begun, category 1, and no scanner.
inline bool ArchivoParaPantalla(const QString& carpeta) {
  RutaBDD = PonerBarra(carpeta);
  RutaTemp = PonerBarra(carpeta + QStringLiteral("/temp"));
  FicheroImgTemp = RutaTemp + QStringLiteral("imgtemp.jpg");
  return QDir().mkpath(RutaTemp) && BaseNueva(carpeta) &&
         GrabarClaveReg(QStringLiteral("DirBDD"), RutaBDD) &&
         GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("-2")) &&
         CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)) &&
         GrabarParametro(1000, QStringLiteral("1")) && GrabarParametro(1001, QStringLiteral("0")) &&
         Conexion.Ejecutar(QStringLiteral("insert into Categorias (IdCategoria, Nombre, Usuario) "
                                          "values (1, 'FACTURES', 0)"));
}

constexpr qint64 MiB = qint64(1) << 20;

// Bytes nobody can compress, the same for the same seed.
inline QByteArray Aleatorios(qint64 tamano, quint32 semilla) {
  QByteArray b(tamano, Qt::Uninitialized);
  QRandomGenerator g(semilla);
  g.fillRange(reinterpret_cast<quint32*>(b.data()), tamano / 4);
  return b;
}

inline bool Ejecutar(const QString& programa, const QStringList& argumentos) {
  QProcess p;
  p.start(programa, argumentos);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// cp of the files into the folder, then sync of the copies.
inline bool CopiarConCp(const QStringList& ficheros, const QString& destino) {
  QStringList copias;
  for (const QString& f : ficheros) copias.append(QDir(destino).filePath(QFileInfo(f).fileName()));
  return Ejecutar(QStringLiteral("cp"), ficheros + QStringList{destino}) &&
         Ejecutar(QStringLiteral("sync"), copias);
}

// The folder emptied, and the disk done with what came before, so that no round pays for the
// writing of the one before it.
inline bool Vaciar(const QString& carpeta) {
  QDir(carpeta).removeRecursively();
  return QDir().mkpath(carpeta) && Ejecutar(QStringLiteral("sync"), {});
}

// Fills the archive open on the program's connection (made by BaseNueva) with documents of one
// random image of 1 MiB each, KARVOLENTA_BENCH_MB megabytes of them (`porDefecto` when unset),
// in volumes of 512 MB. `ficheros` gets the main database and the volumes; a note tells the
// size. False when a step fails.
inline bool LlenarArchivo(const QString& bdd, qint64 porDefecto, QStringList& ficheros) {
  bool ok = false;
  const qint64 megas = qMax(64, qEnvironmentVariableIntValue("KARVOLENTA_BENCH_MB", &ok));
  const qint64 total = ok ? megas : porDefecto;
  const qint64 porVolumen = 512;
  QElapsedTimer reloj;
  reloj.start();
  qint64 codigo = 0;
  int volumenes = 0;
  for (qint64 hechos = 0; hechos < total; ++volumenes) {
    if (!CrearVolumenImagen(RutaVolumenes() + NombreVolumen(volumenes))) return false;
    bd::Conexion v;
    if (v.Abrir(RutaVolumenes() + NombreVolumen(volumenes)) != bd::Apertura::Abierta ||
        !v.IniciarTransaccion() || !Conexion.IniciarTransaccion())
      return false;
    for (qint64 i = 0; i < porVolumen && hechos < total; ++i, ++hechos) {
      ++codigo;
      if (!v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                      {codigo, Aleatorios(MiB, quint32(codigo))}) ||
          !Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                            "idcategoria, basedocumento) values (?, 'doc', 1, ?)"),
                             {codigo, NombreVolumen(volumenes)}))
        return false;
    }
    if (!v.Confirmar() || !Conexion.Confirmar()) return false;
  }
  if (!GrabarParametro(1000, QStringLiteral("1")) ||
      !GrabarParametro(1001, QString::number(volumenes - 1)))
    return false;
  ficheros = QStringList{bdd};
  qint64 bytes = QFileInfo(bdd).size();
  for (int k = 0; k < volumenes; ++k) {
    ficheros.append(RutaVolumenes() + NombreVolumen(k));
    bytes += QFileInfo(ficheros.last()).size();
  }
  medicion::Nota(QStringLiteral("archive of %1 MB in %2 volumes, made in %3 s")
                     .arg(bytes / 1000000)
                     .arg(volumenes)
                     .arg(reloj.elapsed() / 1000));
  return true;
}

}  // namespace banco
