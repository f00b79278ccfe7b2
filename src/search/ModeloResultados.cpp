/*
 * Keeps a result grid's cells as one string plus a list of end offsets, row after row, and serves
 * them to a Qt view. Iniciar has to come first, because the column count decides how cells are
 * grouped into rows. Cells then gather unseen through AnadirCelda and TerminarFila until Volcar
 * announces the finished rows, and the blank row stays beneath them until QuitarFilaBlanca takes
 * it away.
 */
#include "search/ModeloResultados.h"

// An empty format gives no columns, whereas split would return one empty part. One mark at most is
// taken off: ">>Total" is right-aligned and keeps the caption ">Total".
QList<ColumnaCabecera> ColumnasDeCabecera(const QString& cabecera) {
  QList<ColumnaCabecera> columnas;
  if (cabecera.isEmpty()) return columnas;
  for (const QString& parte : cabecera.split(QLatin1Char('\t'))) {
    ColumnaCabecera c;
    QString titulo = parte;
    if (titulo.startsWith(QLatin1Char('>'))) {
      c.Alineacion = Qt::AlignRight;
      titulo.remove(0, 1);
    } else if (titulo.startsWith(QLatin1Char('<'))) {
      c.Alineacion = Qt::AlignLeft;
      titulo.remove(0, 1);
    } else if (titulo.startsWith(QLatin1Char('^'))) {
      c.Alineacion = Qt::AlignHCenter;
      titulo.remove(0, 1);
    }
    c.Titulo = titulo;
    columnas.append(c);
  }
  return columnas;
}

ModeloResultados::ModeloResultados(QObject* parent) : QAbstractTableModel(parent) {}

void ModeloResultados::Iniciar(const QString& cabecera) {
  beginResetModel();
  m_columnas = ColumnasDeCabecera(cabecera);
  m_texto = QString();
  m_fin = QList<qsizetype>();
  m_filas = 0;
  m_celdasFila = 0;
  m_filaBlanca = true;
  endResetModel();
}

void ModeloResultados::AnadirCelda(QStringView texto) {
  if (m_celdasFila >= columnCount()) return;
  m_texto.append(texto);
  m_fin.append(m_texto.size());
  ++m_celdasFila;
}

// A padded cell repeats the previous end offset, so a finished row always adds columnCount()
// offsets, which the index arithmetic in Texto depends on.
void ModeloResultados::TerminarFila() {
  while (m_celdasFila < columnCount()) AnadirCelda(QStringView());
  m_celdasFila = 0;
}

void ModeloResultados::Anadir(const QStringList& celdas) {
  for (const QString& c : celdas) AnadirCelda(c);
  TerminarFila();
}

// Whole division leaves an unfinished row out: with 3 columns, 7 offsets make 2 rows. Zero columns
// must return before that division.
void ModeloResultados::Volcar() {
  const int n = columnCount();
  if (n == 0) return;
  const int total = int(m_fin.size() / n);
  if (total <= m_filas) return;
  beginInsertRows(QModelIndex(), m_filas, total - 1);
  m_filas = total;
  endInsertRows();
}

void ModeloResultados::QuitarFilaBlanca() {
  if (!m_filaBlanca) return;
  beginRemoveRows(QModelIndex(), m_filas, m_filas);
  m_filaBlanca = false;
  endRemoveRows();
}

QString ModeloResultados::Texto(int fila, int columna) const {
  const int n = columnCount();
  if (fila < 0 || columna < 0 || columna >= n || fila >= m_filas) return {};
  // With 3 columns, row 1 column 0 is cell 3 and starts where cell 2 ends. The blank row, at index
  // m_filas, was already answered with an empty text above.
  const qsizetype i = qsizetype(fila) * n + columna;
  const qsizetype inicio = i == 0 ? 0 : m_fin.at(i - 1);
  return m_texto.mid(inicio, m_fin.at(i) - inicio);
}

int ModeloResultados::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return FilasDatos() + (m_filaBlanca ? 1 : 0);
}

int ModeloResultados::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return int(m_columnas.size());
}

QVariant ModeloResultados::data(const QModelIndex& indice, int rol) const {
  if (!indice.isValid()) return {};
  switch (rol) {
    case Qt::DisplayRole:
      return Texto(indice.row(), indice.column());
    case Qt::TextAlignmentRole:
      return int(m_columnas.at(indice.column()).Alineacion | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant ModeloResultados::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
  if (orientacion != Qt::Horizontal || seccion < 0 || seccion >= m_columnas.size()) return {};
  switch (rol) {
    case Qt::DisplayRole:
      return m_columnas.at(seccion).Titulo;
    case Qt::TextAlignmentRole:
      return int(m_columnas.at(seccion).Alineacion | Qt::AlignVCenter);
    default:
      return {};
  }
}
