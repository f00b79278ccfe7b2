#pragma once
// The check of a whole archive: is every file sound, does every document still find its image,
// what do the volumes hold that no document points to, and can the counters still hand out
// numbers nobody uses.
//
// The check only reads. The one thing it offers to change is the removal of the image rows no
// document points to (left by a crash between the two passes of a transfer to a CD-ROM, by a
// save that never reached the document's row, or by a changed image that went into a newer
// volume): they lose nothing when they go, and that removal checks each row again under the
// main database's write lock, which every save of an image holds until the document's row is
// written.
//
// A document's pages are its rows (iddocumento, idimagen = 1..n) in the one volume its
// BaseDocumento names; page 1 always exists for a document with an image, so a document
// resolves when that volume holds its row idimagen = 1.
//
// Every page is read whole, as the document screen reads it (through the table's key), and
// its SHA-256 compared with the one the main database records (data/HuellasImagenes.h): a
// page that is missing, cannot be read, lies in a volume of another archive
// (volumes/IdentidadArchivo.h) or reads other bytes than were stored is named with its
// document and page number. A page whose hash is not yet known (an archive made before the
// hashes) gets the one read now, under the main database's write lock: the one thing the
// check writes by itself, and only where nothing was recorded.
//
// Rows of a document that names a CD-ROM file ("$$$"), rows of a foreign volume and, while the
// main database cannot be read whole, rows of any document are never offered as orphans.
//
// Storage work: it reports, never shows. The report's text is in the user's language.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace bd {
class Conexion;
}

// What the check found of one database file (the main database or a volume).
struct FicheroComprobado {
  // Sobrante: a volume above the current number that no document names and that cannot be
  // read or has no table (a roll-over cut between making the file and its table): no fault, the
  // next roll-over makes that volume anew.
  // Ajeno: a volume that carries another archive's identity.
  enum Estado { Correcto, Danado, NoExiste, Ilegible, Sobrante, Ajeno };
  QString Nombre;  // the file name as the archive names it
  QString Ruta;    // the full path (a server's path on a server)
  Estado Resultado = Correcto;
  QString Detalle;  // the engine's findings or error
  bool SinIdentidad = false;  // a volume made before identities that no start has marked yet
  // SinIdentidad in an archive whose volumes were all marked: the file may be an older
  // archive's; its rows that no document names are not offered for removal.
  bool SinIdentidadDudosa = false;
};

// One page of a document that is not as it was stored.
struct PaginaConFallo {
  enum Motivo { Falta, Danada, Ajena, Alterada };
  qint64 IdDocumento = 0;
  qint64 Pagina = 0;
  QString Volumen;  // the file name of the volume the document names
  Motivo Causa = Falta;
  QString Detalle;  // the engine's error of a damaged page
};

// A range of codes of Documentos whose records the engine cannot read.
struct TramoIlegible {
  qint64 Desde = 0;
  qint64 Hasta = 0;
};

// A document whose record cannot be read, known by its pages in a volume.
struct RegistroIlegible {
  qint64 IdDocumento = 0;
  QString Volumen;
};

// A document whose image cannot be found where its BaseDocumento says.
struct DocumentoSinImagen {
  // MarcaNoValida: a "$$$" that names no file a transfer makes (empty, with a folder, too
  // long, a volume's or the main database's name).
  enum Motivo { SinFila, VolumenPerdido, NoEsVolumen, MarcaNoValida };
  qint64 IdDocumento = 0;
  QString BaseDocumento;
  Motivo Causa = SinFila;
};

// Documents whose images went to a CD-ROM file: only named and counted, the disc is not here.
struct TraspasoEncontrado {
  QString Fichero;  // the name after "$$$"
  qint64 Documentos = 0;
};

// An image row no document points to.
struct FilaHuerfana {
  QString Volumen;  // the volume's file name
  qint64 IdDocumento = 0;
  qint64 IdImagen = 0;
  qint64 Bytes = 0;
};

// A counter whose next number is already a code in use.
struct ContadorBajo {
  QString Tabla;
  qint64 Contador = 0;
  qint64 Maximo = 0;  // the highest code in use
};

