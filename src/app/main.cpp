#include <QApplication>
#include <QIcon>

#include "app/ModuloMain.h"
#include "platform/Proceso.h"

int main(int argc, char* argv[]) {
  IgnorarTuberiasRotas();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("karvolenta"));
  QApplication::setOrganizationName(QStringLiteral("brantovelix"));
  QApplication::setApplicationVersion(QStringLiteral(KARVOLENTA_VERSION));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/karvolenta.svg")));
  // The main window ends the program when it closes; dialogs before it must not.
  QApplication::setQuitOnLastWindowClosed(false);
  if (!Main()) return 1;
  return app.exec();
}
