#pragma once
// Inside the engine layer only: what a database file holds, as a copy of it (a compacted one,
// one under another key) must hold it too: each schema object (kind, name, table and statement)
// and each table's number of rows, in a fixed order.

#include <QStringList>

namespace bd {

class Conexion;

struct Contenido {
  QStringList esquema;
  QStringList filas;
  bool operator==(const Contenido&) const = default;
};

// Reads it through the connection. False when a statement fails (the error in its list).
bool LeerContenido(Conexion& c, Contenido& contenido);

}  // namespace bd
