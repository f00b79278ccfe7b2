#pragma once
// The engine layer: connections to the archive's database files, statements with bound
// parameters, rows read by field name or position, and the pessimistic write lock.
//
// Nothing here names the engine's own types, so a second engine can stand beside this one
// without touching the screens. Every operation clears the connection's error list first and
// fills it when it fails (number and text of each engine error), as the screens expect of an
// engine connection: the list describes the last failed operation only.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "platform/db/ClaveCifrado.h"

namespace bd {

// Type codes of the fields, by the declared type of their column.
enum TipoCampo : int {
  TipoDesconocido = 0,
  TipoEntero = 3,     // INTEGER
  TipoDoble = 5,      // REAL
  TipoFecha = 7,      // DATETIME, held as ISO text
  TipoByte = 17,      // TINYINT
  TipoTexto = 202,    // VARCHAR(n): defined size n
  TipoBinario = 205,  // BLOB
};

// The error of a write lock taken on a file that is no longer the one at its path: another
// workstation replaced it (a change of key, a compaction) since this connection opened it.
// Nothing written through this connection would reach the archive.
constexpr int ErrorFicheroSustituido = 90001;

// The error of a statement whose connection to the server was lost (a restart of the server,
// a network cut). A connection found dead before a statement is sent is made again and the
// statement runs on the new one; this error is what is left: a statement that was on its way
// when the connection went (it may or may not have run, and is never sent twice), a
// transaction the server undid with the connection (every statement of it fails so, its commit
// included, until it is undone), or a server that cannot be reached again.
constexpr int ErrorConexionPerdida = 90003;

struct ErrorMotor {
  int Numero = 0;       // the engine's own error number
  QString Descripcion;  // the engine's own text
};

// How an open ended: a wrong password and a file that is no database cannot be told apart
// by an encrypted engine, so both are NoEsBaseDatos. On a server, NoExiste is an empty
// database or a volume's missing table, SinAcceso a server that cannot be reached, and
// ClaveServidor a server that wants a password or refused the one given.
enum class Apertura { Abierta, NoExiste, NoEsBaseDatos, SinAcceso, Fallida, ClaveServidor };

// One field of the current row, with what the field conversions need to know of it.
struct Campo {
  QString Nombre;
  int Tipo = TipoDesconocido;  // a TipoCampo code
  int TamanoDefinido = 0;      // n of VARCHAR(n), 0 otherwise
  QVariant Valor;              // a null QVariant for NULL
};

class Consulta;
class Conexion;

// The archive on a database server. When a server is set, the main database and the image
// volumes are opened there: their paths are RutaServidor(name) ("Imagen<n>.mdb" names a
// volume's table, any other name the main database), and every other path (a CD-ROM transfer
// file) stays a file of the embedded engine.
// How long an ordinary statement waits for another workstation's lock before it fails, in ms
// (EsperaOcupadoPredeterminada unless set): for connections opened afterwards, files and
// servers alike. Tests of a lock that is never let go shorten it; 0 or less, the default again.
constexpr int EsperaOcupadoPredeterminada = 5000;
void PonerEsperaOcupado(int ms);
int EsperaOcupado();

void PonerServidor(const QString& uri);  // a connection URI without password; empty: files
QString Servidor();
inline bool HayServidor() { return !Servidor().isEmpty(); }
// The password the user typed at the start, kept in memory only; empty leaves it to the
// client's own conventions (a password file, the environment).
void PonerClaveServidor(const QString& clave);
// The schema the connections opened from now on build in and look in first, before the
// database's own: where a move builds an archive that no workstation may take for one until it
// is whole. Empty: the database's own schemas only.
void PonerEsquemaServidor(const QString& esquema);
QString EsquemaServidor();
bool EsRutaServidor(const QString& ruta);
QString RutaServidor(const QString& nombre);
// A short description of the server's URI for the user: user/database @ host:port.
QString DescribirServidor(const QString& uri);
// Removes a volume's table from the server; true when it is gone (or was never there).
bool BorrarVolumenServidor(const QString& ruta, QList<ErrorMotor>& errores);
// Removes every object of an archive (its tables, view, volumes' tables, functions and
// collation) from the server database `ruta` names: what a failed move had written there.
bool VaciarServidor(const QString& ruta, QList<ErrorMotor>& errores);
// Opens `c` on the server database itself, whatever it holds and whatever schema the process
// builds in: for the work on the database as such (its schemas, a lock of the whole database).
Apertura AbrirBaseServidor(Conexion& c);
// Whether the server database `ruta` names holds the schema `esquema`. False with the errors
// when the server cannot be asked.
bool HayEsquemaServidor(const QString& ruta, const QString& esquema, bool& hay,
                        QList<ErrorMotor>& errores);
// Makes what was built in the schema `esquema` (tables, views, functions, collations, the
// extensions made there) the database's own, in its default schema, and drops `esquema`, all
// in one transaction: until it commits the database holds no archive, after it the whole one.
// Fails, changing nothing, when the default schema already holds a table or a view.
bool ConsolidarEsquemaServidor(const QString& ruta, const QString& esquema,
                               QList<ErrorMotor>& errores);
// The same on a connection opened by AbrirBaseServidor: the session that holds a lock of the
// work keeps it until the server is done with the step, whatever becomes of the process.
bool ConsolidarEsquemaServidor(Conexion& base, const QString& esquema, QList<ErrorMotor>& errores);
// Drops the schema `esquema` and everything in it, in one transaction; nothing outside it may
// depend on it (then nothing is dropped and it fails). True when it is gone or was never there.
bool BorrarEsquemaServidor(const QString& ruta, const QString& esquema,
                           QList<ErrorMotor>& errores);

class Conexion {
 public:
  Conexion();
  ~Conexion();
  Conexion(const Conexion&) = delete;
  Conexion& operator=(const Conexion&) = delete;

