#pragma once
// Compacting one database file of the archive (an image volume, a transfer file, a main
// database no program has open) in place.
//
// The file is copied under its write lock to the scratch file "temp.mdb" of the work folder
// (the image folder), the copy is compacted into "tempaux.mdb", that result is opened again and
// checked, and only then does it take the file's place with one rename, keeping the file's name,
// password and permissions. The write lock is held from the copy to the rename, so no other
// workstation's change can slip in between and be lost. Any failure or a stop by the user
// leaves the file as it was and removes the scratch files.

#include <QString>
#include <functional>

// How a compaction ended.
enum class EstadoCompactacion {
  Compactada,      // the file was replaced by its compacted copy
  RutaVacia,       // no path was given
  NoExiste,        // no ordinary file at the path
  BaseAbierta,     // the main database this program keeps open
  FicheroTrabajo,  // the path is one of the scratch files themselves
  OtraEnCurso,     // another compaction is using the scratch files of the work folder
  NoEsBaseDatos,   // not a database of the archive, or a file with another password
  EnUso,           // another process holds a lock on the file
  Parada,          // stopped by the user
  Fallida,         // anything else (a full disk, a folder that cannot be written ...)
};

struct ResultadoCompactacion {
  EstadoCompactacion Estado = EstadoCompactacion::Fallida;
  QString Texto;  // what went wrong, in the user's language; "" when compacted
};

// Stages of the work, for a progress display. Compacting includes checking the result.
enum class FaseCompactacion { Copiando, Compactando };

// Called now and then with the stage and its progress (0 to 100, -1 when unknown); answering
// false stops the compaction. It runs on the caller's thread, so it may let window events run.
using AvisoCompactacion = std::function<bool(FaseCompactacion fase, int porcentaje)>;

// Compacts the file at `ruta` through the scratch files of `carpetaTrabajo` (see above).
ResultadoCompactacion CompactarFichero(const QString& ruta, const QString& carpetaTrabajo,
                                       const AvisoCompactacion& aviso = {});

// On a database server: the server rewrites the tables of the volume named `nombre`
// ("Imagen3.mdb") or of the main database (its file name) without their free space (VACUUM FULL),
// through a connection of its own on a worker thread. Other workstations wait for the table
// meanwhile. A stop asks the server to cancel, which leaves the table as it was. NoExiste when
// the name is neither.
ResultadoCompactacion CompactarEnServidor(const QString& nombre,
                                          const AvisoCompactacion& aviso = {});

// The scratch files: the copy being compacted and the compacted result.
QString RutaCopiaCompactacion(const QString& carpetaTrabajo);
QString RutaResultadoCompactacion(const QString& carpetaTrabajo);
// True when the file name is one of the scratch files' names (any letter case).
bool EsNombreFicheroTrabajo(const QString& nombre);

// True when both paths name one existing file or folder (links and letter case resolved by the
// file system).
bool MismoFichero(const QString& a, const QString& b);

// True when the path is the main database this program has open.
bool EsBaseDatosAbierta(const QString& ruta);
