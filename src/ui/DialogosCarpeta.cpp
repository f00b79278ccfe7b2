#include "ui/DialogosCarpeta.h"

#include <QDir>
#include <QFileDialog>

QString ElegirCarpeta(QWidget* ventana, const QString& titulo) {
  // The toolkit's own dialog on every system: the same look and keys everywhere.
  const QString dir = QFileDialog::getExistingDirectory(
      ventana, titulo, QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  if (dir.isEmpty()) return {};
  QString nativa = QDir::toNativeSeparators(dir);
  while (nativa.size() > 1 && nativa.endsWith(QDir::separator())) nativa.chop(1);
  return nativa;
}
