#pragma once
// The words of a text as the suggestions learn and weigh them: split and folded as the search
// splits and folds them (lower case, no accents: "FACTURA", "Factura" and "factúra" are one
// word), without the words that tell nothing of a document's kind: very short ones ("de",
// "el"), numbers and words with digits in them (amounts, codes, dates, which change from one
// document to the next), and overlong runs that are recognition noise.
//
// A word is kept by a 32-bit fingerprint of its folded form. The model never needs a word back
// from its fingerprint: the words shown as a suggestion's reasons are those of the document in
// hand. So the archive's model holds no word, only fingerprints and counts.

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

// Letters a word needs to count, and at most.
constexpr int LetrasMinimasRasgo = 3;
constexpr int LetrasMaximasRasgo = 30;
// Distinct words taken of one document at most: a long document counts no more than a short
// one's first pages, and one document's row stays small.
constexpr int RasgosMaximosDocumento = 2000;

// The fingerprint of a folded word (FNV-1a over its UTF-8): the same in every process and on
// every machine, unlike the toolkit's seeded hash.
quint32 HuellaPalabra(const QString& plegada);

// The distinct words of the text that count, folded, in the order of their first appearance,
// at most RasgosMaximosDocumento.
QList<QString> PalabrasRasgo(const QString& texto);

// The distinct fingerprints of those words, sorted; `palabras`, when given, gets the folded
// word of each fingerprint (the first word seen with it).
QList<quint32> RasgosTexto(const QString& texto, QHash<quint32, QString>* palabras = nullptr);
