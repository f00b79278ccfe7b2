#pragma once
// The values of a document as an archive on a database server keeps them: every page's image,
// every page's text and every page's list of words is sealed on the workstation
// (platform/db/Sellado.h) under the archive's key before it is sent, bound to its document and
// page, so that the server holds nothing of a document in the clear but the words of its
// search index. A value moved to another row, altered, or sealed under a key this process does
// not know does not open, and is a damaged page: never shown, never copied on as a page.
//
// An archive on a server made before keys of their own (the process's current key is the old
// shared one) keeps its values in the clear, as it always did. In one with a key of its own a
// value in the clear is no page either. Files are ciphered whole by their engine: their values
// are kept as they are.
//
// Sealing happens in the layers that write the values (volumes/, data/, transfer/); the engine
// knows no documents or pages.
//
// Nothing here opens a window: failures are left in the connection's error list.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>

#include "platform/db/ClaveCifrado.h"

namespace bd {
class Conexion;
}

// Errors this layer adds to a connection's list.
constexpr int ErrorValorDanado = 90201;   // a stored value that does not open where it is
constexpr int ErrorSinLlaveArchivo = 90202;  // the archive's key is not one this process holds

// What sealing adds to a value: its mark, its key's identifier, its nonce and its tag
// (platform/db/Sellado.h).
constexpr int SobrecargaSellado = 4 + bd::cifrado::LongitudIdentificador + 12 + 16;

// How the values of the archive a connection reaches are kept.
enum class ModoValores {
  Claro,     // a file, or a server archive without a key of its own: as they are
  Sellado,   // a server archive with a key of its own: sealed under the process's current key
  SinLlave,  // a server archive with a key of its own this process does not hold: nothing
             // can be written; only what a known key opens is read
};

// The mode for this connection. On a server, the process's current key decides: an archive's
// own key seals, the old shared one does not. A process with no current key (a script, a
// helper) reads the archive's record of its keys: an archive without a key of its own is in the
// clear, and one with a key gets it from KARVOLENTA_DB_PASSWORD when that passphrase makes it
// (which then becomes the current key), or stays SinLlave.
ModoValores ModoValoresArchivo(bd::Conexion& c);

// What a value is: the first part of its place.
enum class ClaseValor { Imagen, Texto, Palabras, Huella };

// The place a value is bound to.
QByteArray LugarValor(ClaseValor clase, qint64 documento, qint64 pagina);

// The bytes to store for a value given in the clear: sealed under `llave` in mode Sellado, the
// value itself in mode Claro. False in mode SinLlave and when the cipher fails, with the error
// added to `c`'s list.
bool SellarValor(bd::Conexion& c, ModoValores modo, ClaseValor clase, qint64 documento,
                 qint64 pagina, const QByteArray& claro, QByteArray& guardado,
                 const bd::cifrado::Llave& llave = bd::cifrado::LlaveActual());

// The value in the clear from the stored bytes. A sealed value opens with whichever known key
// it names, or not at all; a value in the clear is taken as it is in mode Claro alone. Empty
// bytes (a row without a value) read as empty in every mode. False, with ErrorValorDanado in
// `c`'s list (document and page named), when the value is no page.
bool AbrirValor(bd::Conexion& c, ModoValores modo, ClaseValor clase, qint64 documento,
                qint64 pagina, const QByteArray& guardado, QByteArray& claro);

// A page's text as its text column stores it: in mode Sellado the sealed text in base64 (the
// column holds text), otherwise the text itself. An invalid QVariant when it cannot be sealed
// (the error added to `c`'s list).
QVariant SellarTexto(bd::Conexion& c, ModoValores modo, qint64 documento, qint64 pagina,
                     const QString& texto,
                     const bd::cifrado::Llave& llave = bd::cifrado::LlaveActual());
// The page's text from its column's value, as AbrirValor opens a value.
bool AbrirTexto(bd::Conexion& c, ModoValores modo, qint64 documento, qint64 pagina,
                const QVariant& guardado, QString& texto);
// Whether a text column's value is a sealed text (by its form).
bool EsTextoSellado(const QString& guardado);

// Whether a stored value (bytes, or a text column's sealed text) opens with this one key: what a
// sealing again passes over as done.
bool ValorBajoLlave(ClaseValor clase, qint64 documento, qint64 pagina, const QVariant& guardado,
                    const bd::cifrado::Llave& llave);

// The error of a damaged value, as AbrirValor adds it, for a caller that finds one itself.
void AnadirErrorDanado(bd::Conexion& c, ClaseValor clase, qint64 documento, qint64 pagina);

// Called now and then while a whole table is sealed again: values done and the total; false
// stops the work after the batch in hand.
using AvisoResellado = std::function<bool(qint64 hechos, qint64 total)>;