  // Opens an existing database file with whichever key of the process opens it (bd::cifrado:
  // the current key, the archive's earlier ones, the environment's passphrase, the old keys).
  // A file no known key opens is NoEsBaseDatos, as a file that is no database.
  Apertura Abrir(const QString& ruta);
  // Creates a new, empty database file under the process's current key (without one, under
  // the environment's passphrase, which becomes the current key); fails when a file of that
  // path exists, or with no key at all.
  Apertura Crear(const QString& ruta);
  // The same under a key given: a new archive's, or the next key of a change of key.
  Apertura Crear(const QString& ruta, const cifrado::Llave& llave);
  // The key that opened (or created) the file; an invalid key on a server or when closed.
  const cifrado::Llave& LlaveFichero() const;
  // Closes the file; a transaction still open is rolled back. Safe when closed.
  void Cerrar();
  bool Abierta() const;
  QString Ruta() const;

  // Runs one statement; values go in as bound parameters ("?" in the text).
  bool Ejecutar(const QString& sql, const QVariantList& parametros = {},
                qint64* filasAfectadas = nullptr);
  // Opens a forward-only cursor; check Valida() and Fin() on the result.
  Consulta Seleccionar(const QString& sql, const QVariantList& parametros = {});
  // First column of the first row ("select max(...)", "select count(*)"); a null
  // QVariant when there is no row. *ok is false when the statement failed.
  QVariant Escalar(const QString& sql, const QVariantList& parametros = {}, bool* ok = nullptr);

  // The pessimistic lock: takes the database's write lock with a short wait. False with a
  // lock-conflict error in the list when another process holds it, and with
  // ErrorFicheroSustituido when the file was replaced since it was opened; the lock is
  // released by Confirmar or Deshacer.
  bool Bloquear();
  // Within a transaction, the lock of one record's key in a table, held to the transaction's
  // end, also for a record not written yet (a new record's key): where the engine locks rows
  // rather than the file, two saves of one record must not both reach what goes with it (its
  // image). False with the lock conflict after the short wait of Bloquear. A file's write lock
  // already covers every key: true at once there.
  bool BloquearClave(const QString& tabla, qint64 clave);
  // A write transaction that waits as ordinary statements do.
  bool IniciarTransaccion();
  bool Confirmar();
  void Deshacer();
  bool EnTransaccion() const;

  const QList<ErrorMotor>& Errores() const;
  // The list on one line, for a message: "number: text; number: text".
  QString TextoErrores() const;
  void LimpiarErrores();
  // True when an error of the list is a lock held by another process.
  bool HayConflictoBloqueo() const;
  static bool EsConflictoBloqueo(int numeroError);

  // Adds an error of the program's own to the list (a check this layer makes itself).
  void AnadirError(int numero, const QString& descripcion);

  // Whether what this connection deletes is overwritten in the file (the engine's default) or
  // only given back as free space, which is cheaper by far for large rows. Either way the
  // content stays ciphered, and compaction drops free space from the file.
  bool PonerBorradoSeguro(bool activo);

  // Writes a compacted copy of this database (no free space, tables and indexes rebuilt) into
  // the new file `destino`, keyed as this file is (or with `otraLlave`, when it is given: a
  // change of key). True only once the copy has
  // been opened again on its own and found sound, with the same tables, views and indexes and
  // the same number of rows in each table. False with the errors in the list, and then no file
  // is left at `destino`. Fails when `destino` exists or a transaction is open here.
  // `seguir`, when given, is called now and then while the work runs (on this thread, so it
  // may let window events run); answering false stops the work, which then fails.
  bool CompactarEn(const QString& destino, const std::function<bool()>& seguir = {},
                   const cifrado::Llave& otraLlave = {});

  // The whole value of a BLOB column in the row of the table with that rowid, read straight
  // from the file's pages into one buffer: a large image is not assembled twice, as reading it
  // through a cursor does. False with the error in the list (no such row included). Read the
  // rowid in the same transaction (or under a lock) if the row may change meanwhile.
  bool LeerBinario(const QString& tabla, const QString& columna, qint64 fila, QByteArray& datos);

