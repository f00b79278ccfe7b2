#include "support/Claves.h"

#include <QFile>

#include "platform/db/ClaveCifrado.h"

namespace {

// Read before any test changes it.
const QByteArray& FraseDeLaPrueba() {
  static const QByteArray frase = qgetenv("KARVOLENTA_DB_PASSWORD");
  return frase;
}
Q_CONSTRUCTOR_FUNCTION(FraseDeLaPrueba)

}  // namespace

QString ClaveParaShell(const QString& ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray sal = f.read(bd::cifrado::LongitudSal);
  for (const bd::cifrado::Llave& llave : bd::cifrado::LlavesConocidas()) {
    if (llave.Antigua() || llave.Sal != sal) continue;
    return QString::fromLatin1(llave.Clave.toHex() + sal.toHex());
  }
  return {};
}

void PonerFrasePrueba(const QByteArray& frase) {
  qputenv("KARVOLENTA_DB_PASSWORD", frase);
  bd::cifrado::OlvidarLlaves();
}

void RestaurarFrasePrueba() {
  qputenv("KARVOLENTA_DB_PASSWORD", FraseDeLaPrueba());
  bd::cifrado::OlvidarLlaves();
}
