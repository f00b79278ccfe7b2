#pragma once
// A PostgreSQL cluster of a test's own: made in a temporary folder, listening on a Unix socket
// in that folder and on 127.0.0.1 with TLS, and gone with the object. Tests never touch a
// server of the system.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The constructor does the whole start (initdb, a self-signed certificate, the server) and
// never throws: Valido() tells whether the server answers, Error() why not. When the process
// runs as root every PostgreSQL program runs as `nobody` (initdb and postgres refuse root), and
// the folder belongs to that user.
//
// The server is a child of this process, started from the thread that builds the object, and
// receives an immediate shutdown when that thread ends: a test that crashes or is killed does
// not leave it running. Build the object on a thread that lives as long as it (the test's own).
class ServidorPrueba {
 public:
  ServidorPrueba();
  ~ServidorPrueba();
  ServidorPrueba(const ServidorPrueba&) = delete;
  ServidorPrueba& operator=(const ServidorPrueba&) = delete;

  bool Valido() const { return m_valido; }
  // True when PostgreSQL is not installed here; the test skips instead of failing.
  bool FaltanProgramas() const { return m_faltanProgramas; }
  // Why the server could not start (with what initdb, openssl or postgres said), or why the
  // last CrearBaseDatos, BorrarBaseDatos, Ejecutar or Reanudar failed.
  QString Error() const { return m_error; }

  // The folder of the Unix socket; also the temporary folder that holds everything.
  QString CarpetaSocket() const;
  // The cluster's data folder (PGDATA).
  QString CarpetaDatos() const;
  int Puerto() const { return m_puerto; }
  // The superuser: trusted on the socket, by password (scram-sha-256) over TCP.
  QString Usuario() const;
  QString Clave() const { return m_clave; }
  // The server's self-signed certificate (for 127.0.0.1 and localhost), a root for
  // sslmode=verify-full.
  QString Certificado() const;
  // The full path of one of the PostgreSQL programs used (psql, pg_ctl, ...).
  QString Programa(const QString& nombre) const;

  // Over the socket, as the superuser. False with Error() when the server refuses.
  bool CrearBaseDatos(const QString& nombre);
  // Connections still open on the database are ended first.
  bool BorrarBaseDatos(const QString& nombre);
  // Runs `sql` in psql on database `base`; stops at the first error. `salida` gets the rows
  // one a line, the columns joined by '|', without the last line break.
  bool Ejecutar(const QString& base, const QString& sql, QString* salida = nullptr);

  // A libpq URI for the socket, as the superuser; `extra` is appended to its parameters
  // ("application_name=x&connect_timeout=5").
  QString Uri(const QString& base, const QString& extra = {}) const;
  // A libpq URI for 127.0.0.1 with the given sslmode, as the superuser, without password (a
  // test gives it through PGPASSWORD). It names the server's certificate as the root, so
  // verify-ca and verify-full succeed too.
  QString UriTcp(const QString& base, const QString& sslmode) const;

  // Stops the server at once (clients are cut off); for tests of a lost server.
  void Parar();
  // Starts the stopped server again on the same data, port and socket.
  bool Reanudar();

 private:
  struct Resultado {
    bool ok = false;
    QString salida;
    QString errores;
  };
  bool Arrancar();
  bool BuscarProgramas();
  bool PrepararCarpeta();
  bool Inicializar();
  bool CrearCertificado();
  bool Configurar();
  enum class Inicio { Listo, PuertoOcupado, Fallido };
  Inicio ArrancarPostgres(int puerto);
  // Runs a program to its end, as the server's user when the process is root.
  Resultado Correr(const QString& programa, const QStringList& args) const;
  // The program and arguments that run `programa` as the server's user.
  QStringList ComoServidor(const QString& programa, const QStringList& args) const;
  bool Propiedad(const QString& ruta) const;
  QStringList Conexion() const;
  QString Registro() const;

  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<QProcess> m_postgres;
  QString m_bin;
  QString m_openssl;
  QString m_setpriv;
  QString m_clave;
  QString m_error;
  int m_puerto = 0;
  bool m_comoOtro = false;  // root: the programs run as m_uid/m_gid
  unsigned m_uid = 0;
  unsigned m_gid = 0;
  bool m_valido = false;
  bool m_faltanProgramas = false;
};