  // The first column of the first row of a select, a binary value, as the engine holds it:
  // no conversion to text and back on the way. *hayFila says whether there was a row; a NULL
  // or an empty value gives empty bytes. False with the error in the list.
  bool LeerValorBinario(const QString& sql, const QVariantList& parametros, QByteArray& datos,
                        bool* hayFila = nullptr);

  // Every row of a select handed to `fila` as it is read, values as Consulta::Valor gives them:
  // on a server the rows stream in the server's binary form, one in memory at a time, instead
  // of the whole result held at once as Seleccionar holds it. False from `fila` stops the read
  // (the server is told to stop sending) and returns false with the list empty; a failure
  // returns false with the error in the list.
  bool RecorrerFilas(const QString& sql, const std::function<bool(const QVariantList&)>& fila);

  // A bulk load of new rows into one table, within the transaction open: on a server its copy
  // from the client (no round trip per row; a row the server refuses is told at TerminarCarga),
  // in a file one prepared insert run for each row. No other statement runs on the connection
  // while the load is open; Deshacer gives it up with the transaction.
  bool IniciarCarga(const QString& tabla, const QStringList& columnas);
  bool CargarFila(const QVariantList& valores);
  bool TerminarCarga();

  // The size of the page cache in KiB. A connection kept open across operations keeps what
  // it deciphered there, while the file is unchanged.
  bool PonerCacheKB(int kb);
  // A number that changes whenever another connection, of this process or another, has
  // committed a change to the file since this connection last looked; -1 on failure. Reading
  // it looks at the file's header, so it is cheap.
  qint64 VersionDatos();

  // The size of what this connection has open: the file's bytes, or on a server the table's
  // total size (rows, large values and indexes) for a volume and the database's for the main
  // database. -1 on failure.
  qint64 TamanoOcupado();
  // Whether this connection is to the database server rather than a file.
  bool EsServidor() const;

  // The engine's handle; only the engine's own implementation files use it.
  void* Manejador() const;

  // Whether the file this connection has open is no longer the one at its path: renamed over
  // (as compaction replaces a file) or deleted. What it reads is then no longer what others
  // read and write there, and VersionDatos no longer sees their changes. True when the engine
  // cannot tell.
  bool FicheroSustituido();

 private:
  friend class Consulta;
  void GuardarErrorMotor();
  Apertura AbrirConClave(const QString& ruta, bool crear, const cifrado::Llave* llave);
  Apertura AbrirFichero(const QString& ruta, bool crear, const QByteArray& clave,
                        const QByteArray& sal);

  struct Datos;
  // Shared with the cursors, so that a cursor outliving its connection stays safe.
  std::shared_ptr<Datos> d;
};

// A forward-only cursor over the rows of one select. It keeps the statement open, and with it
// a read lock on the file, until it is closed or destroyed: read what you need and let it go.
class Consulta {
 public:
  Consulta();
  Consulta(Consulta&& otra) noexcept;
  Consulta& operator=(Consulta&& otra) noexcept;
  ~Consulta();

  bool Valida() const;  // the statement compiled and no step failed
  bool Fin() const;     // no current row (an empty result is at its end at once)
  bool Siguiente();     // to the next row; false at the end or on an error
  void Cerrar();

  int NumCampos() const;
  int Indice(const QString& nombre) const;  // -1 when no field has that name
  QString Nombre(int i) const;
  int Tipo(int i) const;            // a TipoCampo code
  int TamanoDefinido(int i) const;  // n of VARCHAR(n), 0 otherwise
  // The value of the current row: a null QVariant for NULL, qlonglong, double, QString,
  // QByteArray, or QDate/QDateTime for DATETIME columns.
  QVariant Valor(int i) const;
  QVariant Valor(const QString& nombre) const;
  bd::Campo Campo(int i) const;
  bd::Campo Campo(const QString& nombre) const;

 private:
  friend class Conexion;
  struct Datos;
  std::unique_ptr<Datos> d;

 public:
  // Lean reads of the current row, for listings of many rows: the value as the engine holds
  // it, without a QVariant, and a DATETIME read as its stored text.
  enum class Clase { Nulo, Entero, Doble, Texto, Binario };
  // How field i is stored in the current row; Nulo also without a current row.
  Clase ClaseValor(int i) const;
  qint64 Entero(int i) const;  // 0 for NULL; a text is read as the engine converts it
  double Doble(int i) const;
  // The bytes of a text (UTF-8) or a binary field, *largo of them; valid until the cursor
  // moves or closes. nullptr with *largo 0 for NULL.
  const char* Bytes(int i, int* largo) const;
};

// The value of a DATETIME column's stored text, as cursors give it: a QDate for "yyyy-MM-dd", a
// QDateTime for "yyyy-MM-dd HH:mm:ss...", the text itself when it is neither.
QVariant ValorFecha(const QString& texto);

// The statements that open a file of the archive in the engine's own shell, for the README
// and for anyone who must look into a file by hand: <key> stands for the 64 hex digits of the
// archive's key followed by the 32 of the file's salt.
QString InstruccionesShell();

}  // namespace bd
