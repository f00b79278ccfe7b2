#pragma once
// The kinds of value of a field the user types into a search, a find or a key: how the typed
// text is read and compared. The numbers are those the screens' settings carry
// (CriterioBusqueda::Tipo, OpcionesBuscPrin::Tipos, TipoClave) and the key filter modes
// (FiltrarTecla) of the same fields.

#include <QtGlobal>

enum ClaseCampo : qint16 {
  CampoNumero = 0,      // a whole number
  CampoDecimal = 1,     // a number with decimals
  CampoFecha = 2,       // a date, typed as day/month[/year]
  CampoTexto = 3,       // a text; a search finds it anywhere in the field
  CampoTextoIgual = 4,  // a text; a search finds the field equal to it
};
