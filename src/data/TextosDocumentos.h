#pragma once
// The documents' recognised text in the main database: the text of each page with the place of
// every word on it, the full-text index over it, and the queue of documents whose text is still
// to be recognised.
//
// The queue is a table, so that the work outlives the program: a document is claimed by one
// workstation (its host and process) at a time, a claim whose process is gone (or that has been
// held too long by another host) is free again, and a result is written only while the claim is
// still the worker's own, so that an image changed meanwhile is never described by the text of
// the one before it.
//
// On a file archive the index is the engine's FTS4 table with the unicode61 tokenizer, which
// folds letter case and accents; on a server, a tsvector column of the text's words, split and
// folded here, with a GIN index. Both split words as this file's PalabrasBusqueda does: at
// anything that is not a letter, a digit or a mark.
//
// Nothing here opens a window: failures are left in the connection's list.

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

#include "data/ValoresSellados.h"

namespace bd {
class Conexion;
}

// The general parameter that holds the version of the main database's schema. An archive
// without it is of version 1: the tables of the first program alone.
constexpr qint32 ParametroVersionEsquema = 1003;
// The tables of the documents' text came with version 2.
constexpr int VersionEsquemaTextos = 2;

// The statements that add the text's tables and index to a main database, in the dialect of the
// engine (`servidor`), ending with the schema version's parameter row.
QStringList SentenciasTextos(bool servidor);

// Brings an archive of an older version up to the text's tables, under the write lock, once.
// True when the tables are there (made now or before). False with the connection's list
// empty when another workstation held the lock (the next start tries again), with the engine's
// errors otherwise. Made tables change nothing an older version reads.
bool PrepararTextos(bd::Conexion& conexion);
// Whether this archive has the text's tables (PrepararTextos succeeded on it), as last seen by
// PrepararTextos or TablasTextos in this process.
bool TablasTextos(bd::Conexion& conexion);

// Why a page has no text, when it has none. The numbers are stored.
enum class MotivoSinTexto : int {
  Ninguno = 0,         // the page has text
  PaginaEnBlanco = 1,  // recognised, no word found
  ImagenIlegible = 2,  // the bytes are no image this program can decode
  ImagenEnorme = 3,    // larger than recognition takes: not decoded
  SinImagen = 4,       // the document's image could not be read out of its volume
  Fallido = 5,         // recognition failed again and again
};

// A word of a page and its place, in the pixels of the image as it was recognised.
struct PalabraPagina {
  QString Texto;
  QRect Caja;
};

// The words of a page with the size of the image they were found on, in the stored form.
QByteArray CodificarPalabras(const QSize& imagen, const QList<PalabraPagina>& palabras);
// False when the bytes are no list of words; `imagen` and `palabras` are then empty.
bool DecodificarPalabras(const QByteArray& datos, QSize& imagen, QList<PalabraPagina>& palabras);

// One page's result.
struct TextoPagina {
  int Pagina = 1;  // 1 to 1023
  QString Texto;
  QByteArray Palabras;  // CodificarPalabras
  MotivoSinTexto Motivo = MotivoSinTexto::Ninguno;
};

// ---------------------------------------------------------------------------------------------
// The queue

// What is queued: a document saved with a new image, or the whole archive's backlog.
enum class LoteTexto : int { Guardado = 0, Archivo = 1 };

// Queues the document for recognition and drops its present text (it describes an image that
// is being replaced). Meant for the save's own transaction. True when done, and when the archive
// has no text tables (nothing to do).
bool EncolarTexto(bd::Conexion& conexion, qint64 IdDocumento,
                  LoteTexto lote = LoteTexto::Guardado);
// Writes the text pages carry of their own (a PDF page's text), after EncolarTexto in the same
// save: the recognition keeps a page that has its text and reads only the others. True when
// done, and when the archive has no text tables.
bool EscribirTextosPropios(bd::Conexion& conexion, qint64 IdDocumento,
                           const QList<TextoPagina>& paginas);
