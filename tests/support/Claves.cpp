/*
 * Hands tests the key a database file opens under and lets them change what the process knows. The
 * passphrase in the environment and the process's list of keys are shared state: a new passphrase
 * goes in first, then the keys are forgotten, so those of the former one do not linger.
 */
#include "support/Claves.h"

#include <QFile>

#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"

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
    // The salt at the head of the file picks its key.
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

bool AbreSoloCon(const QString& ruta, const bd::cifrado::Llave& llave) {
  const QList<bd::cifrado::Llave> antes = bd::cifrado::LlavesConocidas();
  const bool habiaActual = bd::cifrado::HayLlaveActual();
  const QByteArray entorno = qgetenv("KARVOLENTA_DB_PASSWORD");
  qunsetenv("KARVOLENTA_DB_PASSWORD");
  bd::cifrado::OlvidarLlaves();
  bd::cifrado::PonerLlaveActual(llave);
  bool abre = false;
  {
    // The block ends the connection's life before its key is forgotten.
    bd::Conexion c;
    abre = c.Abrir(ruta) == bd::Apertura::Abierta;
  }
  bd::cifrado::OlvidarLlaves();
  for (int i = 0; i < antes.size(); ++i) {
    // The saved list is read as having the current key first, if there was one.
    if (i == 0 && habiaActual) bd::cifrado::PonerLlaveActual(antes.at(i));
    else bd::cifrado::AnadirLlaveConocida(antes.at(i));
  }
  qputenv("KARVOLENTA_DB_PASSWORD", entorno);
  return abre;
}