struct InformeComprobacion {
  bool Completa = false;  // it ran to the end
  bool Parada = false;    // stopped by the caller
  bool Servidor = false;  // the archive is on a database server
  QList<FicheroComprobado> Ficheros;
  qint64 Documentos = 0;
  qint64 ConImagen = 0;  // documents that found their image in a volume
  QList<DocumentoSinImagen> SinImagen;
  QList<TraspasoEncontrado> Traspasos;
  QList<FilaHuerfana> Huerfanas;
  qint64 BytesHuerfanos = 0;
  QList<ContadorBajo> Contadores;
  QList<PaginaConFallo> Paginas;   // pages missing, damaged, foreign or altered
  qint64 PaginasLeidas = 0;        // pages read whole and found as stored (or now recorded)
  qint64 HuellasNuevas = 0;        // pages whose hash was not known and was recorded now
  qint64 SinHuella = 0;            // pages read sound whose hash is still not known
  qint64 FilasProtegidas = 0;      // rows no document names that are not offered for removal
  // The main database's damage, traced to the records: the codes that cannot be read, the
  // documents among them known by their pages, and the codes missing from the sequence up to
  // the counter (deleted, or lost on a damaged page).
  QList<TramoIlegible> RegistrosIlegibles;
  QList<RegistroIlegible> DocumentosIlegibles;
  QList<TramoIlegible> Huecos;
  qint64 ContadorDocumentos = 0;
  QString Fallo;  // what kept the check from running to the end, when not stopped
  // An interrupted restore's journal beside the main database (the backup it was restoring):
  // the files may be a mix of two archives, each one sound on its own.
  bool RestauracionInterrumpida = false;
  QString CopiaInterrumpida;

  // The faults: damaged, missing or unreadable files, documents without their image, counters
  // that would hand out a code in use, an interrupted restore, and a check that could not
  // finish. Orphan rows are no
  // fault: nothing is lost by them, and they can be removed.
  int Fallos() const;
  bool Sano() const { return Completa && Fallos() == 0; }
};

// Called now and then with the share done (0-100) and the file in hand; false stops the check.
// Runs on the caller's thread, also from inside the engine's longer checks, so it may let window
// events run.
using AvisoComprobacion = std::function<bool(int porcentaje, const QString& detalle)>;

// Checks the archive whose main database is open on `principal` and whose volumes are in
// `carpetaVolumenes` (with its trailing separator; on a server, the server's path prefix).
// Every volume file of the folder is checked, and every volume a document or the current-volume
// parameter names. On a server the engine keeps its own pages: each table is read through
// instead (every row and every image), which finds what the server cannot serve.
// With `anotarHuellas`, the hashes of pages not yet known are recorded in the main database
// (never in one found damaged); without it (a backup's or a restore's copy, which must stay as
// it is) they are only counted in SinHuella.
InformeComprobacion ComprobarArchivo(bd::Conexion& principal, const QString& carpetaVolumenes,
                                     const AvisoComprobacion& aviso = {},
                                     bool anotarHuellas = false);

// The report as text, one finding a line, in the user's language.
QString TextoInforme(const InformeComprobacion& informe);

// "12.3 MB" or "512 bytes" in the catalogue's words.
QString TextoTamano(qint64 bytes);

struct ResultadoLimpieza {
  qint64 Filas = 0;  // rows removed
  qint64 Bytes = 0;
  bool Ocupado = false;  // another workstation held the main database's lock: try again later
  QString Fallo;         // what went wrong, in the user's language; "" when none
};

// Removes the rows the check found no document pointing to. Each row is looked at again under
// the main database's write lock (and, on a server, the document's key lock) and removed only
// while it is still nobody's: a save that meanwhile made it a document's image keeps it.
ResultadoLimpieza BorrarFilasHuerfanas(bd::Conexion& principal, const QString& carpetaVolumenes,
                                       const QList<FilaHuerfana>& filas);

// Whether the name after a "$$$" is one a transfer to a CD-ROM file makes: a bare file name,
// not empty, without a folder, at most LongitudBaseDocumento - 3 characters, and not a
// volume's or the main database's name.
bool MarcaTraspasoValida(const QString& fichero);

// The number of the volume a name stands for ("Imagen12.mdb", any letter case); -1 for a name
// that is no volume's.
int NumeroDeVolumen(const QString& nombre);
