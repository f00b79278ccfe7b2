#pragma once
// The change of the archive's key: every file of the archive (main database and volumes) is
// given the new key, or on a server every sealed value is sealed again under it.
//
// A file is rewritten into a copy under the new key beside it, the copy checked on its own and
// renamed over the file: at every moment each file opens with the old key or with the new one.
// The main database goes last, and before anything else it records the change (the next key,
// sealed under the current one), so that a change cut short (a kill, a power cut, a full disk,
// a stop) is finished by the next start or a second run; the earlier key stays in the record,
// sealed under the new one, for the CD-ROM transfer files and backups that keep it. The main
// database's write lock is held throughout: no workstation saves meanwhile, and one that tries
// is told the archive is busy and loses nothing.

#include <QString>
#include <functional>

#include "platform/db/ClaveCifrado.h"

namespace bd {
class Conexion;
}

// Called now and then with the progress (0 to 100) and what is being done; false stops the
// change, which is then left to be finished later (every file still opens).
using AvisoCambioClave = std::function<bool(int porcentaje, const QString& detalle)>;

struct ResultadoCambioClave {
  bool Hecho = false;   // the archive is wholly under the new key
  bool Parado = false;  // stopped by the caller; a second run finishes it
  QString Informe;      // for the user, in their language
  int Ficheros = 0;     // files rewritten (on a server: values sealed again)
  qint64 Bytes = 0;
};

// Changes the key of the archive whose main database is at `rutaBDD` (a file path or a
// server path) with its volumes in `carpetaVolumenes`, from the process's current key to
// `nueva` (an archive that still has the old shared key gets its first key of its own). On
// success the process's current key is `nueva` and the old one stays known.
ResultadoCambioClave CambiarClaveArchivo(const QString& rutaBDD, const QString& carpetaVolumenes,
                                         const bd::cifrado::Llave& nueva,
                                         const AvisoCambioClave& aviso = {});

// Whether the archive's record holds a change of key cut short.
bool HayCambioClavePendiente(bd::Conexion& principal);

// Finishes a change of key cut short, with the next key from the archive's record (or the one
// given, when the archive had no key of its own to seal it with).
ResultadoCambioClave ReanudarCambioClave(const QString& rutaBDD, const QString& carpetaVolumenes,
                                         const bd::cifrado::Llave& siguiente = {},
                                         const AvisoCambioClave& aviso = {});
