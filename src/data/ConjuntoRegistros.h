#pragma once
// The recordset a maintenance screen exposes to the find dialog (`Reg`): the rows of one select,
// read at once, with a current row that moves forward and back.
//
// The engine's cursors only go forward and hold a read lock while open; the find dialog steps
// both ways over its matches for as long as the user likes. So the rows are read into memory
// when the set opens (the dialog selects only the key field) and the set holds no lock.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "platform/db/Conexion.h"

class ConjuntoRegistros {
 public:
  // Runs the select on the shared connection and reads its rows; the first row becomes the
  // current one. False when the engine failed (its errors stay in the connection's list); the
  // set is then closed.
  bool Abrir(const QString& sql, const QVariantList& parametros = {});
  void Cerrar();
  bool Abierto() const { return m_abierto; }

  int NumFilas() const { return int(m_filas.size()); }
  // Before the first row (BOF): also true for an empty or closed set.
  bool AntesDelPrimero() const { return m_actual < 0 || m_filas.isEmpty(); }
  // Past the last row (EOF): also true for an empty or closed set.
  bool DespuesDelUltimo() const { return m_actual >= NumFilas(); }
  bool HayActual() const { return !AntesDelPrimero() && !DespuesDelUltimo(); }

  // One row on; nothing past the last row.
  void Siguiente();
  // One row back; nothing before the first row.
  void Anterior();

  int NumCampos() const { return int(m_nombres.size()); }
  // A field of the current row; a field without name or value when there is no current row.
  bd::Campo Campo(int i) const;
  bd::Campo Campo(const QString& nombre) const;

 private:
  bool m_abierto = false;
  QStringList m_nombres;
  QList<int> m_tipos;
  QList<int> m_tamanos;
  QList<QVariantList> m_filas;
  int m_actual = -1;
};
