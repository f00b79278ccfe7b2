// The workstation the reliability tests kill: each mode does one kind of work in a loop, as the
// program does it, and says on its standard output what it has finished, so that the test knows
// what it may expect to find after a SIGKILL at any point.
//
//   proc_fiabilidad guardar <main database> <temporary folder>
//     saves new documents with images, one after another, as the document screen does: the
//     counter, then under the main database's write lock the row, the image into the current
//     volume (rolling the series over at its size limit) and BaseDocumento; prints
//     "guardado <code>" once each is committed.
//   proc_fiabilidad traspasar <main database> <transfer file>
//     moves every document's image to a CD-ROM file in the transfer's two passes; "hecho".
//   proc_fiabilidad compactar <file> <work folder>
//     compacts the file again and again; "compactada" after each.
//   proc_fiabilidad copiar <main database> <backups folder>
//     backs the archive up again and again; "copia <folder>" after each.
//   proc_fiabilidad restaurar <main database> <backup> <backup>
//     restores the one backup and the other in turn, again and again; "restaurada <backup>"
//     after each.
//   proc_fiabilidad restaurar-una <main database> <backup>
//     restores the backup once; "restaurada" when done.
//   proc_fiabilidad mudar <origin> <destination>
//     moves the archive once; each side is a server URI or a folder pair "<main>|<volumes>";
//     "fase <n>" as each phase (FaseMudanza) begins, "hecho" when the move is done and checked.
//   proc_fiabilidad escribir <volume>
//     writes image rows (code 1000 up, Bytes(50000, code)) into the volume, one transaction
//     every few milliseconds, until killed.
// Each prints "listo" when it is about to begin. Images are Bytes(TamanoImagen(code), code).
// Exit codes: 0 done, 2 bad arguments, 3 the database did not open, 4 a step failed (told on
// the standard error).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cstdio>

#include "app/ClaveOrdenes.h"
#include "app/ModuloMain.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "data/Compactacion.h"
#include "data/Contadores.h"
#include "maintenance/CambioClave.h"
#include "maintenance/CopiaSeguridad.h"
#include "maintenance/Restauracion.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Ficheros.h"
#include "transfer/MudanzaArchivo.h"
#include "transfer/Traspaso.h"
#include "volumes/VolumenesImagen.h"

