// A second workstation that holds the main database's write lock while a maintenance screen
// tries to save.
//   proc_bloqueomantenimiento BDD MS    takes the lock, prints "bloqueado", holds it MS ms

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

#include "app/ModuloMain.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) return 2;
  if (Conexion.Abrir(args.at(1)) != bd::Apertura::Abierta) return 3;
  if (!Conexion.Bloquear()) return 4;
  QTextStream out(stdout);
  out << "bloqueado\n";
  out.flush();
  QThread::msleep(args.at(2).toULong());
  Conexion.Deshacer();
  Conexion.Cerrar();
  return 0;
}
