#pragma once
// How many documents are still waiting for their text, kept up to date for the main window's
// status bar.
//
// The count reads the queue alone (its rows are keyed by document), never the documents, so a
// look costs the same on a small archive as on a large one; it runs on the window's thread over
// the shared connection, and only when it may have changed: when this process's recognition
// hands in a document, and now and then for what other workstations queue and recognise. On a
// file the look is skipped while the file is unchanged since the last count (its header says
// so, without reading the queue). While this process's recognition keeps off the archive
// (PausaTextos: work that replaces the main database's file) nothing is read.

#include <QObject>
#include <QPointer>

class QTimer;
class TrabajoReconocimiento;

namespace bd {
class Conexion;
}

class RecuentoPendientes : public QObject {
  Q_OBJECT
 public:
  // `conexion` must outlive this object.
  explicit RecuentoPendientes(bd::Conexion& conexion, QObject* parent = nullptr);

  // Counts now and then every `intervaloMs`; the recognition's own results are counted a
  // moment after they come (several at once count once).
  void Iniciar(int intervaloMs = 5000);
  // Counts now if the archive may have changed since the last count (always with `forzar`).
  // The connection's error list is left as it was found.
  void Revisar(bool forzar = false);
  // The last count: -1 when it could not be known (no text tables, the connection closed).
  qint64 Numero() const { return m_numero; }

 signals:
  // The count changed (-1: no longer known).
  void Cambiado(qint64 numero);

 private:
  void Enganchar();

  bd::Conexion& m_conexion;
  QTimer* m_periodico;
  QTimer* m_pronto;  // gathers the results that come close together
  QPointer<TrabajoReconocimiento> m_trabajo;
  qint64 m_numero = -1;
  qint64 m_version = -1;  // the file's change count at the last count
};
