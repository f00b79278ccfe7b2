#pragma once
// What the document selection screen is made of for each operation: its criteria, the grid's
// columns, the statement that lists the selection, and the rows the grid shows. Nothing here
// touches a widget, so the screen's decisions can be tested on their own.

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "data/ClaseCampo.h"
#include "platform/db/Conexion.h"
#include "search/CondicionesBusqueda.h"

// A piece of a where clause with the values of its "?" in order, as the search conditions
// build it. Typed values never enter the text.
using CondicionSql = Condicion;

// One two-limit criterion: "label [first] a [last]".
struct CriterioSeleccion {
  QString Leyenda;
  qint16 TipoEntrada = -1;         // FiltrarTecla mode of its fields; -1 hides the criterion
  qint16 TipoValor = CampoNumero;  // ClaseCampo: how a typed value is compared
  QString Campo;                   // the field compared, as the statement names it
};

// One column of the grid (column 0, the row number, is not listed).
struct ColumnaSeleccion {
  QString Titulo;
  int Ancho = 8;            // in characters
  QChar Alineacion = u'<';  // '>' right, '<' left, '^' centred
  QString Campo;            // field of the statement
  QString Mascara;          // "0", "dd/mm/yyyy" or ">" (capitals)
};

// The settings SelecOper fills for an operation type.
struct OperacionSeleccion {
  qint16 Tipo = 0;
  qint16 NumCriterios = 0;
  QString SentenciaBase;
  QString TextoTrasCondiciones;
  QString Orden;
  bool CriterioLista = false;
  QString Titulo;           // window title without the help hint
  QString TituloOperacion;  // caption of BOperacion
  QList<CriterioSeleccion> Criterios;
  QList<ColumnaSeleccion> Columnas;
  QString Cabecera;  // the grid's header string
};

// Operation types of the selection screen.
constexpr qint16 OperacionTraspasoCDROM = 1;

// The grid shows at most this many documents; the operation covers all of them.
constexpr int MaximoFilasSeleccion = 2000;

// The settings of the operation type, captions from the catalogue. Any type but 1 gives a
// screen without criteria, title or operation caption.
OperacionSeleccion ConfigurarOperacion(qint16 TipoOperacion);

// The grid's header string: `primera`, then for each column " |", its alignment character,
// its title and (width - title length + 1) blanks, none when the title is longer.
QString CabeceraRejilla(const QString& primera, const QList<ColumnaSeleccion>& columnas);

// The range condition of a field (CondicionRango, written spaced): nothing when both values are
// empty, field >= first, field <= last, or both in parentheses joined by " and ", ends included
// (a last date as "before the next day", so that a date stored with a time of day still counts
// as its day). The typed values
// become parameters of the kind: numbers (a text that is no number is refused), dates read day
// first as dd/mm/yyyy (a text that is no date is refused), texts as typed. False, with `error` set
// to the user's text, for a refused value.
bool MostrarCriterioSeleccion(const QString& NomCampo, const QString& ValorIni,
                              const QString& ValorFin, qint16 TipoCampo, CondicionSql& condicion,
                              QString* error = nullptr);

// The typed values of one criterion, first and last.
struct ValoresCriterio {
  QString Inicial;
  QString Final;
};

// The conditions of every visible criterion joined with " and ", in index order. False with
// `error` (the user's text) and `indiceError` (the criterion) when a value is refused.
bool ComponerCondiciones(const OperacionSeleccion& operacion, const QList<ValoresCriterio>& valores,
                         CondicionSql& condicion, QString* error = nullptr,
                         int* indiceError = nullptr);

// The selection's statement: the conditions after " and " when the base statement already
// has a where clause (compared in capitals), else after " where "; then the text after the
// conditions and the ordering.
QString SentenciaSeleccion(const OperacionSeleccion& operacion, const CondicionSql& condiciones);

// The text a grid cell shows for a field under a column's mask.
QString TextoCelda(const bd::Campo& campo, const QString& mascara);

// The selection grid's rows: column 0 the row number, then one column per ColumnaSeleccion.
// A grid without documents (before any selection, or after one that found none) shows its
// header and one blank row; a grid with documents shows exactly them.
class ModeloSeleccion : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ModeloSeleccion(QObject* parent = nullptr);

  // The columns, and no documents.
  void PonerColumnas(const QList<ColumnaSeleccion>& columnas, const QString& primera);
  // Replaces every row at once (the grid redraws once).
  void PonerFilas(QList<QStringList> filas);
  void Limpiar();

  // Rows of documents (the blank row not counted).
  int FilasDatos() const { return int(m_filas.size()); }
  bool TieneFilaBlanca() const { return m_filas.isEmpty() && !m_columnas.isEmpty(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Width of a column in characters (column 0 included).
  int AnchoColumna(int columna) const;

 private:
  QList<ColumnaSeleccion> m_columnas;
  QString m_primera;
  QList<QStringList> m_filas;
};

// Reads the selection for the grid: at most MaximoFilasSeleccion rows, each its number written
// right-aligned in four characters followed by the columns' texts. `hayMas` tells whether rows
// were left out. False when the statement failed (the errors are in the shared connection's
// list).
bool LeerSeleccion(const OperacionSeleccion& operacion, const CondicionSql& condiciones,
                   QList<QStringList>& filas, bool* hayMas);
