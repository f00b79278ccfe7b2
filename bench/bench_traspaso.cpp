// Moving 1,000 documents of 500 KB each out of two image volumes into a CD-ROM transfer file
// (both passes: the copy into the new file, then the marks and the removal from the volumes),
// side by side with copying the same bytes as 1,000 plain files.
//
// The floor the goal is judged by is the durable plain copy: each image copied into a file of
// its own and that file flushed to the disk (fsync) before the next one. A transfer is a move,
// and a move that may lose nothing has to know the copy is on the disk before the originals go;
// the transfer flushes its file at its commit, and flushes the archive at every batch of marks
// and removals. A copy that leaves its bytes in the page cache has not yet done that work, so
// it is measured too, as a second row, only to show what the flushing costs on this disk.
//
// Goal: the transfer within 2 times the durable plain copy in every round. Every round starts
// from the same archive, restored and flushed to the disk while the clock is stopped; the plain
// copy's sources are read into memory first, as the restored volumes are. The files go to a
// temporary folder: set TMPDIR to measure another disk. It needs about 2.5 GB there.

#include "Medicion.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/ModuloMain.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "platform/db/Conexion.h"
#include "transfer/Traspaso.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr int Documentos = 1000;
constexpr qint64 TamanoImagen = 500 * 1000;

struct Banco {
  QTemporaryDir dir;
  QString bdd, imagenes, original, planos, copias, salida;
};
Banco* banco = nullptr;

QByteArray Aleatorios(qint64 tamano, quint32 semilla) {
  QByteArray b(tamano, Qt::Uninitialized);
  QRandomGenerator g(semilla);
  g.fillRange(reinterpret_cast<quint32*>(b.data()), tamano / 4);
  return b;
}

void Sincronizar() {
#ifndef Q_OS_WIN
  sync();
#endif
}

bool Volcar(QFile& f) {
#ifdef Q_OS_WIN
  return _commit(f.handle()) == 0;
#else
  return fsync(f.handle()) == 0;
#endif
}

bool Copiar(const QString& de, const QString& a) {
  QFile::remove(a);
  return QFile::copy(de, a);
}

QStringList FicherosArchivo() { return {NombreFicheroBDD, NombreVolumen(0), NombreVolumen(1)}; }

// The archive of 1,000 documents: the first half in volume 0, the rest in volume 1, as the
// series fills one volume after another. A copy is kept to start each round from.
bool PrepararArchivo() {
  if (!CrearBDD(banco->bdd) || Conexion.Abrir(banco->bdd) != bd::Apertura::Abierta) return false;
  if (!Conexion.Ejecutar(
          QStringLiteral("insert into categorias(idcategoria, nombre) values (1, 'A')")))
    return false;
  for (int n : {0, 1})
    if (!CrearVolumenImagen(RutaVolumenes() + NombreVolumen(n))) return false;
  bd::Conexion volumenes[2];
  for (int n : {0, 1})
    if (volumenes[n].Abrir(RutaVolumenes() + NombreVolumen(n)) != bd::Apertura::Abierta ||
        !volumenes[n].IniciarTransaccion())
      return false;
  if (!Conexion.IniciarTransaccion()) return false;
  for (int id = 1; id <= Documentos; ++id) {
    const int n = id <= Documentos / 2 ? 0 : 1;
    const QByteArray imagen = Aleatorios(TamanoImagen, quint32(id));
    if (!Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, idcategoria, "
                                          "basedocumento, fechadocumento) values (?, 1, ?, "
                                          "'2020-01-01')"),
                           {id, NombreVolumen(n)}) ||
        !volumenes[n].Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                               {id, imagen}))
      return false;
    QFile plano(banco->planos + QStringLiteral("/%1.jpg").arg(id));
    if (!plano.open(QIODevice::WriteOnly) || plano.write(imagen) != imagen.size()) return false;
  }
  if (!Conexion.Confirmar() || !volumenes[0].Confirmar() || !volumenes[1].Confirmar()) return false;
  Conexion.Cerrar();
  for (const QString& f : FicherosArchivo())
    if (!Copiar((f == NombreFicheroBDD ? banco->dir.path() : banco->imagenes) + u'/' + f,
                banco->original + u'/' + f))
      return false;
  return true;
}

bool RestaurarArchivo() {
  Conexion.Cerrar();
  for (const QString& f : FicherosArchivo())
    if (!Copiar(banco->original + u'/' + f,
                (f == NombreFicheroBDD ? banco->dir.path() : banco->imagenes) + u'/' + f))
      return false;
  QFile::remove(banco->salida);
  Sincronizar();
  return Conexion.Abrir(banco->bdd) == bd::Apertura::Abierta;
}

// Time of each pass in the timed rounds, for the note on where the transfer's time goes.
std::vector<double> tiemposCopia, tiemposApunte;
bool contarPasadas = false;

