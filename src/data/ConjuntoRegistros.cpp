/*
 * Loads a whole select through the shared connection into memory and then moves over it by row
 * index alone. Column data and rows are filled together in Abrir and emptied together in Cerrar,
 * so one column index serves all of them.
 */
#include "data/ConjuntoRegistros.h"

#include "base/Estado.h"

bool ConjuntoRegistros::Abrir(const QString& sql, const QVariantList& parametros) {
  Cerrar();
  bd::Consulta c = Conexion.Seleccionar(sql, parametros);
  if (!c.Valida()) return false;
  const int n = c.NumCampos();
  for (int i = 0; i < n; ++i) {
    m_nombres.append(c.Nombre(i));
    m_tamanos.append(c.TamanoDefinido(i));
    m_tipos.append(c.Tipo(i));
  }
  while (!c.Fin()) {
    QVariantList fila;
    fila.reserve(n);
    for (int i = 0; i < n; ++i) fila.append(c.Valor(i));
    m_filas.append(std::move(fila));
    c.Siguiente();
  }
  // The loop also ends when reading fails halfway. The rows read so far are dropped, so a partial
  // result never passes for a complete one.
  if (!c.Valida()) {
    Cerrar();
    return false;
  }
  m_abierto = true;
  // With three rows the index runs from -1, before the first, to 3, past the last.
  m_actual = 0;
  return true;
}

void ConjuntoRegistros::Cerrar() {
  m_abierto = false;
  m_nombres.clear();
  m_tipos.clear();
  m_tamanos.clear();
  m_filas.clear();
  m_actual = -1;
}

void ConjuntoRegistros::Siguiente() {
  if (!DespuesDelUltimo()) ++m_actual;
}

void ConjuntoRegistros::Anterior() {
  if (m_actual >= 0) --m_actual;
}

bd::Campo ConjuntoRegistros::Campo(int i) const {
  if (!HayActual() || i < 0 || i >= NumCampos()) return {};
  return {m_nombres.at(i), m_tipos.at(i), m_tamanos.at(i), m_filas.at(m_actual).at(i)};
}

bd::Campo ConjuntoRegistros::Campo(const QString& nombre) const {
  for (int i = 0; i < m_nombres.size(); ++i)
    if (m_nombres.at(i).compare(nombre, Qt::CaseInsensitive) == 0) return Campo(i);
  return {};
}
