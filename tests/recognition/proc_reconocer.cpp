// A workstation that only recognises text, for the tests of the queue that outlives a process:
//   proc_reconocer BDD CARPETA_IMAGENES     recognises the queue's documents until killed

#include <QCoreApplication>
#include <QTextStream>

#include "recognition/TrabajoReconocimiento.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) return 2;
  TrabajoReconocimiento trabajo(args.at(1), args.at(2), QString());
  QObject::connect(&trabajo, &TrabajoReconocimiento::DocumentoHecho, &app, [](qint64 id) {
    QTextStream(stdout) << "hecho " << id << Qt::endl;
  });
  trabajo.Iniciar();
  QTextStream(stdout) << "listo" << Qt::endl;
  return app.exec();
}
