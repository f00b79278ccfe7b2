#include "search/ConsultaBusqueda.h"

#include <QLocale>

#include "base/Errores.h"
#include "base/Estado.h"
#include "data/Conversiones.h"
#include "search/PeticionBusqueda.h"

namespace {

// A money column names "EU" followed by the field whose amount it shows.
bool EsColumnaEuro(const QString& campo) {
  return campo.left(2).compare(QLatin1String("EU"), Qt::CaseInsensitive) == 0;
}

QString FormatoEuro(const QVariant& valor) {
  const double v = valor.isNull() ? 0.0 : valor.toDouble();
  return QLocale().toString(v, 'f', 2);
}

}  // namespace

ConsultaBusqueda::ConsultaBusqueda(const PeticionBusqueda& peticion, Condicion condicion)
    : m_condicion(std::move(condicion)) {
  const int criterios =
      qBound(0, int(peticion.NumCriterios), PeticionBusqueda::CriteriosEnPantalla);
  const int columnas = qBound(0, int(peticion.NumColumnas), PeticionBusqueda::MaxColumnas);
  m_columnas = 1 + criterios + columnas;

  // Names go into the statement's text; only plain names are let in.
  auto revisar = [this](const QString& nombre) {
    if (!EsNombreSql(nombre)) m_malos.append(nombre);
  };
  revisar(peticion.TablaBusqueda);
  revisar(peticion.ClaveBusqueda);

  QString lista = peticion.ClaveBusqueda;
  int posicion = 1;
  auto listar = [&](const QString& campo, int largo) {
    ColumnaListada c;
    c.Largo = largo;
    if (campo.trimmed().isEmpty()) return c;
    c.Euro = EsColumnaEuro(campo);
    revisar(campo);
    lista += QLatin1Char(',') + campo;
    c.Posicion = posicion++;
    if (c.Euro) {
      revisar(campo.mid(2));
      lista += QLatin1Char(',') + campo.mid(2);
      ++posicion;
    }
    return c;
  };
  for (int i = 0; i < criterios; ++i) {
    const CriterioBusqueda& c = peticion.Criterios.at(size_t(i));
    // A typed value puts the field into the condition's text as well.
    if (c.Visible && !c.Valor.isEmpty()) revisar(c.Campo);
    // A criterion that is not shown is still selected, but its column lists nothing.
    const ColumnaListada l = listar(c.Campo, c.Largo);
    m_listadas.append(c.Visible ? l : ColumnaListada{});
  }
  for (int j = 0; j < columnas; ++j) {
    const ColumnaBusqueda& c = peticion.Columnas.at(size_t(j));
    m_listadas.append(listar(c.Campo, c.Largo));
  }

  QString donde;
  if (!m_condicion.Texto.isEmpty()) donde = QStringLiteral(" where ") + m_condicion.Texto;
  m_sql =
      QStringLiteral("select ") + lista + QStringLiteral(" from ") + peticion.TablaBusqueda + donde;
  m_sqlCuenta = QStringLiteral("select count(*) from ") + peticion.TablaBusqueda + donde;
}

EstadoConsulta ConsultaBusqueda::Revisar() const {
  if (!m_malos.isEmpty()) {
    PonerErrorEjecucion(ErrorArgumentoInvalido,
                        TextoIdioma(QStringLiteral("Nom de taula o de camp no vàlid: %1"),
                                    QStringLiteral("Nombre de tabla o de campo no válido: %1"))
                            .arg(m_malos.join(QStringLiteral(", "))));
    return EstadoConsulta::NombreNoValido;
  }
  if (m_condicion.Imposible) return EstadoConsulta::SinFilas;
  return EstadoConsulta::Correcta;
}

EstadoConsulta ConsultaBusqueda::Ejecutar(const FilaLeida& fila, const Contadas& contadas) {
  m_cuenta = 0;
  m_leidas = 0;
  if (const EstadoConsulta previo = Revisar(); previo != EstadoConsulta::Correcta) return previo;

  bool ok = false;
  m_cuenta = Conexion.Escalar(m_sqlCuenta, m_condicion.Parametros, &ok).toLongLong();
  if (!ok) return EstadoConsulta::Fallida;
  bd::Consulta filas = Conexion.Seleccionar(m_sql, m_condicion.Parametros);
  if (!filas.Valida()) return EstadoConsulta::Fallida;
  if (contadas) contadas(m_cuenta);
  if (filas.Fin()) return EstadoConsulta::SinFilas;

  // The fields as CampoATexto needs them; only their values change from row to row.
  QList<bd::Campo> campos;
  for (int i = 0; i < filas.NumCampos(); ++i)
    campos.append({filas.Nombre(i), filas.Tipo(i), filas.TamanoDefinido(i), {}});
  // The text of field i as CampoATexto writes it. A whole number, and a text of a field that
  // holds no dates, are written straight from the engine's value: no value is made for them.
  const auto texto = [&filas, &campos](int i) -> QString {
    bd::Campo& campo = campos[i];
    switch (filas.ClaseValor(i)) {
      case bd::Consulta::Clase::Entero:
        return QString::number(filas.Entero(i));
      case bd::Consulta::Clase::Texto:
        if (campo.Tipo != bd::TipoFecha) {
          int largo = 0;
          const char* p = filas.Bytes(i, &largo);
          return QString::fromUtf8(p, largo);
        }
        break;
      default:
        break;
    }
    campo.Valor = filas.Valor(i);
    return CampoATexto(campo);
  };
  // One list for every row: its texts are replaced in place, not built again.
  QStringList celdas(m_columnas);
  while (!filas.Fin()) {
    celdas[0] = texto(0);
    for (int c = 1; c < m_columnas; ++c) {
      const ColumnaListada& l = m_listadas.at(c - 1);
      QString& celda = celdas[c];
      if (l.Posicion < 0) {
        celda.clear();
        continue;
      }
      if (l.Euro) {
        celda = FormatoEuro(filas.Valor(l.Posicion + 1));
      } else {
        celda = texto(l.Posicion);
      }
      celda.truncate(qMax(0, l.Largo));
    }
    ++m_leidas;
    if (!fila(celdas)) break;
    filas.Siguiente();
  }
  const bool valida = filas.Valida();
  filas.Cerrar();
  return valida ? EstadoConsulta::Correcta : EstadoConsulta::Fallida;
}
