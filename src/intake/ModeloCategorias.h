#pragma once
// The model that proposes a category for a document: a naive Bayes classifier over the words
// of the documents already filed, which is a linear classifier on word presence. Each category
// keeps, for every word, how many of its documents have it; a document's score for a category
// is the log of the category's share of the archive plus, for each of its words, the log of
// how often the category's documents have that word (Laplace smoothing, so that an unseen word
// costs instead of ruling a category out). Counts add and subtract, so filing a document, or
// filing it again under another category, changes the model by that document alone, and the
// result is the same as counting the whole archive again.
//
// Its reasons are plain: the document's words that count most for the proposed category against
// all the others together.
//
// Words are fingerprints (intake/RasgosTexto.h); nothing here knows the archive.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QtGlobal>

// What one category has learned.
struct CuentasCategoria {
  qint64 Documentos = 0;           // documents learned under it
  qint64 Total = 0;                // sum of Cuentas
  QHash<quint32, qint32> Cuentas;  // word → its documents that have it (never 0)
  bool operator==(const CuentasCategoria& o) const {
    return Documentos == o.Documentos && Total == o.Total && Cuentas == o.Cuentas;
  }
};

// The stored form of a category's counts, and back. False when the bytes are no counts.
QByteArray CodificarCuentas(const CuentasCategoria& cuentas);
bool DecodificarCuentas(const QByteArray& datos, CuentasCategoria& cuentas);

// The stored form of a document's words (sorted fingerprints), and back.
QByteArray CodificarRasgos(const QList<quint32>& rasgos);
bool DecodificarRasgos(const QByteArray& datos, QList<quint32>& rasgos);

// A category proposed for a document.
struct Clasificacion {
  qint64 IdCategoria = 0;      // 0: nothing to propose (no category has learned anything)
  double Confianza = 0;        // 0 to 1: the proposal's share among the categories
  QList<quint32> Reveladores;  // the document's words that count most for it, best first
  QList<QPair<qint64, double>> Alternativas;  // every category weighed, best first, with its share
};

class ModeloCategorias {
 public:
  // A document of the category with these words is learned, or forgotten.
  void Anadir(qint64 categoria, const QList<quint32>& rasgos);
  void Quitar(qint64 categoria, const QList<quint32>& rasgos);
  // A category's counts as a whole (read from the archive), or none.
  void PonerCategoria(qint64 categoria, const CuentasCategoria& cuentas);
  void QuitarCategoria(qint64 categoria);
  void Vaciar();

  const QMap<qint64, CuentasCategoria>& Categorias() const { return m_categorias; }
  const CuentasCategoria* Categoria(qint64 categoria) const;
  qint64 Documentos() const;
  // Distinct words learned over every category.
  qsizetype Vocabulario() const { return m_vocabulario.size(); }

  // The best category for a document with these words, among `admitidas` when given (the
  // categories that still exist), with at most `reveladores` words as its reasons.
  Clasificacion Clasificar(const QList<quint32>& rasgos, const QSet<qint64>* admitidas = nullptr,
                           int reveladores = 5) const;

 private:
  void Contar(qint64 categoria, const QList<quint32>& rasgos, int signo);
  void VocabularioCambia(quint32 palabra, int antes, int despues);

  QMap<qint64, CuentasCategoria> m_categorias;
  QHash<quint32, qint32> m_vocabulario;  // word → categories whose counts have it
};
