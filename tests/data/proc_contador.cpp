// A second workstation on the same main database, for the counter tests.
//   proc_contador sacar BDD TABLA N     draws N numbers and prints one a line
//   proc_contador bloquear BDD MS       holds the write lock for MS milliseconds

#include <QApplication>
#include <QTextStream>
#include <QThread>

#include "app/ModuloMain.h"
#include "data/Contadores.h"
#include "maintenance/RutinasMantenimiento.h"

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) return 2;
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  if (Conexion.Abrir(args.at(2)) != bd::Apertura::Abierta) return 3;
  QTextStream out(stdout);
  if (args.at(1) == QLatin1String("sacar") && args.size() >= 5) {
    const int n = args.at(4).toInt();
    for (int i = 0; i < n; ++i) {
      out << SiguienteContador(args.at(3)) << '\n';
      out.flush();
    }
    return 0;
  }
  if (args.at(1) == QLatin1String("bloquear")) {
    if (!Conexion.Bloquear()) return 4;
    out << "bloqueado\n";
    out.flush();
    QThread::msleep(args.at(3).toULong());
    Conexion.Deshacer();
    return 0;
  }
  return 2;
}
