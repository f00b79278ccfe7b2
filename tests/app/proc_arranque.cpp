// The program from its start to its normal end, for the start-up tests: the start-up with the
// settings and data where XDG_CONFIG_HOME and XDG_DATA_HOME say, one document's image shown as
// the document screen shows it, and the end the user chooses by closing the main window.
//
//   proc_arranque <volume> <document code>
//     prints "mostrada" once the image is in the temporary file, waits for a line on its
//     standard input, then closes the main window and runs until the program has ended.
//     Exit code 0 when it ended normally; 2 when a message box came up (its text goes to the
//     standard error output); 3 or more when it could not get that far.

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "support/Entorno.h"
#include "volumes/VolumenesImagen.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // As main() does.
  QApplication::setApplicationName(QStringLiteral("karvolenta"));
  QApplication::setOrganizationName(QStringLiteral("brantovelix"));
  QApplication::setQuitOnLastWindowClosed(false);
  const QStringList args = app.arguments();
  if (args.size() < 3) return 3;
  CerradorCajas cajas;

  if (!Main() || !Principal::Instancia()) return 4;
  if (!LoadImagen(args.at(2), args.at(1), true, nullptr)) return 5;
  std::puts("mostrada");
  std::fflush(stdout);
  char linea[64];
  if (!std::fgets(linea, sizeof linea, stdin)) return 6;
  QTimer::singleShot(0, Principal::Instancia(), &QWidget::close);
  const int codigo = app.exec();
  if (cajas.Vista()) return 2;
  return codigo;
}
