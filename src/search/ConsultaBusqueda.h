#pragma once
// The rows of a query screen's search, apart from the screen: the select that a request and its
// condition describe, counted first and then read row by row as the result grid lists them.
//
// Nothing here opens a window. The cursor is closed before Ejecutar answers, so the caller may
// show what it likes. What went wrong is in the answer, and its report where MostrarErrores
// finds it.

#include <QString>
#include <QStringList>
#include <functional>

#include "search/CondicionesBusqueda.h"

struct PeticionBusqueda;

enum class EstadoConsulta {
  Correcta,  // the rows were read, all of them or until the caller stopped
  SinFilas,  // no row matches; an impossible condition answers so without asking the engine
  // A table or field name that may not go into a statement's text; the run-time error names
  // them all.
  NombreNoValido,
  Fallida,  // the engine failed: its errors in the shared connection's list
};

class ConsultaBusqueda {
 public:
  // Once the rows are counted and the select is open, before the first row is read.
  using Contadas = std::function<void(qint64 cuenta)>;
  // Each row, with the texts of the grid's columns: the key whole (cut, it would name another
  // record), then each criterion and each extra column of the request cut to its width; "" for
  // a column with no field and for a criterion that is not shown. False stops the reading.
  using FilaLeida = std::function<bool(const QStringList& celdas)>;

  // The criteria in use and the extra columns are taken from the request as it stands now;
  // `condicion` is the where clause built from it (with the caller's fixed condition).
  ConsultaBusqueda(const PeticionBusqueda& peticion, Condicion condicion);

  // What can be told without the engine: NombreNoValido (with the run-time error recorded),
  // SinFilas for an impossible condition, else Correcta, and then Ejecutar asks the engine.
  EstadoConsulta Revisar() const;
  // Revisar first; then counts the matching rows, selects and reads them. A failure while reading
  // ends the reading with Fallida; the rows already handed over stay handed over.
  EstadoConsulta Ejecutar(const FilaLeida& fila, const Contadas& contadas = {});

  // Grid columns of each row: the key, the criteria in use and the extra columns.
  int Columnas() const { return m_columnas; }
  // What the count found (0 before the count).
  qint64 Cuenta() const { return m_cuenta; }
  // Rows handed to FilaLeida.
  qint64 Leidas() const { return m_leidas; }

 private:
  // Where one grid column takes its text in the rows of the select.
  struct ColumnaListada {
    int Posicion = -1;  // field of the row; -1 for none
    bool Euro = false;  // a money column: the field at Posicion + 1 holds the amount
    int Largo = 0;      // characters listed
  };

  Condicion m_condicion;
  QString m_sql, m_sqlCuenta;
  QStringList m_malos;               // names refused, in the order they were met
  QList<ColumnaListada> m_listadas;  // grid columns 1 onwards
  int m_columnas = 1;
  qint64 m_cuenta = 0;
  qint64 m_leidas = 0;
};
