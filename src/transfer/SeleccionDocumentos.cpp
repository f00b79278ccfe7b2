/*
 * Turns the limits typed for a document selection into a parameterised statement, and its result
 * into text for a grid. ConfigurarOperacion supplies the base statement, criteria and columns.
 * ComponerCondiciones makes one condition of the typed limits, SentenciaSeleccion splices it into
 * the statement, and LeerSeleccion runs that on the shared connection. ModeloSeleccion only holds
 * the finished texts for a view and never queries. Lists are matched by position: typed values
 * with criteria, and a row's texts with the columns after the leading row number.
 */
#include "transfer/SeleccionDocumentos.h"

#include <cmath>

#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "data/Conversiones.h"
#include "data/Fechas.h"

OperacionSeleccion ConfigurarOperacion(qint16 TipoOperacion) {
  OperacionSeleccion op;
  op.Tipo = TipoOperacion;
  if (TipoOperacion != OperacionTraspasoCDROM) return op;

  op.NumCriterios = 3;
  // Documents already on a CD-ROM are left out, and so is every document whose category has
  // no row. A document without any image text at all (null) is listed: the transfer must stop
  // on it as on an empty one, not pass it over in silence.
  op.SentenciaBase =
      QStringLiteral("select iddocumento,fechadocumento,documentos.idCategoria,nombre, ") +
      QStringLiteral(" descripcion from documentos,Categorias ") +
      QStringLiteral(
          " where documentos.idCategoria=Categorias.idCategoria and "
          "(basedocumento is null or basedocumento not like '$$$%') ");
  // Grid order only: the transfer lists its documents by iddocumento, so a row's number is not its
  // place in the copy.
  op.Orden = QStringLiteral(" order by documentos.idCategoria,fechadocumento ");
  op.CriterioLista = false;
  op.Titulo = Traduccion.SustMen(303, 1);
  op.TituloOperacion = Traduccion.SustMen(303, 5);
  // The fields carry their table's name because idCategoria exists in both joined tables. They
  // must all belong to documentos: the transfer's own statement takes conditions of this kind and
  // reads no other table.
  op.Criterios = {
      {Traduccion.SustMen(303, 2), 0, CampoNumero, QStringLiteral("documentos.iddocumento")},
      {Traduccion.SustMen(303, 3), 0, CampoNumero, QStringLiteral("documentos.idCategoria")},
      {Traduccion.SustMen(303, 4), 2, CampoFecha, QStringLiteral("documentos.fechadocumento")},
  };
  op.Columnas = {
      {Traduccion.SustMen(303, 10), 8, u'>', QStringLiteral("iddocumento"), QStringLiteral("0")},
      {Traduccion.SustMen(303, 11), 12, u'<', QStringLiteral("fechadocumento"),
       QStringLiteral("dd/mm/yyyy")},
      {Traduccion.SustMen(303, 12), 8, u'>', QStringLiteral("IdCategoria"), QStringLiteral("0")},
      {Traduccion.SustMen(303, 13), 30, u'<', QStringLiteral("nombre"), QStringLiteral(">")},
      {Traduccion.SustMen(303, 14), 40, u'<', QStringLiteral("descripcion"), QStringLiteral(">")},
  };
  // Built from op.Columnas, so the columns must be filled in first.
  op.Cabecera = CabeceraRejilla(QStringLiteral("Ord"), op.Columnas);
  return op;
}

QString CabeceraRejilla(const QString& primera, const QList<ColumnaSeleccion>& columnas) {
  QString cabecera = primera;
  for (const auto& c : columnas) {
    cabecera += QStringLiteral(" |") + c.Alineacion + c.Titulo;
    // A title of 6 characters in a width of 8 gets 3 blanks, one of 8 gets 1, and one of 9 or more
    // gets none.
    const qsizetype blancos = c.Ancho - c.Titulo.size() + 1;
    if (blancos > 0) cabecera += QString(blancos, u' ');
  }
  return cabecera;
}

