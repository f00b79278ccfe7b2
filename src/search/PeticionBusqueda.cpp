/*
 * Builds a request for the common query by one criterion: a default PeticionBusqueda is filled in
 * and the criterion made visible, whatever the caller set.
 */
#include "search/PeticionBusqueda.h"

PeticionBusqueda PeticionUnCriterio(const QString& titulo, const QString& tabla,
                                    const QString& clave, qint16 anchoClave,
                                    CriterioBusqueda criterio) {
  PeticionBusqueda p;
  p.TituloBusqueda = titulo;
  p.TablaBusqueda = tabla;
  p.ClaveBusqueda = clave;
  p.AnchoClave = anchoClave;
  p.NumCriterios = 1;
  criterio.Visible = true;
  p.Criterios[0] = std::move(criterio);
  return p;
}
