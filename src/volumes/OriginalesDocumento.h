#pragma once
// Imported files kept as they came: the originals of a document's pages.
//
// A PDF, TIFF, PNG or JPEG file imported into a document is stored whole, byte for byte, in the
// volume of the document, as a row of imgpedidos of its own with a negative number:
// idimagen = -k for the document's original k (k from 1). The row's value is a short header
// (name, type, size, SHA-256) followed by the file's bytes. Each page that comes from an
// original is an ordinary page row (idimagen 1..n, in the document's own order) whose value is
// a small reference instead of a picture: which original, which page of it, and the same
// name, type, size and SHA-256. Scanned pages stay pictures, so a document mixes both freely.
//
// Keeping the originals in the page table means they go wherever pages go (the transfer to a
// CD-ROM, the move to and from a server, a change of key that seals values again, compaction,
// backup), in the same transactions, and a volume written before originals existed is read
// unchanged: its rows are pictures, none negative.
//
// Pages are drawn from the originals when they are needed (volumes/LectorPagina.h); nothing
// drawn is ever stored as the document.

#include <QByteArray>
#include <QList>
#include <QString>

// The largest original kept: it goes into one value of one row, which neither engine takes
// above 1,000,000,000 bytes (SQLite's and PostgreSQL's bound on a value), with room left for its
// header and, on a server, its seal. A larger file is refused at import, clearly; the volume's
// own size limit only decides when the next volume begins, as for any page.
constexpr qint64 BytesMaximosOriginal = 900'000'000;

struct DatosOriginal {
  QByteArray Sha256;  // 64 hexadecimal digits, small letters
  QString Nombre;     // the file's name as imported, without its folder
  QString Tipo;       // application/pdf, image/tiff, image/png or image/jpeg
  qint64 Tamano = 0;  // bytes
  bool operator==(const DatosOriginal&) const = default;
};

struct ReferenciaOriginal {
  DatosOriginal Original;
  int Numero = 0;  // the document's original k (row -k); 0 in a page not yet stored
  int Pagina = 0;  // the page within the original, from 1
};

// Whether a page's stored bytes are a reference to an original rather than a picture.
bool EsReferenciaOriginal(const QByteArray& datos);
// The reference the bytes hold; false for a picture or a reference that does not parse.
bool LeerReferencia(const QByteArray& datos, ReferenciaOriginal* referencia);
QByteArray EscribirReferencia(const ReferenciaOriginal& referencia);

// The value of an original's row: the header, then the bytes.
QByteArray EnvolverOriginal(const DatosOriginal& datos, const QByteArray& bytes);
// Splits an original's row into its header and its bytes (moved out of `fila`, not copied).
// False when the row is no original's.
bool AbrirOriginal(QByteArray fila, DatosOriginal* datos, QByteArray* bytes);

// The MIME type of a file by its first bytes; "" when it is none of the four kept.
QString TipoOriginal(const QByteArray& cabeza);
// The SHA-256 of the bytes in hexadecimal, as DatosOriginal holds it.
QByteArray HuellaOriginal(const QByteArray& bytes);

// Where the bytes of an original can be had, by its SHA-256, for this process: a file just
// imported (not stored yet), or the volume row an original was last seen in. The reading of a
// page reference (LeerImagen) makes its original known; an import makes its file known.
void ConocerOriginalFichero(const DatosOriginal& datos, const QString& ruta);
void ConocerOriginalVolumen(const DatosOriginal& datos, const QString& volumen, qint64 documento,
                            int numero);

enum class LecturaOriginal {
  Leido,
  Desconocido,   // no file or volume known for it in this process
  NoDisponible,  // where it is cannot be read now (a volume missing, a disc not inserted)
  Danado,        // what was read is not that original (its SHA-256 differs, or no header)
};
// The bytes of the original, from the memory of originals read lately or from where it is
// known to be. Safe on any thread. `verificar`: the SHA-256 is checked (what a store does
// before it copies an original; showing relies on the volume's own checks).
LecturaOriginal LeerOriginal(const DatosOriginal& datos, QByteArray& bytes, bool verificar = false);
// The file an original was imported from, while it is not stored; "" otherwise.
QString FicheroOriginal(const QByteArray& sha256);

// The password of an encrypted PDF original for this session only: it is never stored, so the
// user is asked again after the program starts anew.
void PonerClaveOriginal(const QByteArray& sha256, const QByteArray& clave);
QByteArray ClaveOriginal(const QByteArray& sha256);

// Forgets the originals held in memory (not where they are): before a volume is replaced.
void OlvidarOriginales();
