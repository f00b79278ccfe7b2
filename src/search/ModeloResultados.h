#pragma once
// The rows of a result grid: a header built from a format text and rows of cells, with the
// blank row the search screens keep after the last result.
//
// Rows are collected cell by cell (AnadirCelda, TerminarFila) and handed to the view in one go
// (Volcar): a search of a few hundred thousand rows tells the view once. The cells' texts live
// in one buffer, so a long list costs no allocation per cell to build or to throw away.

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

// One column of a header format: caption (padded with blanks to the column's width) and
// alignment.
struct ColumnaCabecera {
  QString Titulo;
  Qt::Alignment Alineacion = Qt::AlignLeft;
};

// Reads a header format: columns separated by tabs, each optionally starting with "<" (left),
// ">" (right) or "^" (centred).
QList<ColumnaCabecera> ColumnasDeCabecera(const QString& cabecera);

class ModeloResultados : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ModeloResultados(QObject* parent = nullptr);

  // IniFlex: the header of the format and one blank row.
  void Iniciar(const QString& cabecera);
  const QList<ColumnaCabecera>& Columnas() const { return m_columnas; }

  // The next cell of the row being collected; cells beyond the column count are dropped.
  void AnadirCelda(QStringView texto);
  // Ends the row being collected; missing cells are empty.
  void TerminarFila();
  // A whole row at once.
  void Anadir(const QStringList& celdas);
  // Inserts the collected rows before the blank row.
  void Volcar();
  // Removes the blank row after the last result, when there is one.
  void QuitarFilaBlanca();
  bool TieneFilaBlanca() const { return m_filaBlanca; }

  // Rows listed (the blank row not counted).
  int FilasDatos() const { return m_filas; }
  QString Texto(int fila, int columna) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
  QVariant headerData(int seccion, Qt::Orientation orientacion,
                      int rol = Qt::DisplayRole) const override;

 private:
  QList<ColumnaCabecera> m_columnas;
  QString m_texto;         // every cell's text, row after row
  QList<qsizetype> m_fin;  // where each cell's text ends in m_texto, columnCount() a row
  int m_filas = 0;         // rows the view knows of
  int m_celdasFila = 0;    // cells of the row being collected
  bool m_filaBlanca = false;
};