// The whole transfer, as the CD-ROM screen runs it: the selection, the new file, both passes.
bool Traspasar() {
  QElapsedTimer reloj;
  reloj.start();
  QList<DocumentoTraspaso> documentos;
  if (!CrearVolumenImagen(banco->salida) || !DocumentosATraspasar({}, documentos) ||
      documentos.size() != Documentos)
    return false;
  if (CopiarDocumentos(documentos, banco->salida).Estado != EstadoCopia::Copiado) return false;
  const double copia = double(reloj.nsecsElapsed()) / 1e6;
  const ResultadoApunte r = ApuntaNewBDD(documentos, NombreFichero(banco->salida));
  if (r.Error || r.Movidos != Documentos) return false;
  if (contarPasadas) {
    tiemposCopia.push_back(copia);
    tiemposApunte.push_back(double(reloj.nsecsElapsed()) / 1e6 - copia);
  }
  return true;
}

// Empties the copies' folder and reads the sources into memory, as the restored volumes are.
bool PrepararCopia() {
  QDir(banco->copias).removeRecursively();
  QDir().mkpath(banco->copias);
  Sincronizar();
  qint64 leidos = 0;
  for (int id = 1; id <= Documentos; ++id) {
    QFile f(banco->planos + QStringLiteral("/%1.jpg").arg(id));
    if (!f.open(QIODevice::ReadOnly)) return false;
    leidos += f.readAll().size();
  }
  return leidos == Documentos * TamanoImagen;
}

// The plain copy; with `duradera`, every copied file is flushed to the disk as it is written.
bool CopiaPlana(bool duradera) {
  for (int id = 1; id <= Documentos; ++id) {
    const QString nombre = QStringLiteral("/%1.jpg").arg(id);
    if (!QFile::copy(banco->planos + nombre, banco->copias + nombre)) return false;
    if (!duradera) continue;
    QFile f(banco->copias + nombre);
    if (!f.open(QIODevice::ReadWrite) || !Volcar(f)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Banco b;
  banco = &b;
  if (!b.dir.isValid()) return 1;
  // Settings and data of a throw-away user, so that the bench never touches the real ones.
  const QDir raiz(b.dir.path());
  for (const char* c :
       {"config", "share", "imagenes", "temp", "original", "planos", "copias", "cd"})
    raiz.mkpath(QString::fromLatin1(c));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(b.dir.path() + QStringLiteral("/config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(b.dir.path() + QStringLiteral("/share")));
  b.bdd = b.dir.path() + u'/' + NombreFicheroBDD;
  b.imagenes = b.dir.path() + QStringLiteral("/imagenes");
  b.original = b.dir.path() + QStringLiteral("/original");
  b.planos = b.dir.path() + QStringLiteral("/planos");
  b.copias = b.dir.path() + QStringLiteral("/copias");
  b.salida = b.dir.path() + QStringLiteral("/cd/traspaso.mdb");
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  RutaBDD = PonerBarra(b.dir.path());
  RutaTemp = PonerBarra(b.dir.path() + QStringLiteral("/temp"));
  FicheroImgTemp = RutaTemp + QStringLiteral("imgtemp.jpg");
  if (!GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(b.imagenes))) return 1;
  if (!PrepararArchivo()) {
    std::fprintf(stderr, "the archive could not be prepared\n");
    return 1;
  }

  medicion::Cabecera();
  bool ok = true;
  {
    medicion::Caso c;
    c.nombre = "transfer of 1,000 images of 500 KB, both passes";
    c.piso = "durable plain copy (fsync each file)";
    c.prepararSujeto = RestaurarArchivo;
    c.sujeto = [] {
      contarPasadas = true;
      return Traspasar();
    };
    c.prepararAncla = PrepararCopia;
    c.ancla = [] { return CopiaPlana(true); };
    c.objetivo = 2.0;
    c.objetivoCadaRonda = true;
    ok = medicion::Medir(c) && ok;
  }
  // The warm-up step is not one of the rounds.
  if (tiemposCopia.size() > 1) {
    tiemposCopia.erase(tiemposCopia.begin());
    tiemposApunte.erase(tiemposApunte.begin());
    medicion::Serie copia{tiemposCopia}, apunte{tiemposApunte};
    medicion::Nota(QStringLiteral("transfer's passes, median ms of %1 rounds: copy %2 (%3-%4), "
                                  "marks and removal %5 (%6-%7)")
                       .arg(tiemposCopia.size())
                       .arg(copia.Mediana(), 0, 'f', 1)
                       .arg(copia.Min(), 0, 'f', 1)
                       .arg(copia.Max(), 0, 'f', 1)
                       .arg(apunte.Mediana(), 0, 'f', 1)
                       .arg(apunte.Min(), 0, 'f', 1)
                       .arg(apunte.Max(), 0, 'f', 1));
  }
  {
    // What flushing costs on this disk: the same transfer against a copy left in the cache.
    // Everything is warm from the first case.
    medicion::Caso c;
    c.nombre = "transfer, against a copy not flushed";
    c.piso = "plain copy (page cache)";
    c.prepararSujeto = RestaurarArchivo;
    c.sujeto = [] {
      contarPasadas = false;
      return Traspasar();
    };
    c.prepararAncla = PrepararCopia;
    c.ancla = [] { return CopiaPlana(false); };
    c.calentar = false;
    ok = medicion::Medir(c) && ok;
  }
  medicion::Nota(QStringLiteral("%1 documents of %2 bytes in two volumes")
                     .arg(Documentos)
                     .arg(TamanoImagen));
  Conexion.Cerrar();
  return ok ? 0 : 1;
}
