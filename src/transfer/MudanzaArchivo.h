#pragma once
// The move of a whole archive between the engines: from its files to an empty database on a
// server, or from the server back to files in an empty folder.
//
// The source is only read. Before anything is written every source database is opened and its
// integrity checked, and every volume a document names must be there: a damaged or missing
// volume refuses the move at once. Then the main database's rows are copied in one transaction
// and each volume's rows in one of their own. The volumes stream, two at a time: each is read
// on one thread while another writes it (into a server by its bulk copy), and it is checked
// on the way, as a reader finds it: the SHA-256 of every value stored is taken as it is sent
// (of the sealed bytes toward a server) and compared with the destination's own digest of every
// row, one query per volume, after its commit. Last, the same rows in every table of the main
// database, every document's volume holding its image. A failure or a stop at any point
// removes what the move wrote, leaving the destination as empty as it was found.
//
// What the move writes is never an archive until it is whole and checked: on a server it is
// built in a schema of its own (EsquemaMudanza), which one last transaction makes the
// database's; in files it is built under names the start does not take for an archive (each
// name and SufijoMudanza), renamed into place last, the main database the very last. A move
// killed or cut off at any moment leaves that unfinished copy and nothing a workstation opens;
// the next move into the same place, or the start of a workstation on it, clears it after
// saying so. A finished archive is never cleared: on a server it holds no schema of the move,
// in files its main database has its own name.
//
// Storage work: it reports, never shows. What went wrong is in the answer's text.

#include <QString>
#include <QStringList>
#include <functional>

// An archive as the move sees it: where its main database is and how its volumes are named.
struct UbicacionArchivo {
  // Empty: files in Carpeta (the main database) and CarpetaVolumenes (the volumes). Otherwise
  // a server's connection URI, which holds both.
  QString Servidor;
  QString Carpeta;
  QString CarpetaVolumenes;

  QString RutaPrincipal() const;
  QString RutaVolumen(int numero) const;
  QString Describir() const;
};

// Limpiando: clearing what a move cut short left at the destination; Instalando: the last
// step, which makes the checked copy the archive.
enum class FaseMudanza {
  Comprobando,
  Principal,
  Volumenes,
  Verificando,
  Deshaciendo,
  Limpiando,
  Instalando
};

// The server schema a move builds in, and the suffix of the names of the files it builds.
inline constexpr const char* EsquemaMudanza = "karvolenta_mudanza";
inline constexpr const char* SufijoMudanza = ".mudanza";

struct ResultadoMudanza {
  bool Hecha = false;
  bool Parada = false;  // stopped by the caller; the destination was emptied again
  QString Informe;      // why it failed, in the user's language
  int Documentos = 0;
  int Volumenes = 0;
  qint64 Bytes = 0;  // bytes of images copied
};

// Called now and then with the phase, the share done (0-100, or -1 when not known) and what is
// being done; false stops the move. Runs on the caller's thread, also while the volumes are
// copied on threads of their own (every tenth of a second, and before each volume's commit).
using AvisoMudanza = std::function<bool(FaseMudanza fase, int porcentaje, const QString& detalle)>;

// Moves the archive at `origen` to `destino`. One of them must be on a server and the other in
// files. The process's server setting is used for the server side while the move runs and is
// given back as it was.
ResultadoMudanza MoverArchivo(const UbicacionArchivo& origen, const UbicacionArchivo& destino,
                              const AvisoMudanza& avisar = {});

// The archive the program is on now, as its settings say.
UbicacionArchivo ArchivoActual();

// What a move cut short left at a place.
enum class EstadoSobrante {
  Ninguno,  // nothing of the kind there
  Hay,      // there, and no move is working on it: it may be cleared
  EnCurso,  // a move is working there right now (another program holds its lock)
  Fallido   // the place could not be looked at; Texto says why
};
struct ResultadoSobrante {
  EstadoSobrante Estado = EstadoSobrante::Ninguno;
  QString Texto;  // why it failed, in the user's language
};

// Whether `lugar` holds what a move cut short left there. On a server it uses the process's
// server setting for the time it looks, as MoverArchivo does.
ResultadoSobrante BuscarSobranteMudanza(const UbicacionArchivo& lugar);
// Clears it: the move's schema on a server, the files under the move's names (and the volumes
// a cut last step had already renamed, while the main database had not its name yet) in files.
// Never touches a finished archive. Ninguno when it is gone (or was never there).
ResultadoSobrante BorrarSobranteMudanza(const UbicacionArchivo& lugar);