// Removes the document's text and queue entry: its deletion. True when done.
bool BorrarTextoDocumento(bd::Conexion& conexion, qint64 IdDocumento);

// This process as a claimant: host name and process number.
QString PuestoActual();

// A document claimed for recognition.
struct EncargoTexto {
  qint64 IdDocumento = 0;
  QString BaseDocumento;
  qint64 Tomado = 0;  // the claim's time, which proves it is still this one
  int Intentos = 0;   // claims before this one
};
// How long another host's claim holds before it is taken as abandoned.
constexpr qint64 SegundosEncargo = 30 * 60;
// Claims of a document before it is given up as failing.
constexpr int IntentosTexto = 3;
// Claims the next queued document, the one saved before the backlog. nullopt when nothing is
// free; *error then tells whether the engine failed (left in the list) or another workstation
// held the lock (the list is empty). Claims of this host whose process is gone are released
// first. A document claimed too often is given its text's reason (Fallido) and leaves the queue.
std::optional<EncargoTexto> TomarEncargo(bd::Conexion& conexion, bool* error = nullptr);
// Writes the result of a claimed document (every page) and takes it out of the queue, in one
// transaction. False with *perdido true when the claim is no longer this worker's (the image
// was changed meanwhile, or the claim expired and another took it): nothing is written.
bool EntregarTexto(bd::Conexion& conexion, const EncargoTexto& encargo,
                   const QList<TextoPagina>& paginas, bool* perdido = nullptr);
// Gives the claim back without a result (the language data is missing, the worker stops).
bool DevolverEncargo(bd::Conexion& conexion, const EncargoTexto& encargo);

// Queues every document with no text yet (and those whose image could not be read), as the
// backlog. The number of documents queued now, -1 on failure.
qint64 EncolarArchivo(bd::Conexion& conexion);
// Takes the backlog's unclaimed documents out of the queue: a stop of the whole archive's
// recognition. Documents being recognised finish.
bool RetirarArchivo(bd::Conexion& conexion);
// Documents that the whole archive's recognition would queue: no text yet, or an image that could
// not be read; -1 on failure.
qint64 DocumentosSinTexto(bd::Conexion& conexion);
// Queued documents (of the backlog alone with soloArchivo); -1 on failure.
qint64 DocumentosEnCola(bd::Conexion& conexion, bool soloArchivo = false);
// Removes the text of documents that are no longer in the archive (deleted by a version that
// kept no text). True when done.
bool LimpiarTextosHuerfanos(bd::Conexion& conexion);

// ---------------------------------------------------------------------------------------------
// The search

// A word or phrase of a search: the words of one typed piece (split where the index splits
// them), in order, and whether the last is a prefix (typed with a final "*").
struct TerminoBusqueda {
  QStringList Palabras;  // folded: lower case, no accents
  bool Prefijo = false;
};

// The terms of a typed search. Every character that is not a letter, a digit or a mark
// separates words; quotes, "-", "OR" and the like are words or separators, never syntax.
QList<TerminoBusqueda> PalabrasBusqueda(const QString& texto);

// A word in lower case without its accents, as the index keeps it.
QString PlegarPalabra(const QString& palabra);

// The condition on documentos.IdDocumento that holds for documents whose text has every term,
// its value appended to `parametros`; "" when there are no terms. On a server, a term with a
// word longer than its index keeps gives a condition that nothing meets (and no value).
QString CondicionTexto(const QList<TerminoBusqueda>& terminos, bool servidor,
                       QVariantList& parametros);

// The words of a text, as the index splits them, each with its place in the text.
struct PalabraTexto {
  qsizetype Inicio = 0;
  qsizetype Largo = 0;
};
QList<PalabraTexto> PartirPalabras(const QString& texto);

