#pragma once
// The request through which a screen configures the query screen (PantBuscar) and receives
// the key the user chose. The caller fills it, shows the screen modally and reads
// ClaveElegida afterwards.

#include <QString>
#include <QVariantList>
#include <array>

#include "data/ClaseCampo.h"

// One criterion: a field the user can type a value for, listed as a grid column.
struct CriterioBusqueda {
  bool Visible = false;      // shown on the screen and part of the query
  QString Valor{};           // what the user typed (kept in step with the field)
  QString Campo;             // table field compared and listed
  qint16 Tipo = CampoTexto;  // ClaseCampo 0 to 3; also the key filter mode
  QString Titulo;            // caption of the field (first 20 characters) and of the column
  qint16 Largo = 10;         // column width in characters; listed values are cut to it
};

// An extra result column listed after the criteria columns.
struct ColumnaBusqueda {
  QString Campo;      // table field
  qint16 Tipo = 1;    // CampoNumero (0) right-aligned, any other left-aligned
  qint16 Largo = 10;  // width in characters
  QString Titulo;     // caption
};

struct PeticionBusqueda {
  static constexpr int MaxCriterios = 5;         // records of the request
  static constexpr int CriteriosEnPantalla = 4;  // fields the screen has
  static constexpr int MaxColumnas = 11;

  QString TituloBusqueda;  // window title
  QString TablaBusqueda;   // table queried
  QString ClaveBusqueda;   // key field: first grid column and the value handed back
  qint16 AnchoClave = 10;  // key column width in characters; the key is cut to it
  // A fixed condition of the caller's own joined with "and" to the criteria; "" for none.
  // It is program text, never user input: values go in CondParametros behind "?".
  QString CondBusqueda;
  QVariantList CondParametros;
  qint16 NumCriterios = 1;  // criteria in use, 1 to 4
  std::array<CriterioBusqueda, MaxCriterios> Criterios;
  qint16 NumColumnas = 0;  // extra columns, 0 to 11; back to 0 when the screen closes
  std::array<ColumnaBusqueda, MaxColumnas> Columnas;
  QString ClaveElegida = QStringLiteral("-1");  // the chosen key, or "-1"

  // Empties the request to its defaults, ClaveElegida "-1".
  void Reiniciar() { *this = PeticionBusqueda(); }
};

// The request that lists `tabla` by one criterion (shown, and made visible here) and hands back
// the key field `clave`, its column `anchoClave` characters wide, under the window title
// `titulo`. Everything else is as Reiniciar leaves it: no fixed condition, no extra columns,
// nothing chosen ("-1").
PeticionBusqueda PeticionUnCriterio(const QString& titulo, const QString& tabla,
                                    const QString& clave, qint16 anchoClave,
                                    CriterioBusqueda criterio);

// The shared request of the program's screens.
extern PeticionBusqueda Busqueda;
