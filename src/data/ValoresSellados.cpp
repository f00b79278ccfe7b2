/*
 * Turns the values of a document's pages into what an archive stores, and back. The mode is worked
 * out from the connection, the process's current key and, lacking one, the archive's own record;
 * it is then passed in to the functions that seal and open, which do not look it up again. Both
 * directions build the same place from class, document and page, and the text functions add a
 * layer of base64 over the sealed bytes. Failures to seal or open go to the connection's error
 * list along with a false or invalid result.
 */
#include "data/ValoresSellados.h"

#include "base/Errores.h"
#include "base/Estado.h"
#include "data/ClavesArchivo.h"
#include "platform/db/Conexion.h"
#include "platform/db/Sellado.h"

namespace {

// These words become part of the place a value is sealed to. Changing one would stop the values
// already sealed under it from opening.
const char* NombreClase(ClaseValor clase) {
  switch (clase) {
    case ClaseValor::Imagen: return "imagen";
    case ClaseValor::Texto: return "texto";
    case ClaseValor::Palabras: return "palabras";
    case ClaseValor::Huella: return "huella";
  }
  return "";
}

// A process that holds no current key reads the archive's record: the passphrase scripts and
// tests give may make the archive's key.
ModoValores ModoSinLlaveActual(bd::Conexion& c) {
  const EstadoClaves estado = LeerEstadoClaves(c);
  // The outcome of the read is judged by `Leido` alone, so errors are not left in the list for a
  // caller to take as its own.
  c.LimpiarErrores();
  if (estado.Leido && !estado.Propia) return ModoValores::Claro;
  // An unread record counts as SinLlave, not Claro: otherwise a failed read could lead to clear
  // values being written into an archive that has its own key.
  if (!estado.Leido) return ModoValores::SinLlave;
  const QString frase = bd::cifrado::FraseEntorno();
  if (!frase.isEmpty()) {
    const bd::cifrado::Llave llave = bd::cifrado::DerivarLlave(frase, estado.Sal);
    if (EsLlaveDelArchivo(estado, llave)) {
      if (!bd::cifrado::HayLlaveActual()) bd::cifrado::PonerLlaveActual(llave);
      return ModoValores::Sellado;
    }
  }
  return ModoValores::SinLlave;
}

}  // namespace

ModoValores ModoValoresArchivo(bd::Conexion& c) {
  if (!c.EsServidor()) return ModoValores::Claro;
  if (bd::cifrado::HayLlaveActual()) {
    const bd::cifrado::Llave actual = bd::cifrado::LlaveActual();
    return actual.Antigua() ? ModoValores::Claro : ModoValores::Sellado;
  }
  return ModoSinLlaveActual(c);
}

QByteArray LugarValor(ClaseValor clase, qint64 documento, qint64 pagina) {
  return bd::sellado::Lugar(NombreClase(clase), documento, pagina);
}

void AnadirErrorDanado(bd::Conexion& c, ClaseValor clase, qint64 documento, qint64 pagina) {
  c.AnadirError(ErrorValorDanado, Traduccion.SustMen(314, clase == ClaseValor::Imagen ? 1 : 10)
                                      .arg(documento)
                                      .arg(pagina));
}

bool SellarValor(bd::Conexion& c, ModoValores modo, ClaseValor clase, qint64 documento,
                 qint64 pagina, const QByteArray& claro, QByteArray& guardado,
                 const bd::cifrado::Llave& llave) {
  // Emptied first, so a failure never leaves old bytes behind. `claro` must therefore be a
  // different object from `guardado`.
  guardado.clear();
  switch (modo) {
    case ModoValores::Claro:
      guardado = claro;
      return true;
    case ModoValores::SinLlave:
      c.AnadirError(ErrorSinLlaveArchivo, Traduccion.SustMen(314, 2));
      return false;
    case ModoValores::Sellado:
      break;
  }
  guardado = bd::sellado::Sellar(claro, LugarValor(clase, documento, pagina), llave);
  if (!guardado.isEmpty()) return true;
  c.AnadirError(ErrorSinLlaveArchivo, Traduccion.SustMen(314, 2));
  return false;
}

bool AbrirValor(bd::Conexion& c, ModoValores modo, ClaseValor clase, qint64 documento,
                qint64 pagina, const QByteArray& guardado, QByteArray& claro) {
  claro.clear();
  if (guardado.isEmpty()) return true;
  // The form of the bytes is looked at before the mode, so a sealed value is tried even in mode
  // SinLlave or Claro.
  if (bd::sellado::EstaSellado(guardado)) {
    if (bd::sellado::Abrir(guardado, LugarValor(clase, documento, pagina), claro)) return true;
  } else if (modo == ModoValores::Claro) {
    claro = guardado;
    return true;
  }
  AnadirErrorDanado(c, clase, documento, pagina);
  return false;
}

bool EsTextoSellado(const QString& guardado) {
  // Base64 of a sealed value: its mark "KVS1" comes out as "S1ZTM".
  if (!guardado.startsWith(QLatin1String("S1ZTM"))) return false;
  // Five characters of base64 fix only 30 of the mark's 32 bits, and ordinary text may begin the
  // same way. A strict decode refuses any text with characters outside the alphabet, and the bytes
  // are then checked themselves.
  const auto r = QByteArray::fromBase64Encoding(guardado.toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
  return r && bd::sellado::EstaSellado(r.decoded);
}

QVariant SellarTexto(bd::Conexion& c, ModoValores modo, qint64 documento, qint64 pagina,
                     const QString& texto, const bd::cifrado::Llave& llave) {
  if (modo == ModoValores::Claro) return texto;
  QByteArray guardado;
  if (!SellarValor(c, modo, ClaseValor::Texto, documento, pagina, texto.toUtf8(), guardado,
                   llave))
    return {};
  return QString::fromLatin1(guardado.toBase64());
}

bool AbrirTexto(bd::Conexion& c, ModoValores modo, qint64 documento, qint64 pagina,
                const QVariant& guardado, QString& texto) {
  texto.clear();
  const QString valor = guardado.toString();
  if (valor.isEmpty()) return true;
  if (EsTextoSellado(valor)) {
    QByteArray claro;
    // The lenient decoder is enough here, since EsTextoSellado has already decoded the same text
    // strictly.
    const QByteArray sellado = QByteArray::fromBase64(valor.toLatin1());
    if (bd::sellado::Abrir(sellado, LugarValor(ClaseValor::Texto, documento, pagina), claro)) {
      texto = QString::fromUtf8(claro);
      return true;
    }
  } else if (modo == ModoValores::Claro) {
    texto = valor;
    return true;
  }
  AnadirErrorDanado(c, ClaseValor::Texto, documento, pagina);
  return false;
}

// Bytes go straight to the cipher, text only if it has the sealed form. A false here is an answer
// and not a failure, so no error is recorded.
bool ValorBajoLlave(ClaseValor clase, qint64 documento, qint64 pagina, const QVariant& guardado,
                    const bd::cifrado::Llave& llave) {
  QByteArray bytes;
  if (guardado.typeId() == QMetaType::QByteArray) {
    bytes = guardado.toByteArray();
  } else {
    const QString texto = guardado.toString();
    if (!EsTextoSellado(texto)) return false;
    bytes = QByteArray::fromBase64(texto.toLatin1());
  }
  QByteArray claro;
  return bd::sellado::Abrir(bytes, LugarValor(clase, documento, pagina), llave, claro);
}
