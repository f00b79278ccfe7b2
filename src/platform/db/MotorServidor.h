#pragma once
// The database server's side of the engine layer, for Conexion and Consulta alone: one
// connection to the archive's database on the server, the statements of the program put into
// the server's dialect, and cursors over results held in memory.
//
// The program's statements are written once, in the embedded engine's dialect; what differs is
// translated here, word by word outside quoted text: "?" becomes "$n", the embedded engine's
// column types become the server's, LIKE compares without regard to letter case as it does in
// the file archive, a volume's table "imgpedidos" becomes that volume's own table, and the
// hidden row number of a volume's row is the row's physical position, read within one
// transaction.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/Conexion.h"

namespace bd::servidor {

// What an archive path names on the server: the main database, or the table of volume n.
struct Objeto {
  bool Volumen = false;
  bool Base = false;  // the database as such, whatever it holds (the name NombreBase)
  int Numero = 0;
  QString Tabla() const;  // "imagen<n>" for a volume, empty for the main database
};
Objeto ObjetoDeRuta(const QString& ruta);
// The name that opens the database itself, for the work on its schemas: nothing is judged or
// made in it on the way.
inline constexpr const char* NombreBase = "*";

// The program's statement in the server's dialect, with "?" numbered in order.
QString Traducir(const QString& sql, const Objeto& objeto);

// The number an error of the server gets in the error list: its SQLSTATE read as a base-36
// number (five characters of 0-9 and A-Z), so "55P03" and its kin can be told by number.
int NumeroEstado(const QByteArray& sqlstate);

class Cursor;

class Enlace {
 public:
  Enlace();
  ~Enlace();
  Enlace(const Enlace&) = delete;
  Enlace& operator=(const Enlace&) = delete;

  Apertura Abrir(const QString& ruta, bool crear, QList<ErrorMotor>& errores);
  void Cerrar();
  bool Abierto() const;

  bool Ejecutar(const QString& sql, const QVariantList& parametros, qint64* filas,
                QList<ErrorMotor>& errores);
  std::unique_ptr<Cursor> Seleccionar(const QString& sql, const QVariantList& parametros,
                                      QList<ErrorMotor>& errores);
  bool Bloquear(int esperaMs, QList<ErrorMotor>& errores);
  bool EnTransaccion() const;
  void Deshacer();
  bool LeerBinario(const QString& tabla, const QString& columna, qint64 fila, QByteArray& datos,
                   QList<ErrorMotor>& errores);
  bool LeerValorBinario(const QString& sql, const QVariantList& parametros, QByteArray& datos,
                        bool* hayFila, QList<ErrorMotor>& errores);
  qint64 VersionDatos();

  // Every row of a select handed to `fila` as it arrives, one row in memory at a time, its
  // values as a cursor gives them (integers, doubles, texts, bytes, dates). The rows come in
  // the server's binary form, so a large value is not sent as twice its size. False from `fila`
  // cancels the statement and returns false with no error; an error returns false with it.
  bool Recorrer(const QString& sql, const std::function<bool(const QVariantList&)>& fila,
                QList<ErrorMotor>& errores);
  // A bulk load of new rows into one table: the server's copy from the client in its binary
  // form, each row sent as it is given, with no round trip per row. What it loaded is part of
  // the transaction open (or of its own, without one). A row the server refuses is told at
  // TerminarCarga. While it is open no other statement runs on this connection.
  bool IniciarCarga(const QString& tabla, const QStringList& columnas, QList<ErrorMotor>& errores);
  bool CargarFila(const QVariantList& valores, QList<ErrorMotor>& errores);
  // Ends it: with `abandonar` the server drops the rows (and the transaction fails).
  bool TerminarCarga(bool abandonar, QList<ErrorMotor>& errores);
  bool Cargando() const;

  // An option of the open connection as the client library uses it (sslmode, host, ...);
  // empty when closed or unset. Never the password.
  QString Opcion(const char* nombre) const;
  // Whether the open connection runs over TLS.
  bool Cifrado() const;

 private:
  struct Datos;
  std::unique_ptr<Datos> d;
};

// A result held whole in memory: the server sends it at once, and the connection is free for
// the next statement while the program still reads the rows.
class Cursor {
 public:
  explicit Cursor(void* resultado);
  ~Cursor();
  int Filas() const;
  int Campos() const;
  QString Nombre(int i) const;
  int Tipo(int i) const;
  int Tamano(int i) const;
  bool Nulo(int fila, int i) const;
  QVariant Valor(int fila, int i) const;
  Consulta::Clase Clase(int fila, int i) const;
  qint64 Entero(int fila, int i) const;
  double Doble(int fila, int i) const;
  const char* Bytes(int fila, int i, int* largo) const;

 private:
  void* m_resultado;
  std::vector<unsigned> m_tipos;
  mutable QByteArray m_binario;  // the last binary or date value read through Bytes()
};

}  // namespace bd::servidor