namespace {

// The typed value as the engine compares it. False (with the user's text) when it cannot be.
// Numbers are read as the locale reads them, infinities included: a pasted "inf" is an open end
// of the range here, where NumeroTecleado would refuse it.
bool ValorDelCriterio(const QString& texto, qint16 tipo, QVariant& valor, QString* error) {
  switch (tipo) {
    case CampoFecha: {
      const QDate fecha = LeerFecha(texto).Fecha;
      if (!fecha.isValid()) {
        if (error) *error = Traduccion.SustMen(4, 7);
        return false;
      }
      valor = fecha;
      return true;
    }
    case CampoTexto:
      valor = texto;
      return true;
    default: {
      // Any kind other than date or text is read as a number.
      if (!EsNumero(texto)) {
        if (error)
          *error = TextoIdioma(QStringLiteral("«%1» no és un número"),
                               QStringLiteral("«%1» no es un número"))
                       .arg(texto);
        return false;
      }
      const double v = ValorNumero(texto);
      // Whole values are bound as integers: 12 becomes an integer, 12.5 stays a double. Infinity
      // equals its own floor, so the size limit is what keeps it out of the integer conversion,
      // which could not hold it.
      if (v == std::floor(v) && std::fabs(v) < 1e15)
        valor = qlonglong(v);
      else
        valor = v;
      return true;
    }
  }
}

}  // namespace

bool MostrarCriterioSeleccion(const QString& NomCampo, const QString& ValorIni,
                              const QString& ValorFin, qint16 TipoCampo, CondicionSql& condicion,
                              QString* error) {
  condicion = {};
  QVariant inicial, final;
  // An empty limit skips the check and leaves its variant invalid, which means an open end;
  // checked as a date or number it would be refused.
  if (!ValorIni.isEmpty() && !ValorDelCriterio(ValorIni, TipoCampo, inicial, error)) return false;
  if (!ValorFin.isEmpty() && !ValorDelCriterio(ValorFin, TipoCampo, final, error)) return false;
  condicion = CondicionRango(NomCampo, inicial, final);
  return true;
}

bool ComponerCondiciones(const OperacionSeleccion& operacion, const QList<ValoresCriterio>& valores,
                         CondicionSql& condicion, QString* error, int* indiceError) {
  condicion = {};
  for (int i = 0; i < operacion.Criterios.size(); ++i) {
    const CriterioSeleccion& c = operacion.Criterios.at(i);
    // Hidden criteria add nothing, and neither do those beyond the end of a shorter list of
    // values.
    if (c.TipoEntrada == -1 || i >= valores.size()) continue;
    CondicionSql una;
    if (!MostrarCriterioSeleccion(c.Campo, valores.at(i).Inicial, valores.at(i).Final, c.TipoValor,
                                  una, error)) {
      // The condition may already hold earlier criteria here, so it is usable only when the answer
      // is true.
      if (indiceError) *indiceError = i;
      return false;
    }
    condicion = PartAnd(condicion, una);
  }
  return true;
}

QString SentenciaSeleccion(const OperacionSeleccion& operacion, const CondicionSql& condiciones) {
  QString sql = operacion.SentenciaBase;
  if (!condiciones.Vacia()) {
    // The word is looked for anywhere in the base text. The transfer's base statement keeps its
    // "or" in parentheses, so the added " and " narrows the whole filter and not just the last
    // alternative.
    sql += operacion.SentenciaBase.toUpper().contains(QLatin1String("WHERE"))
               ? QStringLiteral(" and ")
               : QStringLiteral(" where ");
    sql += condiciones.Texto;
  }
  // Nothing is put between the pieces: each must bring its own leading blank, as Orden does.
  return sql + operacion.TextoTrasCondiciones + operacion.Orden;
}

QString TextoCelda(const bd::Campo& campo, const QString& mascara) {
  const QString texto = CampoATexto(campo);
  // Only the capitals mask changes the text; the others leave it as CampoATexto gives it.
  if (mascara == QLatin1String(">")) return texto.toUpper();
  return texto;
}

// ---------------------------------------------------------------------------------------------

ModeloSeleccion::ModeloSeleccion(QObject* parent) : QAbstractTableModel(parent) {}

void ModeloSeleccion::PonerColumnas(const QList<ColumnaSeleccion>& columnas,
                                    const QString& primera) {
  beginResetModel();
  m_columnas = columnas;
  m_primera = primera;
  // The old rows were laid out for the old columns, so they go within the same reset.
  m_filas.clear();
  endResetModel();
}

