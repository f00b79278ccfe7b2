#pragma once
// Values sealed on the workstation before they reach a database server: AES-256-GCM under a
// key drawn from the archive's key, a fresh nonce for every value, and the value's place (its
// document and page) bound in as associated data, so that a value moved to another row, or
// altered, does not open.
//
// A sealed value is "KVS1", the sealing key's identifier (LongitudIdentificador bytes), the
// 12-byte nonce, the ciphertext and the 16-byte tag. The identifier lets a value sealed under
// an earlier key of the archive (a change of key cut short) open with that key.

#include <QByteArray>

#include "platform/db/ClaveCifrado.h"

namespace bd::sellado {

// The place a value belongs to: what it is ("imagen", "texto", "palabras"), its document and
// its page.
QByteArray Lugar(const char* clase, qint64 documento, qint64 pagina);

// Whether the bytes are a sealed value (by their form; whether they open is another matter).
bool EstaSellado(const QByteArray& datos);

// Seals under this key (the current one when none is given). Empty when the key is not an
// archive's own (an old key seals nothing) or the cipher fails.
QByteArray Sellar(const QByteArray& datos, const QByteArray& lugar,
                  const cifrado::Llave& llave = cifrado::LlaveActual());

// Opens a sealed value with the known key its identifier names. False when no known key is
// named, or the value was altered or belongs to another place.
bool Abrir(const QByteArray& sellado, const QByteArray& lugar, QByteArray& datos);
// The same with one key only.
bool Abrir(const QByteArray& sellado, const QByteArray& lugar, const cifrado::Llave& llave,
           QByteArray& datos);

}  // namespace bd::sellado
