#pragma once
// A file of the archive given another key page by page, at the speed of the cipher: the
// engine's own way (export into a new file) rebuilds every table row by row, several times
// slower than copying the file.
//
// The file format is the cipher's version 3 with the archive's page size: each page holds its
// ciphertext (AES-256-CBC), the IV, and an HMAC-SHA1 over ciphertext, IV and page number under
// a key drawn from the file's key and salt; the first page begins with the salt.

#include <QList>
#include <QString>
#include <functional>

#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"

namespace bd {

// The error of a page whose seal does not hold under the key that opens its file.
constexpr int ErrorPaginaDanada = 90002;

// Writes into the new file `destino` the file at `origen` under the key `nueva` (and its salt:
// an old key's file gets the archive's salt). Every page's HMAC is checked under the key that
// opens `origen` before it is sealed anew: a damaged page fails the work, and is never copied
// on. The file is held under a read lock meanwhile, so that nobody writes it, and a journal a
// cut writer left is rolled back first. The copy is then opened on its own under `nueva` and
// must hold the same tables with the same number of rows. `seguir` is called now and then with
// the share done (0 to 100); false stops the work. False with the errors in `errores` (a damaged
// page: ErrorPaginaDanada, and its number in *paginaDanada); no file is then left at `destino`.
// `destino` must not exist.
bool RecifrarFichero(const QString& origen, const QString& destino, const cifrado::Llave& nueva,
                     const std::function<bool(int porcentaje)>& seguir, QList<ErrorMotor>& errores,
                     quint32* paginaDanada = nullptr);

// The numbers of the pages of the file open on `abierta` whose seal does not hold under the key
// that opened it: the engine of this version hands such a page back as zeros, without an error,
// so a bit turned over in the overflow pages of an image reads as another image. The file's
// bytes are read under the connection's read lock (taken here and given up at the end; the
// connection must have no transaction open). False with the error in `errores` when the file
// cannot be read.
bool PaginasSinSello(Conexion& abierta, QList<quint32>& danadas, QList<ErrorMotor>& errores);

}  // namespace bd
