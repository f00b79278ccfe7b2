#include "search/ConsDocumentosModelo.h"

#include <QDate>
#include <QDateTime>
#include <cstring>
#include <limits>
#include <QRegularExpression>

#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "data/Conversiones.h"
#include "data/Fechas.h"
#include "platform/db/ComparacionLike.h"
#include "platform/db/Conexion.h"
#include "search/CondicionesBusqueda.h"

namespace {

// The codes are whole numbers: digits with an optional minus sign, as the key filter lets type.
bool LeerCodigo(const QString& texto, qlonglong* codigo) {
  static const QRegularExpression entero(QStringLiteral("^-?[0-9]+$"));
  const QString t = texto.trimmed();
  if (!entero.match(t).hasMatch()) return false;
  bool ok = false;
  const qlonglong valor = t.toLongLong(&ok);
  if (ok && codigo) *codigo = valor;
  return ok;
}

// The condition's text; its values go after those already in the statement's list.
QString AnadirCondicion(const Condicion& condicion, QVariantList& parametros) {
  parametros += condicion.Parametros;
  return condicion.Texto;
}

QChar CaracterAlineacion(qint16 alineacion) {
  switch (alineacion) {
    case 0:
      return QLatin1Char('>');
    case 1:
      return QLatin1Char('<');
    default:
      return QLatin1Char('^');
  }
}

Qt::Alignment AlineacionColumna(qint16 alineacion) {
  switch (alineacion) {
    case 0:
      return Qt::AlignRight | Qt::AlignVCenter;
    case 1:
      return Qt::AlignLeft | Qt::AlignVCenter;
    default:
      return Qt::AlignHCenter | Qt::AlignVCenter;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The statement

QString MostrarCriterio(const QString& NomCampo, const QString& ValorIni, const QString& ValorFin,
                        qint16 TipoCampo, QVariantList& parametros) {
  const auto valor = [TipoCampo](const QString& texto) -> QVariant {
    if (texto.isEmpty()) return {};
    switch (TipoCampo) {
      case CampoNumero: {
        qlonglong codigo = 0;
        LeerCodigo(texto, &codigo);
        return codigo;
      }
      case CampoFecha:
        return LeerFecha(texto).Fecha;
      default:
        return texto;
    }
  };
  return AnadirCondicion(
      CondicionRango(NomCampo, valor(ValorIni), valor(ValorFin), Escritura::Junta), parametros);
}

QString CompCondicion(qint16 NumCond, const CriteriosDocumentos& c, QVariantList& parametros,
                      bool servidor) {
  switch (NumCond) {
    case 1: {
      if (c.IdCategoria.isEmpty()) return {};
      qlonglong codigo = 0;
      LeerCodigo(c.IdCategoria, &codigo);
      return AnadirCondicion(
          CondicionIgual(QStringLiteral("documentos.idCategoria"), codigo, Escritura::Junta),
          parametros);
    }
    case 2:
      return MostrarCriterio(QStringLiteral("fechadocumento"), c.FechaIni, c.FechaFin, CampoFecha,
                             parametros);
    case 3:
      return MostrarCriterio(QStringLiteral("iddocumento"), c.IdDocIni, c.IdDocFin, CampoNumero,
                             parametros);
    case 4:
      if (c.Descripcion.isEmpty()) return {};
      // The typed text is part of the pattern: its own wildcards keep their meaning. On a
      // server, the folded texts compared byte for byte, which its index can serve.
      if (servidor) {
        parametros.append(bd::PatronPlegadoServidor(QLatin1Char('%') + c.Descripcion +
                                                    QLatin1Char('%')));
        return bd::LikePlegadoServidor(QStringLiteral("descripcion"));
      }
      return AnadirCondicion(CondicionPatron(QStringLiteral("descripcion"),
                                             QLatin1Char('%') + c.Descripcion + QLatin1Char('%')),
                             parametros);
    case 5:
      return CondicionTexto(PalabrasBusqueda(c.Texto), servidor, parametros);
    default:
      return {};
  }
}

SentenciaDocumentos ComponerConsultaDocumentos(const CriteriosDocumentos& criterios,
                                               bool servidor) {
  SentenciaDocumentos s;
  CriteriosDocumentos c = criterios;
  const auto codigoMalo = [](const QString& t) { return !t.isEmpty() && !LeerCodigo(t, nullptr); };
  const auto fechaMala = [](QString& t) { return !t.isEmpty() && !ValidarFecha(t); };
  if (codigoMalo(c.IdCategoria))
    s.Fallo = FalloCriterio::IdCategoria;
  else if (fechaMala(c.FechaIni))
    s.Fallo = FalloCriterio::FechaIni;
  else if (fechaMala(c.FechaFin))
    s.Fallo = FalloCriterio::FechaFin;
  else if (codigoMalo(c.IdDocIni))
    s.Fallo = FalloCriterio::IdDocIni;
  else if (codigoMalo(c.IdDocFin))
    s.Fallo = FalloCriterio::IdDocFin;
  else if (!c.Texto.trimmed().isEmpty() && PalabrasBusqueda(c.Texto).isEmpty())
    s.Fallo = FalloCriterio::Texto;
  if (s.Fallo != FalloCriterio::Ninguno) return s;

  s.Sql = QStringLiteral("select iddocumento,fechadocumento, ") +
          QStringLiteral(" documentos.idCategoria,nombre,descripcion ") +
          QStringLiteral(" from documentos,Categorias ") +
          QStringLiteral(" where documentos.idCategoria=Categorias.idCategoria ");
  // With no criterion that an index serves (a description alone, or nothing), the engine,
  // planning without statistics, walks a whole index of the table and looks every document up
  // from it, at several times the cost of reading the table straight through; "not indexed" is
  // not heeded for a table keyed without a row number. A range of the key from its lowest
  // value, which every code meets (a code is never null, and any text or other value compares
  // above every number), makes the straight read the cheapest plan.
  // The text's index gives the few documents it names: they are looked up by their codes.
  const bool porIndice = !c.IdCategoria.isEmpty() || !c.FechaIni.isEmpty() ||
                         !c.FechaFin.isEmpty() || !c.IdDocIni.isEmpty() || !c.IdDocFin.isEmpty() ||
                         !c.Texto.trimmed().isEmpty();
  // The server's planner keeps statistics and needs no such help; there the range would only
  // stand between the description and its own index.
  if (!porIndice && !servidor) {
    s.Sql += QStringLiteral(" and iddocumento>=? ");
    s.Parametros.append(std::numeric_limits<qlonglong>::min());
  }
  for (qint16 n = 1; n <= 5; ++n) {
    const QString condicion = CompCondicion(n, c, s.Parametros, servidor);
    if (!condicion.isEmpty()) s.Sql += QStringLiteral(" and ") + condicion;
  }
  // The "+" changes no value nor its order; it keeps the engine from choosing the category
  // index to spare the sort over the index the criteria name (a range of dates), which would
  // read every document out of place. The sort is of the documents found only. The server's
  // planner weighs that with its statistics: there the plain column lets it read the category
  // index in its order when that is cheaper than a sort.
  s.Sql += servidor ? QStringLiteral(" order by documentos.idCategoria,fechadocumento desc ")
                    : QStringLiteral(" order by +documentos.idCategoria,fechadocumento desc ");
  return s;
}

// ---------------------------------------------------------------------------------------------
// The grid's columns

QList<ColumnaConsulta> ColumnasConsultaDocumentos() {
  return {
      {Traduccion.SustMen(102, 11), 8, 0, QStringLiteral("idDocumento"), QStringLiteral("0")},
      {Traduccion.SustMen(102, 12), 15, 1, QStringLiteral("fechadocumento"),
       QStringLiteral("dd/mm/yyyy")},
      {Traduccion.SustMen(102, 13), 8, 0, QStringLiteral("IdCategoria"), QStringLiteral("0")},
      {Traduccion.SustMen(102, 14), 45, 1, QStringLiteral("Nombre"), QStringLiteral(">")},
      {Traduccion.SustMen(102, 15), 60, 1, QStringLiteral("Descripcion"), QStringLiteral(">")},
  };
}

QString CabeceraFlex(const QList<ColumnaConsulta>& columnas) {
  QString cabecera = QStringLiteral("Lin");
  for (const ColumnaConsulta& c : columnas) {
    const qsizetype blancos = c.Ancho >= c.Titulo.size() ? c.Ancho - c.Titulo.size() + 1 : 0;
    cabecera += QStringLiteral(" |") + CaracterAlineacion(c.Alineacion) + c.Titulo +
                QString(blancos, QLatin1Char(' '));
  }
  return cabecera;
}

QStringList CeldasCabecera(const QString& cabecera) {
  QStringList celdas = cabecera.split(QLatin1Char('|'));
  for (qsizetype i = 1; i < celdas.size(); ++i) {
    const QString& c = celdas.at(i);
    if (!c.isEmpty() && (c.front() == QLatin1Char('<') || c.front() == QLatin1Char('>') ||
                         c.front() == QLatin1Char('^')))
      celdas[i] = c.mid(1);
  }
  return celdas;
}

// ---------------------------------------------------------------------------------------------
// The model

namespace {

ContadorPaginas& Contador() {
  static ContadorPaginas contador;
  return contador;
}

}  // namespace

void PonerContadorPaginas(ContadorPaginas contador) { Contador() = std::move(contador); }

ModeloConsDocumentos::ModeloConsDocumentos(QObject* parent) : QAbstractTableModel(parent) {}

QString ModeloConsDocumentos::Paginas(int fila) const {
  if (m_blanca || !Contador() || !m_conexionFilas || fila < 0 || fila >= m_numFilas) return {};
  const auto hecho = m_paginas.constFind(fila);
  if (hecho != m_paginas.constEnd()) return *hecho;
  // Counted for the rows shown alone: a listing of thousands opens a screenful of volumes.
  const qlonglong id = ValorCelda(fila, 0).toLongLong();
  bool ok = false;
  const QString base =
      m_conexionFilas
          ->Escalar(QStringLiteral("select BaseDocumento from Documentos where IdDocumento = ?"),
                    {id}, &ok)
          .toString();
  m_conexionFilas->LimpiarErrores();
  const int paginas = ok ? Contador()(id, base) : -1;
  const QString texto = paginas > 0 ? QString::number(paginas) : QString();
  m_paginas.insert(fila, texto);
  return texto;
}

void ModeloConsDocumentos::Vaciar() {
  // The buffers keep their room for the next listing: memory the system has just handed over
  // costs a fault per page on first touch, which for a long listing is a good part of it.
  m_celdas.clear();
  m_bytes.truncate(0);
  m_numFilas = 0;
  m_blanca = true;
  m_extractos.clear();
  m_paginas.clear();
}

void ModeloConsDocumentos::PonerColumnas(const QList<ColumnaConsulta>& columnas) {
  beginResetModel();
  m_columnas = columnas.mid(0, NumCamposFila);
  Vaciar();
  endResetModel();
}

void ModeloConsDocumentos::IniFlex() {
  beginResetModel();
  Vaciar();
  endResetModel();
}

void ModeloConsDocumentos::PonerTextoBuscado(const QList<TerminoBusqueda>& terminos,
                                             bd::Conexion* conexion) {
  beginResetModel();
  m_terminos = terminos;
  m_conexion = conexion;
  m_extractos.clear();
  endResetModel();
}

QString ModeloConsDocumentos::Extracto(int fila) const {
  if (m_blanca || m_terminos.isEmpty() || !m_conexion || fila < 0 || fila >= m_numFilas)
    return {};
  const auto hecho = m_extractos.constFind(fila);
  if (hecho != m_extractos.constEnd()) return *hecho;
  // Read for the rows shown alone: a listing of thousands reads a screenful of texts.
  QString extracto;
  const qlonglong id = ValorCelda(fila, 0).toLongLong();
  // Opened as the archive keeps them (sealed on a server): a page whose text does not open
  // gives no excerpt.
  QString primero;
  for (const QString& texto : TextosDocumento(*m_conexion, id)) {
    bool hay = false;
    const QString trozo = ExtractoTexto(texto, m_terminos, 80, &hay);
    if (primero.isEmpty()) primero = trozo;
    if (hay) {
      extracto = trozo;
      break;
    }
  }
  if (extracto.isEmpty()) extracto = primero;
  m_conexion->LimpiarErrores();
  m_extractos.insert(fila, extracto);
  return extracto;
}

ModeloConsDocumentos::Llenado ModeloConsDocumentos::Llenar(bd::Conexion& conexion,
                                                           const SentenciaDocumentos& sentencia) {
  bd::Consulta cursor = conexion.Seleccionar(sentencia.Sql, sentencia.Parametros);
  IniFlex();
  m_conexionFilas = &conexion;
  if (!cursor.Valida()) return Llenado::Error;
  if (cursor.Fin()) return Llenado::SinFilas;

  std::array<int, NumCamposFila> indices{};
  for (int i = 0; i < NumCamposFila; ++i) {
    indices[size_t(i)] = i < m_columnas.size() ? cursor.Indice(m_columnas.at(i).Campo) : -1;
    if (indices[size_t(i)] < 0) {
      conexion.AnadirError(ErrorArgumentoInvalido,
                           TextoIdioma(QStringLiteral("La consulta no té el camp %1"),
                                       QStringLiteral("La consulta no tiene el campo %1"))
                               .arg(i < m_columnas.size() ? m_columnas.at(i).Campo : QString()));
      return Llenado::Error;
    }
  }
  std::array<int, NumCamposFila> tipos{};
  for (int i = 0; i < NumCamposFila; ++i) tipos[size_t(i)] = cursor.Tipo(indices[size_t(i)]);

  // Read whole, shown once: the view lays out a hundred thousand rows in one go, not one at a
  // time. Each field is kept as the engine gives it; the texts are copied into one buffer.
  // Into the emptied buffers of the last listing, with their room.
  std::vector<Celda> celdas = std::move(m_celdas);
  celdas.clear();
  celdas.reserve(NumCamposFila * 1024);
  QByteArray bytes = std::move(m_bytes);
  bytes.truncate(0);
  bytes.reserve(64 * 1024);
  int filas = 0;
  do {
    for (int i = 0; i < NumCamposFila; ++i) {
      const int k = indices[size_t(i)];
      Celda c;
      const bd::Consulta::Clase clase = cursor.ClaseValor(k);
      c.Clase = quint8(clase);
      switch (clase) {
        case bd::Consulta::Clase::Entero:
          c.Valor = cursor.Entero(k);
          break;
        case bd::Consulta::Clase::Doble: {
          const double v = cursor.Doble(k);
          std::memcpy(&c.Valor, &v, sizeof v);
          break;
        }
        case bd::Consulta::Clase::Texto:
        case bd::Consulta::Clase::Binario: {
          int largo = 0;
          const char* p = cursor.Bytes(k, &largo);
          c.Valor = bytes.size();
          c.Largo = largo;
          bytes.append(p, largo);
          break;
        }
        case bd::Consulta::Clase::Nulo:
          break;
      }
      celdas.push_back(c);
    }
    ++filas;
  } while (cursor.Siguiente());
  const bool fallo = !cursor.Valida();
  cursor.Cerrar();

  beginResetModel();
  m_tipos = tipos;
  m_celdas = std::move(celdas);
  m_bytes = std::move(bytes);
  m_numFilas = filas;
  m_blanca = false;
  endResetModel();
  return fallo ? Llenado::Error : Llenado::ConFilas;
}

QVariant ModeloConsDocumentos::ValorCelda(int fila, int i) const {
  const Celda& c = m_celdas[size_t(fila) * NumCamposFila + size_t(i)];
  switch (bd::Consulta::Clase(c.Clase)) {
    case bd::Consulta::Clase::Nulo:
      return {};
    case bd::Consulta::Clase::Entero:
      return QVariant(qlonglong(c.Valor));
    case bd::Consulta::Clase::Doble: {
      double v = 0;
      std::memcpy(&v, &c.Valor, sizeof v);
      return QVariant(v);
    }
    case bd::Consulta::Clase::Binario:
      return QVariant(m_bytes.mid(c.Valor, c.Largo));
    case bd::Consulta::Clase::Texto:
      break;
  }
  const QString texto = QString::fromUtf8(m_bytes.constData() + c.Valor, c.Largo);
  // A DATETIME field is read as the engine layer reads it: a date, a date and time, or the
  // stored text when it is neither.
  if (m_tipos[size_t(i)] == bd::TipoFecha) return bd::ValorFecha(texto);
  return texto;
}

QString ModeloConsDocumentos::CodigoFila(int fila) const { return Texto(fila, 1); }

QString ModeloConsDocumentos::Texto(int fila, int columna) const {
  if (!m_terminos.isEmpty() && columna == ColumnaExtracto()) return Extracto(fila);
  if (columna == ColumnaPaginas()) return Paginas(fila);
  if (m_blanca || fila < 0 || fila >= m_numFilas || columna < 0 || columna > m_columnas.size())
    return {};
  if (columna == 0) return QString::number(fila + 1);
  const int i = columna - 1;
  const bd::Campo campo{QString(), m_tipos[size_t(i)], 0, ValorCelda(fila, i)};
  const QString texto = CampoATexto(campo);
  return m_columnas.at(i).Mascara == QLatin1String(">") ? texto.toUpper() : texto;
}

int ModeloConsDocumentos::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return m_blanca ? 1 : m_numFilas;
}

int ModeloConsDocumentos::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_columnas.size()) + (m_terminos.isEmpty() ? 2 : 3);
}

