// The creation of a main database on a disk that fills up, for the schema tests. The file size
// limit is the process's own, so it binds nothing but this creation.
//
//   proc_esquema <file> <limit in bytes>
//     creates the main database at the file with every file of the process limited to that
//     size, answers the message box the creation shows and prints its text. Exit code 0 when
//     the creation failed, 1 when it succeeded, 2 or more when the test could not be set up.

#include <QApplication>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#endif

#include "app/ModuloMain.h"
#include "data/EsquemaBDD.h"
#include "support/Entorno.h"
#include "ui/Mensajes.h"

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) return 2;
#ifndef Q_OS_UNIX
  return 3;
#else
  Traduccion.IniIdioma(0);
  Traduccion.CargarIdioma();
  // The write that crosses the limit fails with "file too large" instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limite{};
  if (getrlimit(RLIMIT_FSIZE, &limite) != 0) return 3;
  limite.rlim_cur = rlim_t(args.at(2).toLongLong());
  if (setrlimit(RLIMIT_FSIZE, &limite) != 0) return 3;
  RespuestasModales cajas;
  cajas.Boton(QMessageBox::Ok);
  const bool creada = CrearBDD(args.at(1));
  if (!creada) MostrarErrores();
  QTextStream salida(stdout);
  for (const CajaVista& caja : cajas.Vistas()) salida << caja.Texto << '\n';
  return creada ? 1 : 0;
#endif
}