namespace {

void Decir(const QString& linea) {
  std::fputs(linea.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int Fallar(const QString& que) {
  std::fputs((que + QStringLiteral(": ") + ErrorEjecucionActual().Descripcion + QLatin1Char(' ') +
              TextoErrores() + QLatin1Char('\n'))
                 .toUtf8()
                 .constData(),
             stderr);
  for (const bd::ErrorMotor& e : Conexion.Errores())
    std::fprintf(stderr, "%d %s\n", e.Numero, e.Descripcion.toUtf8().constData());
  return 4;
}

qsizetype TamanoImagen(qint64 codigo) { return 20000 + qsizetype(codigo * 7919 % 40000); }

int Guardar(const QString& temporal) {
  Decir(QStringLiteral("listo"));
  for (;;) {
    const ResultadoContador contador = TomarContador(QStringLiteral("Documentos"), 1);
    if (contador.Estado == EstadoContador::Ocupado) continue;
    if (contador.Estado != EstadoContador::Hecho) return Fallar(QStringLiteral("contador"));
    const qint64 codigo = contador.Numero;
    const QString fichero = QDir(temporal).filePath(QStringLiteral("imagen%1.jpg").arg(codigo));
    if (!Escribir(fichero, Bytes(TamanoImagen(codigo), quint32(codigo))))
      return Fallar(QStringLiteral("fichero"));
    // As the document screen's save: the row, its image and BaseDocumento under one lock.
    if (!Conexion.Bloquear()) return Fallar(QStringLiteral("bloqueo"));
    QString nombre;
    bool aviso = false;
    const bool ok =
        Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                         "idcategoria, basedocumento) values (?, 'doc', 1, '')"),
                          {codigo}) &&
        GrabarImagen(QString::number(codigo), nombre, true, fichero, &aviso) &&
        Conexion.Ejecutar(
            QStringLiteral("update documentos set basedocumento=? where iddocumento=?"),
            {nombre, codigo}) &&
        Conexion.Confirmar();
    if (!ok) {
      Conexion.Deshacer();
      return Fallar(QStringLiteral("guardar"));
    }
    QFile::remove(fichero);
    Decir(QStringLiteral("guardado %1").arg(codigo));
  }
}

int Traspasar(const QString& destino) {
  QList<DocumentoTraspaso> documentos;
  if (!DocumentosATraspasar({}, documentos)) return Fallar(QStringLiteral("seleccion"));
  if (!CrearVolumenImagen(destino)) return Fallar(QStringLiteral("crear"));
  Decir(QStringLiteral("listo"));
  const ResultadoCopia copia = CopiarDocumentos(documentos, destino);
  if (copia.Estado != EstadoCopia::Copiado) return Fallar(QStringLiteral("copia"));
  Decir(QStringLiteral("copiado"));
  // The mark names the file as the transfer's screen does: by its name, read later from the
  // CD-ROM drive.
  const ResultadoApunte apunte = ApuntaNewBDD(documentos, NombreFichero(destino));
  if (apunte.Error) return Fallar(QStringLiteral("apunte"));
  Decir(QStringLiteral("hecho"));
  return 0;
}

int Compactar(const QString& ruta, const QString& trabajo) {
  Decir(QStringLiteral("listo"));
  for (;;) {
    const ResultadoCompactacion r = CompactarFichero(ruta, trabajo);
    if (r.Estado != EstadoCompactacion::Compactada) return Fallar(r.Texto);
    Decir(QStringLiteral("compactada"));
  }
}

int Copiar(const QString& principal, const QString& destino) {
  Decir(QStringLiteral("listo"));
  for (;;) {
    const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(principal, RutaVolumenes(), destino);
    if (!r.Hecha) return Fallar(r.Informe);
    Decir(QStringLiteral("copia ") + r.Carpeta);
  }
}

int Restaurar(const QString& principal, const QStringList& copias) {
  Decir(QStringLiteral("listo"));
  for (int i = 0;; ++i) {
    const QString copia = copias.at(i % copias.size());
    const ResultadoRestauracion r = RestaurarCopia(copia, principal, RutaVolumenes());
    if (!r.Hecha) return Fallar(r.Informe);
    Decir(QStringLiteral("restaurada ") + copia);
  }
}

// Changes the archive's key back and forth between the run's passphrase and another one,
// finishing first whatever a kill left half done.
int CambiarClaves(const QString& principal, const QString& otraFrase) {
  // The archive's salt, the same under either key.
  const QByteArray sal = Leer(principal).left(bd::cifrado::LongitudSal);
  const bd::cifrado::Llave propia = bd::cifrado::DerivarLlave(bd::cifrado::FraseEntorno(), sal);
  const bd::cifrado::Llave otra = bd::cifrado::DerivarLlave(otraFrase, sal);
  Decir(QStringLiteral("listo"));
  for (;;) {
    bd::cifrado::AnadirLlaveConocida(propia);
    bd::cifrado::AnadirLlaveConocida(otra);
    bd::Conexion p;
    if (p.Abrir(principal) != bd::Apertura::Abierta) return 3;
    const bd::cifrado::Llave actual = p.LlaveFichero();
    const bool pendiente = HayCambioClavePendiente(p);
    p.Cerrar();
    bd::cifrado::PonerLlaveActual(actual);
    const ResultadoCambioClave r =
        pendiente ? ReanudarCambioClave(principal, RutaVolumenes())
                  : CambiarClaveArchivo(principal, RutaVolumenes(), actual == propia ? otra : propia);
    if (!r.Hecho) return Fallar(r.Informe);
    Decir(QStringLiteral("cambiada"));
  }
}

UbicacionArchivo Lugar(const QString& texto) {
  UbicacionArchivo u;
  if (texto.contains(u'|')) {
    u.Carpeta = texto.section(u'|', 0, 0);
    u.CarpetaVolumenes = texto.section(u'|', 1, 1);
  } else {
    u.Servidor = texto;
  }
  return u;
}

int Mudar(const QString& origen, const QString& destino) {
  // The archive's key as a command finds it: from the files, or from the server's record.
  const UbicacionArchivo desde = Lugar(origen);
  bd::PonerServidor(desde.Servidor);
  if (!PrepararLlaveOrdenes(desde.RutaPrincipal())) return 3;
  bd::PonerServidor(QString());
  Decir(QStringLiteral("listo"));
  // Each phase as it begins, so that the test knows where the kill fell.
  int ultima = -1;
  const ResultadoMudanza r =
      MoverArchivo(Lugar(origen), Lugar(destino), [&](FaseMudanza fase, int, const QString&) {
        if (int(fase) != ultima) Decir(QStringLiteral("fase %1").arg(ultima = int(fase)));
        return true;
      });
  if (!r.Hecha) return Fallar(r.Informe);
  Decir(QStringLiteral("hecho"));
  return 0;
}

int EscribirFilas(const QString& volumen) {
  bd::Conexion v;
  if (v.Abrir(volumen) != bd::Apertura::Abierta) return 3;
  Decir(QStringLiteral("listo"));
  for (qint64 codigo = 1000;; ++codigo) {
    const bool ok = v.IniciarTransaccion() &&
                    v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"),
                               {codigo, Bytes(50000, quint32(codigo))}) &&
                    v.Confirmar();
    if (!ok) {
      // Another connection's lock outlasted the wait: the next row tries again.
      v.Deshacer();
      --codigo;
    }
    // A busy workstation, not a tight loop: others get their turn at the file between saves.
    QThread::msleep(5);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) return 2;
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  const QString modo = args.at(1);
  if (modo == QLatin1String("escribir")) return EscribirFilas(args.at(2));
  if (args.size() < 4) return 2;
  if (modo == QLatin1String("compactar")) return Compactar(args.at(2), args.at(3));
  if (modo == QLatin1String("mudar")) return Mudar(args.at(2), args.at(3));
  if (modo == QLatin1String("cambiar-clave")) {
    RutaBDD = QFileInfo(args.at(2)).absolutePath();
    return CambiarClaves(QFileInfo(args.at(2)).absoluteFilePath(), args.at(3));
  }
  if (Conexion.Abrir(args.at(2)) != bd::Apertura::Abierta) return 3;
  RutaBDD = QFileInfo(args.at(2)).absolutePath();
  if (modo == QLatin1String("guardar")) return Guardar(args.at(3));
  if (modo == QLatin1String("traspasar")) return Traspasar(args.at(3));
  if (modo == QLatin1String("copiar")) {
    const QString principal = Conexion.Ruta();
    Conexion.Cerrar();
    return Copiar(principal, args.at(3));
  }
  if (modo == QLatin1String("restaurar-una")) {
    const QString principal = Conexion.Ruta();
    Conexion.Cerrar();
    bd::SoltarConexiones();
    Decir(QStringLiteral("listo"));
    const ResultadoRestauracion r = RestaurarCopia(args.at(3), principal, RutaVolumenes());
    if (!r.Hecha) return Fallar(r.Informe);
    Decir(QStringLiteral("restaurada"));
    return 0;
  }
  if (modo == QLatin1String("restaurar") && args.size() >= 5) {
    const QString principal = Conexion.Ruta();
    Conexion.Cerrar();
    bd::SoltarConexiones();
    return Restaurar(principal, args.mid(3));
  }
  return 2;
}