void ModeloSeleccion::PonerFilas(QList<QStringList> filas) {
  beginResetModel();
  m_filas = std::move(filas);
  endResetModel();
}

void ModeloSeleccion::Limpiar() { PonerFilas({}); }

int ModeloSeleccion::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return FilasDatos() + (TieneFilaBlanca() ? 1 : 0);
}

int ModeloSeleccion::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || m_columnas.isEmpty() ? 0 : int(m_columnas.size()) + 1;
}

QVariant ModeloSeleccion::data(const QModelIndex& index, int role) const {
  // The blank row has index 0 while m_filas is empty, so it ends here with no value for any role.
  if (!index.isValid() || index.row() >= m_filas.size()) return {};
  const QStringList& fila = m_filas.at(index.row());
  if (role == Qt::DisplayRole)
    return index.column() < fila.size() ? fila.at(index.column()) : QString();
  if (role == Qt::TextAlignmentRole) {
    if (index.column() == 0) return int(Qt::AlignRight | Qt::AlignVCenter);
    // Column 0 is the row number and has no entry in m_columnas, so column 1 takes entry 0.
    const QChar a = m_columnas.at(index.column() - 1).Alineacion;
    const Qt::Alignment h = a == u'>'   ? Qt::AlignRight
                            : a == u'^' ? Qt::AlignHCenter
                                        : Qt::AlignLeft;
    return int(h | Qt::AlignVCenter);
  }
  return {};
}

QVariant ModeloSeleccion::headerData(int section, Qt::Orientation orientation, int role) const {
  // With 5 columns the valid sections are 0 to 5, hence the comparison with > and not >=.
  if (orientation != Qt::Horizontal || section < 0 || section > m_columnas.size())
    return QAbstractTableModel::headerData(section, orientation, role);
  if (role == Qt::DisplayRole) return section == 0 ? m_primera : m_columnas.at(section - 1).Titulo;
  if (role == Qt::TextAlignmentRole && section > 0) {
    const QChar a = m_columnas.at(section - 1).Alineacion;
    return int((a == u'>'   ? Qt::AlignRight
                : a == u'^' ? Qt::AlignHCenter
                            : Qt::AlignLeft) |
               Qt::AlignVCenter);
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

int ModeloSeleccion::AnchoColumna(int columna) const {
  // One character more than the four LeerSeleccion pads the row number to.
  if (columna == 0) return 5;
  return columna <= m_columnas.size() ? m_columnas.at(columna - 1).Ancho : 0;
}

// ---------------------------------------------------------------------------------------------

bool LeerSeleccion(const OperacionSeleccion& operacion, const CondicionSql& condiciones,
                   QList<QStringList>& filas, bool* hayMas) {
  filas.clear();
  if (hayMas) *hayMas = false;
  bd::Consulta c =
      Conexion.Seleccionar(SentenciaSeleccion(operacion, condiciones), condiciones.Parametros);
  if (!c.Valida()) return false;
  QList<int> indices;
  // Positions are looked up once for all rows; a field the statement lacks gives a negative one
  // and its cells stay empty.
  for (const auto& col : operacion.Columnas) indices.append(c.Indice(col.Campo));
  for (; !c.Fin(); c.Siguiente()) {
    // Tested with the cursor already on a further row: exactly 2000 documents leave hayMas false,
    // and the 2001st sets it and is not kept.
    if (filas.size() == MaximoFilasSeleccion) {
      if (hayMas) *hayMas = true;
      break;
    }
    QStringList fila;
    fila.reserve(indices.size() + 1);
    fila.append(QStringLiteral("%1").arg(filas.size() + 1, 4));
    for (int i = 0; i < indices.size(); ++i)
      fila.append(indices.at(i) < 0
                      ? QString()
                      : TextoCelda(c.Campo(indices.at(i)), operacion.Columnas.at(i).Mascara));
    filas.append(fila);
  }
  // Rows read before a failure stay in filas, so the caller must go by the answer and not by
  // whether there are rows.
  const bool ok = c.Valida();
  c.Cerrar();
  return ok;
}
