#include "platform/Rutas.h"

#include <QDir>

QString PonerBarra(const QString& Texto) {
  if (Texto.isEmpty()) return Texto;
  const QChar separador = QDir::separator();
  // "/" is a separator on every system the toolkit runs on; Windows also takes "\".
  if (Texto.endsWith(separador) || Texto.endsWith(QLatin1Char('/'))) return Texto;
  return Texto + separador;
}

bool EsNombreFichero(const QString& nombre) {
  return !nombre.isEmpty() && nombre != QLatin1String(".") && nombre != QLatin1String("..") &&
         !nombre.contains(QLatin1Char('/')) && !nombre.contains(QLatin1Char('\\'));
}