// The words a hyphen at a line's end splits ("proce-" at the end of a line, "sado" at the start
// of the next), joined ("procesado"), in the order they appear. The index keeps them besides
// the two parts, on both engines: a word a page breaks is found whole. On a file archive they
// follow the page's text in its stored value, after a record separator (U+001E) that every
// reader of this file takes away again.
QStringList PalabrasUnidas(const QString& texto);

// Whether the words of `palabras` (folded), starting at `desde`, match the term.
bool CoincideTermino(const QStringList& palabras, qsizetype desde, const TerminoBusqueda& termino);

// A short piece of the text around the first match of any term, on one line, with "…" where it
// is cut; the text's start when nothing matches (*encontrada, when given, says which).
QString ExtractoTexto(const QString& texto, const QList<TerminoBusqueda>& terminos,
                      int caracteres = 80, bool* encontrada = nullptr);

// The places (in the image's pixels) of the words of a page that match the terms.
QList<QRect> CajasCoincidentes(const QList<PalabraPagina>& palabras,
                               const QList<TerminoBusqueda>& terminos);

// The text and words of a document's page, read for the grid's excerpt or the viewer's boxes.
// False when it has none (or on failure). On a server the values are opened
// (data/ValoresSellados.h): one that does not open is no text of the page, false with
// ErrorValorDanado in the connection's list.
bool LeerTextoPagina(bd::Conexion& conexion, qint64 IdDocumento, int pagina, QString* texto,
                     QByteArray* palabras = nullptr);
// The texts of the document's pages that have one, in page order, opened as LeerTextoPagina
// opens them; a page whose text does not open is left out. Empty on failure.
QStringList TextosDocumento(bd::Conexion& conexion, qint64 IdDocumento);

// ---------------------------------------------------------------------------------------------
// The recognition's worker, as the layers below it know it

// Installed by whoever recognises text in this process: `trabajo` is told that documents were
// queued (or that the setting of cores changed), `pausa` to stop touching the archive (true)
// and to go on (false) around work that replaces the main database's file.
void PonerAvisosTextos(std::function<void()> trabajo, std::function<void(bool)> pausa);
// Documents were queued, or the cores' setting changed.
void AvisarEncargos();
// While one lives, the recognition in this process leaves the archive alone.
class PausaTextos {
 public:
  PausaTextos();
  ~PausaTextos();
  PausaTextos(const PausaTextos&) = delete;
  PausaTextos& operator=(const PausaTextos&) = delete;
};

// The setting of how many cores recognition may use, and its default: all but one.
inline const QString ClaveNucleosTexto = QStringLiteral("NucleosTexto");
int NucleosPorDefecto();
int NucleosReconocimiento();

// Copies the documents' text and queue of `origen` into `destino` (a new archive made by
// CrearBDD, inside its open transaction), whatever engine each is on; claims are not copied.
// An origen without the text's tables copies nothing. The schema version of `destino` is set to
// this program's, whatever the copied parameters said. False with the failing connection's
// errors left in its list; *filas (when given) counts the text rows copied.
bool CopiarTextos(bd::Conexion& origen, bd::Conexion& destino, qint64* filas = nullptr);

// Seals every page's text and words of the main database on the server again under `nueva`:
// what the change of the archive's key does to a server's texts. As ResellarVolumenServidor
// (volumes/VolumenesImagen.h) does to a volume: each value read with whichever known key opens
// it, values in the clear sealed only when `claroAdmitido` (an archive getting its first key),
// values that do not open left as they are and counted in *danados, batches in transactions
// of their own on `principal` (which must have none open) with `aviso` after each. The search
// index is not touched: it is made from the words in the clear, which do not change. True when
// every row is done (also for an archive without the text's tables); false when stopped (the
// list empty) or on a failure (the error in the list).
bool ResellarTextosServidor(bd::Conexion& principal, const bd::cifrado::Llave& nueva,
                            const AvisoResellado& aviso = {}, bool claroAdmitido = false,
                            qint64* danados = nullptr);
