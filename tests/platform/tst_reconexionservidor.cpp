// A workstation whose server restarts while the program runs, against a cluster of the test's
// own reached over TCP with TLS as an office reaches its server: the next statement finds its
// connection dead before sending and runs on a new one; a transaction the restart cut is told as
// a lost connection, its commit included, and never taken for written; a statement cut while it
// ran is told so and never sent twice; and the program's own save of a document works at the
// first try after a restart between two saves.

#include <QDir>
#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Entorno.h"
#include "support/Ficheros.h"
#include "support/ServidorPrueba.h"
#include "volumes/VolumenesImagen.h"

namespace {

bool HayPerdida(const bd::Conexion& c) {
  for (const bd::ErrorMotor& e : c.Errores())
    if (e.Numero == bd::ErrorConexionPerdida) return true;
  return false;
}

}  // namespace

class TstReconexionServidor : public QObject {
  Q_OBJECT
  std::unique_ptr<ServidorPrueba> m_servidor;
  std::unique_ptr<EntornoPrueba> m_entorno;
  int m_numero = 0;
  QString m_base;

  void Reiniciar() {
    m_servidor->Parar();
    QVERIFY2(m_servidor->Reanudar(), qPrintable(m_servidor->Error()));
  }
  QString Sql(const QString& sql) {
    QString salida;
    if (!m_servidor->Ejecutar(m_base, sql, &salida))
      return QStringLiteral("error: ") + m_servidor->Error();
    return salida;
  }

