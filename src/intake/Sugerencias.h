#pragma once
// What the archive proposes for a document that comes in: a category learned from the
// documents already filed, the document's own date found in its text, and a description.
//
// The category's model (intake/ModeloCategorias.h) is kept in the archive, beside the
// documents, and changed by each document as it is filed (AprenderDocumento), never counted
// again for a proposal. Two tables hold it:
//   SugerenciasCategorias (IdCategoria, Version, Documentos, Cuentas): each category's counts;
//     Version changes with every write, so that a process holding the model in memory reads
//     again only the categories another workstation changed;
//   SugerenciasDocumentos (IdDocumento, IdCategoria, Marca, Rasgos): what each document added,
//     so that filing it again (another category, a new text) takes out exactly what it put in;
//     Marca tells whether the document changed since (its category, description and pages of
//     text).
// Both are made the first time they are needed: the model can always be counted again from
// the documents, and an archive that never asks for proposals carries nothing of them.
//
// The counts are of word fingerprints, not words; and on a database server both values are
// sealed on the workstation under the archive's key as the documents' texts are
// (data/ValoresSellados.h), so the server holds nothing from which a document's words could be
// read or guessed. A value that does not open (sealed under a key this process no longer has)
// makes the model be counted again from the documents.
//
// Nothing here opens a window: failures are left in the connection's error list.

#include <QDate>
#include <QString>
#include <QStringList>

#include "intake/ModeloCategorias.h"

namespace bd {
class Conexion;
}

// What is proposed for one document.
struct Sugerencia {
  qint64 IdCategoria = 0;   // 0 when the archive has learned no category yet
  QString NombreCategoria;  // the category's name, as Categorias has it
  double Confianza = 0;     // 0 to 1
  QStringList Palabras;     // the document's words that tell most for the category (folded)
  QDate Fecha;              // the document's own date; invalid when its text gives none
  QString Descripcion;      // "" when the text has no line worth proposing
};

// The proposal for a text that is not in the archive yet (a file in a watched folder, a page
// just scanned). False on a failure of the archive, with the error in the list; with nothing
// learned, true with IdCategoria 0 (the date and description are still proposed).
bool SugerirTexto(bd::Conexion& conexion, const QString& texto, Sugerencia& sugerencia,
                  const QDate& hoy = QDate::currentDate());
// The same for a document of the archive, from its text (every page that has one) and its
// description when it has one.
bool SugerirDocumento(bd::Conexion& conexion, qint64 IdDocumento, Sugerencia& sugerencia,
                      const QDate& hoy = QDate::currentDate());

// Learns the document as it is now: to be called when a document is filed (added, changed,
// given another category), when its text arrives, and when it is deleted. Only what changed is
// counted: the document's earlier contribution is taken out and its present one put in. Runs
// within the caller's transaction when one is open, in one of its own otherwise. False with the
// error in the list.
bool AprenderDocumento(bd::Conexion& conexion, qint64 IdDocumento);

// Brings the model up to the archive: learns every document that is not in it or changed since
// it was learned, forgets the deleted ones. Done on its own before the first proposal of a
// process, for documents filed by means that do not learn (an earlier version, another
// program). `cambiados`, when given, gets the number of documents learned or forgotten.
bool PonerAlDiaSugerencias(bd::Conexion& conexion, qint64* cambiados = nullptr);

// Counts the whole model again from the archive's documents, in one transaction.
bool ReconstruirSugerencias(bd::Conexion& conexion);

// The model as the archive holds it now (every category's counts, read and opened).
bool LeerModeloSugerencias(bd::Conexion& conexion, ModeloCategorias& modelo);

// The proposed category and its reasons in the user's language, for a screen to show:
// "Categoria proposada: FACTURES (92 %). Per les paraules: factura, iva, import". "" when no
// category is proposed.
QString ExplicarSugerencia(const Sugerencia& sugerencia);

// Forgets the models this process holds in memory: the next proposal reads them again.
void OlvidarModelosSugerencias();
