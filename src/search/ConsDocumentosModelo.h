#pragma once
// What the document query decides without its widgets: the statement for the four criteria,
// the grid's columns and header, and the grid's model, filled from the statement's rows.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>
#include <array>
#include <functional>
#include <vector>

#include "data/ClaseCampo.h"
#include "data/TextosDocumentos.h"

namespace bd {
class Conexion;
}

// The criteria as typed in the screen's fields.
struct CriteriosDocumentos {
  QString IdCategoria;
  QString FechaIni, FechaFin;  // dd/mm/yyyy, or a loosely typed day/month[/year]
  QString IdDocIni, IdDocFin;
  QString Descripcion;
  QString Texto;  // words of the documents' recognised text
};

// The first field whose text cannot take part in the query.
enum class FalloCriterio { Ninguno, IdCategoria, FechaIni, FechaFin, IdDocIni, IdDocFin, Texto };

struct SentenciaDocumentos {
  QString Sql;
  QVariantList Parametros;  // one value for each "?" of Sql, in order
  FalloCriterio Fallo = FalloCriterio::Ninguno;
};

// The range condition (CondicionRango, written joined) on the field between two texts of a
// kind (ClaseCampo: CampoNumero a code, CampoFecha a date, any other a text): none when both
// are empty, "field>=?" with only the first, "field<=?" with only the last, both joined by
// " and " in parentheses when both are given, ends included. The values are appended to
// `parametros`; they must be valid for their kind (ComponerConsultaDocumentos checks them
// first). A last date is compared as "before the next day", so that a stored time of day on
// that day still counts as that day.
QString MostrarCriterio(const QString& NomCampo, const QString& ValorIni, const QString& ValorFin,
                        qint16 TipoCampo, QVariantList& parametros);

// The condition of criterion NumCond (1 category, 2 dates, 3 codes, 4 description, 5 text; the
// description and the text in the dialect of a server's indexes when `servidor`); "" when it is
// not given.
QString CompCondicion(qint16 NumCond, const CriteriosDocumentos& criterios,
                      QVariantList& parametros, bool servidor = false);

// The whole statement: the documents joined with their categories, the criteria given, by
// category and then newest first. Every typed value is a bound parameter; a date that is no
// date or a code that is no whole number gives no statement, only the field at fault. Dates
// are checked and completed as the date fields do (ValidarFecha). A text with no word in it
// (only signs) is a fault of its field. `servidor`: the main database is on a server.
SentenciaDocumentos ComponerConsultaDocumentos(const CriteriosDocumentos& criterios,
                                               bool servidor = false);

// One data column of the grid.
struct ColumnaConsulta {
  QString Titulo;
  qint16 Ancho = 0;       // characters
  qint16 Alineacion = 0;  // 0 right, 1 left, 2 centred
  QString Campo;          // field of the query, matched without regard to letter case
  QString Mascara;        // "0", "dd/mm/yyyy" or ">" (capitals)
};

// DefinirColumnas: the five data columns with the catalogue's titles.
QList<ColumnaConsulta> ColumnasConsultaDocumentos();

// The grid's header string: "Lin", then for each column " |", its alignment character (">"
// right, "<" left, "^" centred), its title and blanks up to its width plus one.
QString CabeceraFlex(const QList<ColumnaConsulta>& columnas);
// The cells of the header string: "Lin " and each column's padded title; a column is as wide
// as its cell's text.
QStringList CeldasCabecera(const QString& cabecera);

// How many pages a document has, for the grid: from its code and BaseDocumento, -1 when it
// cannot be known now (a disc not in its drive). Installed by the program's top, which knows the
// volumes; without it the column stays empty. Called on the grid's thread, for rows shown.
using ContadorPaginas = std::function<int(qint64 IdDocumento, const QString& BaseDocumento)>;
void PonerContadorPaginas(ContadorPaginas contador);

// The grid: column 0 numbers the rows from 1, columns 1 to 5 show the query's fields through
// their masks, column 6 the document's pages. An empty grid holds one blank row under the
// header.
class ModeloConsDocumentos : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum class Llenado { ConFilas, SinFilas, Error };

  explicit ModeloConsDocumentos(QObject* parent = nullptr);

  void PonerColumnas(const QList<ColumnaConsulta>& columnas);
  const QList<ColumnaConsulta>& Columnas() const { return m_columnas; }

  // IniFlex: the header and one blank row.
  void IniFlex();

  // Runs the statement on the connection and lists its rows, one per document. SinFilas leaves
  // the blank row. Error: the engine's errors are in the connection's list (or the current
  // run-time error) and the rows read before the failure stay listed.
  Llenado Llenar(bd::Conexion& conexion, const SentenciaDocumentos& sentencia);

  // The words of a text search: a last column shows, for each document listed, a short piece
  // of its text around the first match, read from `conexion` when the row is first shown. No
  // words: no such column.
  void PonerTextoBuscado(const QList<TerminoBusqueda>& terminos, bd::Conexion* conexion);
  bool HayExtractos() const { return !m_terminos.isEmpty(); }
  // The excerpt of a row (read now if it was not); "" for the blank row.
  QString Extracto(int fila) const;
  // The pages of a row's document (counted now if they were not); "" for the blank row or when
  // not known.
  QString Paginas(int fila) const;
  // The columns after the query's fields.
  int ColumnaPaginas() const { return int(m_columnas.size()) + 1; }
  int ColumnaExtracto() const { return int(m_columnas.size()) + 2; }

  // Documents listed (the blank row does not count).
  int NumDocumentos() const { return m_blanca ? 0 : m_numFilas; }
  // The text of the code cell (column 1) of a row; "" for the blank row or a row out of range.
  QString CodigoFila(int fila) const;
  // A cell as the grid shows it.
  QString Texto(int fila, int columna) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  static constexpr int NumCamposFila = 5;
  // A field as the engine gave it: a whole number, a double's bits, or where its bytes lie in
  // m_bytes (texts in UTF-8; dates as their stored text). Only the cells shown are converted,
  // in data(): a listing of a hundred thousand rows makes no value, date or text per field.
  struct Celda {
    qint64 Valor = 0;  // the number, the double's bits, or the bytes' start
    qint32 Largo = 0;  // bytes of a text or a binary value
    quint8 Clase = 0;  // a bd::Consulta::Clase
  };
  // The field as the engine layer's Valor gives it, for the conversions of data/Conversiones.
  QVariant ValorCelda(int fila, int i) const;
  void Vaciar();

  QList<ColumnaConsulta> m_columnas;
  std::array<int, NumCamposFila> m_tipos{};  // field type codes of the rows listed
  std::vector<Celda> m_celdas;               // NumCamposFila a row
  QByteArray m_bytes;
  int m_numFilas = 0;
  bool m_blanca = true;  // the one row is the blank row of an empty grid
  QList<TerminoBusqueda> m_terminos;
  bd::Conexion* m_conexion = nullptr;
  mutable QHash<int, QString> m_extractos;  // by row, as they are shown
  mutable QHash<int, QString> m_paginas;    // by row, as they are shown
  bd::Conexion* m_conexionFilas = nullptr;  // the listing's, for the rows' BaseDocumento
};