 private slots:
  void initTestCase() {
    m_servidor = std::make_unique<ServidorPrueba>();
    if (m_servidor->FaltanProgramas()) QSKIP("PostgreSQL is not installed");
    QVERIFY2(m_servidor->Valido(), qPrintable(m_servidor->Error()));
    qputenv("PGPASSWORD", m_servidor->Clave().toUtf8());
  }
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>();
    m_base = QStringLiteral("reconexion%1").arg(++m_numero);
    QVERIFY2(m_servidor->CrearBaseDatos(m_base), qPrintable(m_servidor->Error()));
    bd::PonerServidor(m_servidor->UriTcp(m_base, QStringLiteral("verify-full")));
  }
  void cleanup() {
    Conexion.Cerrar();
    bd::SoltarConexiones();
    bd::PonerServidor(QString());
    m_entorno.reset();
  }

  // Between two statements outside a transaction: the second runs, on a new connection; over
  // TCP with TLS, and on the server's own socket.
  void reinicioEntreSentencias_data() {
    QTest::addColumn<bool>("socket");
    QTest::newRow("tcp con tls") << false;
    QTest::newRow("socket") << true;
  }
  void reinicioEntreSentencias() {
    QFETCH(bool, socket);
    if (socket) bd::PonerServidor(m_servidor->Uri(m_base));
    QVERIFY(m_servidor->Ejecutar(m_base, QStringLiteral("create table t (x integer)")));
    bd::Conexion c;
    QCOMPARE(c.Abrir(bd::RutaServidor(NombreFicheroBDD)), bd::Apertura::Abierta);
    QVERIFY2(c.Ejecutar(QStringLiteral("insert into t values (1)")), qPrintable(c.TextoErrores()));
    Reiniciar();
    QVERIFY2(c.Ejecutar(QStringLiteral("insert into t values (2)")), qPrintable(c.TextoErrores()));
    QCOMPARE(c.Escalar(QStringLiteral("select count(*) from t")).toInt(), 2);
    Reiniciar();
    // A read, and a cursor, alike.
    bd::Consulta q = c.Seleccionar(QStringLiteral("select x from t order by x"));
    QVERIFY2(q.Valida(), qPrintable(c.TextoErrores()));
    QCOMPARE(q.Valor(0).toInt(), 1);
  }

  // Inside a transaction: the server undid it; every statement of it fails as a lost
  // connection, the commit too, until it is undone; then the connection works again.
  void reinicioEnTransaccion() {
    QVERIFY(m_servidor->Ejecutar(m_base, QStringLiteral("create table t (x integer)")));
    bd::Conexion c;
    QCOMPARE(c.Abrir(bd::RutaServidor(NombreFicheroBDD)), bd::Apertura::Abierta);
    QVERIFY(c.Bloquear());
    QVERIFY(c.Ejecutar(QStringLiteral("insert into t values (1)")));
    Reiniciar();
    QVERIFY(!c.Ejecutar(QStringLiteral("insert into t values (2)")));
    QVERIFY2(HayPerdida(c), qPrintable(c.TextoErrores()));
    QVERIFY(c.EnTransaccion());
    QVERIFY(!c.Confirmar());
    QVERIFY2(HayPerdida(c), qPrintable(c.TextoErrores()));
    QVERIFY(!c.EnTransaccion());
    QCOMPARE(Sql(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
    QVERIFY2(c.Ejecutar(QStringLiteral("insert into t values (3)")), qPrintable(c.TextoErrores()));
    QCOMPARE(Sql(QStringLiteral("select string_agg(x::text, ',') from t")), QStringLiteral("3"));
  }

  // A statement cut off while the server ran it may have done its work: it is told as a lost
  // connection and never sent again.
  void perdidaDuranteLaSentencia() {
    QVERIFY(m_servidor->Ejecutar(
        m_base, QStringLiteral("create table t (x integer); create sequence llamadas; create "
                               "function cortar() returns int "
                               "language plpgsql as $$ begin perform nextval('llamadas'); "
                               "perform pg_terminate_backend(pg_backend_pid()); "
                               "perform pg_sleep(5); return 1; end $$")));
    bd::Conexion c;
    QCOMPARE(c.Abrir(bd::RutaServidor(NombreFicheroBDD)), bd::Apertura::Abierta);
    QVERIFY(!c.Ejecutar(QStringLiteral("select cortar()")));
    QVERIFY2(HayPerdida(c), qPrintable(c.TextoErrores()));
    QCOMPARE(Sql(QStringLiteral("select last_value from llamadas")), QStringLiteral("1"));
    // The user reads what happened in the user's words.
    QVERIFY2(TextoErrorMotor(c.Errores().first())
                 .startsWith(QStringLiteral("conexión con el servidor perdida")),
             qPrintable(TextoErrorMotor(c.Errores().first())));
    // The next statement makes the connection again.
    QCOMPARE(c.Escalar(QStringLiteral("select last_value from llamadas")).toInt(), 1);
  }

  // The program's own save of a document, its image into the current volume, with a restart of
  // the server between two saves: the second works at once.
  void guardarTrasReinicio() {
    GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("1"));
    const QString ruta = bd::RutaServidor(NombreFicheroBDD);
    QVERIFY2(CrearBDD(ruta), qPrintable(ErrorEjecucionActual().Descripcion));
    QCOMPARE(Conexion.Abrir(ruta), bd::Apertura::Abierta);
    QVERIFY(CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)));
    QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into categorias(idcategoria, nombre) values (1, 'a')")));
    const QString temporal = m_entorno->Carpeta() + QStringLiteral("/entrada");
    QVERIFY(QDir().mkpath(temporal));
    const auto guardar = [&](qint64 codigo) {
      const QString fichero = QDir(temporal).filePath(QStringLiteral("imagen%1.jpg").arg(codigo));
      if (!Escribir(fichero, Bytes(30000, quint32(codigo)))) return QStringLiteral("fichero");
      LimpiarErrorEjecucion();
      QString nombre;
      bool aviso = false;
      const bool ok =
          Conexion.Bloquear() &&
          Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                           "idcategoria, basedocumento) values (?, 'doc', 1, '')"),
                            {codigo}) &&
          GrabarImagen(QString::number(codigo), nombre, true, fichero, &aviso) &&
          Conexion.Ejecutar(
              QStringLiteral("update documentos set basedocumento=? where iddocumento=?"),
              {nombre, codigo}) &&
          Conexion.Confirmar();
      if (ok) return QString();
      const QString texto = ErrorEjecucionActual().Descripcion + u' ' + TextoErrores();
      Conexion.Deshacer();
      return texto.trimmed().isEmpty() ? QStringLiteral("?") : texto;
    };
    QCOMPARE(guardar(1), QString());
    Reiniciar();
    QCOMPARE(guardar(2), QString());
    Reiniciar();
    QCOMPARE(guardar(3), QString());
    for (int codigo : {1, 2, 3}) {
      QByteArray datos;
      QCOMPARE(LeerImagen(QString::number(codigo), RutaVolumenes() + NombreVolumen(0), datos),
               LecturaImagen::Leida);
      QCOMPARE(datos, Bytes(30000, quint32(codigo)));
    }
  }

  // A server that stays down: the save fails as a lost connection, not as a missing volume.
  void servidorCaido() {
    const QString ruta = bd::RutaServidor(NombreFicheroBDD);
    QVERIFY(CrearBDD(ruta));
    QCOMPARE(Conexion.Abrir(ruta), bd::Apertura::Abierta);
    QVERIFY(CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)));
    QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
    QCOMPARE(VolumenActual(true), NombreVolumen(0));
    m_servidor->Parar();
    LimpiarErrorEjecucion();
    QCOMPARE(VolumenActual(true), QString());
    const QString texto = ErrorEjecucionActual().Descripcion + u' ' + TextoErrores();
    QVERIFY2(texto.contains(QStringLiteral("conexión con el servidor perdida")), qPrintable(texto));
    QVERIFY2(!texto.contains(QStringLiteral("No se encuentra el fichero")), qPrintable(texto));
    QVERIFY2(m_servidor->Reanudar(), qPrintable(m_servidor->Error()));
    QCOMPARE(VolumenActual(true), NombreVolumen(0));
  }
};

QTEST_MAIN(TstReconexionServidor)
#include "tst_reconexionservidor.moc"