QVariant ModeloConsDocumentos::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return Texto(index.row(), index.column());
    case Qt::ToolTipRole:
      // Names and descriptions are longer than their columns: the whole text on hovering.
      if ((index.column() > 0 && index.column() <= m_columnas.size() &&
           m_columnas.at(index.column() - 1).Mascara == QLatin1String(">")) ||
          index.column() == ColumnaExtracto())
        return Texto(index.row(), index.column());
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == 0) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      if (index.column() <= m_columnas.size())
        return QVariant::fromValue(AlineacionColumna(m_columnas.at(index.column() - 1).Alineacion));
      if (index.column() == ColumnaPaginas())
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant ModeloConsDocumentos::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  if (orientation != Qt::Horizontal)
    return QAbstractTableModel::headerData(section, orientation, role);
  if (section == ColumnaPaginas()) {
    if (role == Qt::DisplayRole) return Traduccion.SustMen(102, 24);
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }
  if (!m_terminos.isEmpty() && section == ColumnaExtracto()) {
    if (role == Qt::DisplayRole) return Traduccion.SustMen(102, 21);
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
  }
  if (section < 0 || section > m_columnas.size()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return section == 0 ? QStringLiteral("Lin") : m_columnas.at(section - 1).Titulo;
    case Qt::TextAlignmentRole:
      if (section == 0) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
      return QVariant::fromValue(AlineacionColumna(m_columnas.at(section - 1).Alineacion));
    default:
      return {};
  }
}
