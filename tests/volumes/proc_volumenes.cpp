// A second workstation for the volume tests: it opens the same main database and image folder
// as the test and, once the test says "go" on its standard input, does one thing.
//
//   proc_volumenes grabar <main database> <image folder> <image file> <document code>
//     stores the image as a new document's (GrabarImagen with the size check) and prints
//     "grabado <volume file name>".
//   proc_volumenes retener <main database>
//     takes the main database's write lock, prints "bloqueado" and holds it until the next
//     line on its standard input.
//   proc_volumenes cambiar <main database> <image folder>
//     rolls the series over from volume 0 to 1 as another workstation would, slowly: under the
//     write lock it prepares the new volume's file and prints "bloqueado"; on "go" it waits a
//     moment (long enough for the test to read the old number and start waiting for the lock,
//     well within that wait), puts the file in place as Imagen1.mdb, stores the number and
//     commits.
//
// It prints "listo" when ready. Any message box counts as a failure: its text goes to the
// standard error output, the box is closed and the exit code is 2. Settings go where
// XDG_CONFIG_HOME says, so each process keeps its own.

#include <QApplication>
#include <QFile>
#include <QThread>
#include <cstdio>

#include "app/ModuloMain.h"
#include "base/Registro.h"
#include "support/Entorno.h"
#include "volumes/VolumenesImagen.h"

namespace {

void Decir(const QByteArray& linea) {
  std::fputs(linea.constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void EsperarOrden() {
  char linea[64];
  if (!std::fgets(linea, sizeof linea, stdin)) return;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) return 3;
  const QString modo = args.at(1);

  Traduccion.IniIdioma(0);
  Traduccion.CargarIdioma();
  CerradorCajas cajas;

  if (Conexion.Abrir(args.at(2)) != bd::Apertura::Abierta) return 3;

  if (modo == QLatin1String("retener")) {
    if (!Conexion.Bloquear()) return 4;
    Decir("listo");
    Decir("bloqueado");
    EsperarOrden();
    Conexion.Deshacer();
    return 0;
  }

  if (modo == QLatin1String("cambiar") && args.size() >= 4) {
    const QString carpeta = PonerBarra(args.at(3));
    const QString preparado = carpeta + QStringLiteral("preparado.tmp");
    if (!Conexion.Bloquear() || !CrearVolumenImagen(preparado)) return 4;
    Decir("listo");
    Decir("bloqueado");
    EsperarOrden();
    QThread::msleep(50);
    if (!QFile::rename(preparado, carpeta + NombreVolumen(1))) return 5;
    if (!Conexion.Ejecutar(QStringLiteral("update pargenerales set valor='1' where idpar=1001")) ||
        !Conexion.Confirmar())
      return 6;
    Decir("hecho");
    return cajas.Vista() ? 2 : 0;
  }

  if (modo != QLatin1String("grabar") || args.size() < 6) return 3;
  if (!GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(args.at(3)))) return 3;
  Decir("listo");
  EsperarOrden();
  QString nombre;
  const bool grabado = GrabarImagen(args.at(5), nombre, true, args.at(4));
  Decir("grabado " + nombre.toUtf8());
  Conexion.Cerrar();
  if (cajas.Vista()) return 2;
  return grabado ? 0 : 1;
}
