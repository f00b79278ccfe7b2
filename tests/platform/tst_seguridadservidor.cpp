// How the program reaches its database server, against the real client library and a cluster of
// the test's own: a URI that names no sslmode is used with verify-full (TLS, and the server's
// certificate checked against the authority and the host), one that asks for less is honoured
// and warned about, the Unix socket is no network and the client library uses no TLS there
// whatever the mode; a URI that carries a password is refused, and written nowhere.

#include <QRegularExpression>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "app/Utilidades.h"
#include "base/Errores.h"
#include "base/Registro.h"
#include "platform/db/Conexion.h"
#include "platform/db/MotorServidor.h"
#include "platform/db/UriServidor.h"
#include "support/Entorno.h"
#include "support/ServidorPrueba.h"

class TstSeguridadServidor : public QObject {
  Q_OBJECT
  std::unique_ptr<ServidorPrueba> m_servidor;
  const QString m_base = QStringLiteral("seguridad");

  // The cluster over TCP, with the test's authority as the root and no sslmode of its own.
  QString UriTcpSinModo(const QString& raiz = {}) const {
    QString uri = m_servidor->UriTcp(m_base, QStringLiteral("verify-full"));
    uri.remove(QStringLiteral("sslmode=verify-full&"));
    if (!raiz.isEmpty()) uri.replace(QRegularExpression(QStringLiteral("sslrootcert=[^&]*")),
                                      QStringLiteral("sslrootcert=") + raiz);
    return uri;
  }

 private slots:
  void initTestCase() {
    m_servidor = std::make_unique<ServidorPrueba>();
    if (m_servidor->FaltanProgramas()) QSKIP("PostgreSQL is not installed");
    QVERIFY2(m_servidor->Valido(), qPrintable(m_servidor->Error()));
    QVERIFY(m_servidor->CrearBaseDatos(m_base));
    QVERIFY(m_servidor->Ejecutar(m_base, QStringLiteral("create table documentos (id int)")));
  }
  void cleanup() {
    bd::PonerServidor(QString());
    bd::PonerClaveServidor(QString());
    qunsetenv("PGPASSWORD");
  }

  void uriConClave_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("conClave");
    QTest::newRow("uri con clave") << "postgresql://ana:secreta@servidor/archivo" << true;
    QTest::newRow("clave como parametro")
        << "postgresql://ana@servidor/archivo?sslmode=verify-full&password=secreta" << true;
    QTest::newRow("clave=valor") << "host=servidor dbname=archivo password=secreta" << true;
    QTest::newRow("uri que no se lee, con clave")
        << "postgresql://ana:secreta@servidor/archivo?opcion_desconocida=1" << true;
    QTest::newRow("clave=valor que no se lee, con clave") << "host=servidor password =x y" << true;
    QTest::newRow("sin clave") << "postgresql://ana@servidor/archivo?sslmode=verify-full" << false;
    QTest::newRow("dos puntos sin clave") << "postgres://ana:@servidor/archivo" << false;
    QTest::newRow("clave=valor sin clave") << "host=servidor dbname=archivo user=ana" << false;
    QTest::newRow("socket") << "postgresql:///archivo?host=/run/postgresql" << false;
    QTest::newRow("vacio") << "" << false;
  }
  void uriConClave() {
    QFETCH(QString, uri);
    QFETCH(bool, conClave);
    QCOMPARE(bd::UriLlevaClave(uri), conClave);
  }

  void tlsRebajado_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("modo");
    QTest::newRow("sin modo: verify-full") << "postgresql://ana@servidor/archivo" << "";
    QTest::newRow("verify-ca") << "postgresql://ana@servidor/archivo?sslmode=verify-ca" << "";
    for (const char* modo : {"disable", "allow", "prefer", "require"})
      QTest::newRow(modo) << QStringLiteral("postgresql://ana@servidor/archivo?sslmode=%1")
                                 .arg(QLatin1String(modo))
                          << QString::fromLatin1(modo);
    QTest::newRow("clave=valor") << "host=servidor dbname=archivo sslmode=prefer" << "prefer";
    QTest::newRow("direccion sin nombre")
        << "hostaddr=192.168.1.5 dbname=archivo sslmode=disable" << "disable";
    QTest::newRow("socket") << "postgresql:///archivo?host=/run/postgresql&sslmode=disable" << "";
    QTest::newRow("socket y red") << "host=/run/postgresql,servidor sslmode=disable" << "disable";
  }
  void tlsRebajado() {
    QFETCH(QString, uri);
    QFETCH(QString, modo);
    QCOMPARE(bd::TlsRebajado(uri), modo);
    EntornoPrueba entorno;
    const QString aviso = AvisoTlsServidor(uri);
    QCOMPARE(aviso.isEmpty(), modo.isEmpty());
    if (!modo.isEmpty()) {
      QVERIFY2(aviso.contains(QStringLiteral("usa sslmode=") + modo), qPrintable(aviso));
      QVERIFY(aviso.contains(QStringLiteral("~/.postgresql/root.crt")));
    }
  }

  // The connection as the client library made it, read back from it.
  void porDefectoVerifyFull_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<bool>("abre");
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("tls");
    QTest::newRow("tcp sin modo") << "tcp" << true << "verify-full" << true;
    // verify-full, not require: without the authority's certificate there is no connection.
    QTest::newRow("tcp sin modo, sin la autoridad") << "sin raiz" << false << "" << false;
    QTest::newRow("tcp que pide require") << "require" << true << "require" << true;
    QTest::newRow("clave=valor sin modo") << "clave=valor" << true << "verify-full" << true;
    QTest::newRow("socket") << "socket" << true << "verify-full" << false;
  }
  void porDefectoVerifyFull() {
    QFETCH(QString, caso);
    QFETCH(bool, abre);
    QFETCH(QString, modo);
    QFETCH(bool, tls);
    qputenv("PGPASSWORD", m_servidor->Clave().toUtf8());
    QString uri = UriTcpSinModo();
    if (caso == QLatin1String("sin raiz")) {
      uri = UriTcpSinModo(QStringLiteral("/nonexistent/root.crt"));
    } else if (caso == QLatin1String("require")) {
      uri = m_servidor->UriTcp(m_base, QStringLiteral("require"));
    } else if (caso == QLatin1String("socket")) {
      uri = m_servidor->Uri(m_base);
    } else if (caso == QLatin1String("clave=valor")) {
      uri = QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 sslrootcert='%4'")
                .arg(m_servidor->Puerto())
                .arg(m_base, m_servidor->Usuario(), m_servidor->Certificado());
    }
    bd::PonerServidor(uri);
    bd::servidor::Enlace enlace;
    QList<bd::ErrorMotor> errores;
    const bd::Apertura a = enlace.Abrir(bd::RutaServidor(QStringLiteral("BDDKarvolenta.mdb")),
                                        false, errores);
    QCOMPARE(a == bd::Apertura::Abierta, abre);
    if (!abre) {
      QVERIFY(!errores.isEmpty());
      QVERIFY2(errores.first().Descripcion.contains(QStringLiteral("root certificate")),
               qPrintable(errores.first().Descripcion));
      return;
    }
    QCOMPARE(enlace.Opcion("sslmode"), modo);
    QCOMPARE(enlace.Cifrado(), tls);
    QVERIFY(enlace.Opcion("password").isEmpty());
  }

  // Whatever path hands the engine a URI with a password, it is not used.
  void elMotorNoUsaUnaUriConClave() {
    QString uri = m_servidor->UriTcp(m_base, QStringLiteral("verify-full"));
    uri.replace(QStringLiteral("@127.0.0.1"),
                QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(m_servidor->Clave())) +
                    QStringLiteral("@127.0.0.1"));
    QVERIFY(bd::UriLlevaClave(uri));
    bd::PonerServidor(uri);
    bd::Conexion c;
    QCOMPARE(c.Abrir(bd::RutaServidor(QStringLiteral("BDDKarvolenta.mdb"))),
             bd::Apertura::Fallida);
    QVERIFY(!c.TextoErrores().contains(m_servidor->Clave()));
    QVERIFY(!bd::DescribirServidor(uri).contains(m_servidor->Clave()));
  }

  // The settings never get one: refused, said in the user's words, the file unchanged.
  void losAjustesNoGuardanUnaClave() {
    EntornoPrueba entorno;
    QVERIFY(GrabarServidorReg(QStringLiteral("postgresql://ana@servidor/archivo")));
    QVERIFY(!GrabarServidorReg(QStringLiteral("postgresql://ana:secreta@servidor/archivo")));
    QVERIFY2(ErrorEjecucionActual().Descripcion.contains(QStringLiteral("~/.pgpass")),
             qPrintable(ErrorEjecucionActual().Descripcion));
    QVERIFY(ErrorEjecucionActual().Descripcion.contains(QStringLiteral("PGPASSWORD")));
    QVERIFY(!ErrorEjecucionActual().Descripcion.contains(QStringLiteral("secreta")));
    QCOMPARE(LeerClaveReg(QStringLiteral("Servidor")),
             QStringLiteral("postgresql://ana@servidor/archivo"));
    QFile ajustes(entorno.Carpeta() + QStringLiteral("/config/brantovelix/karvolenta.conf"));
    QVERIFY(ajustes.open(QIODevice::ReadOnly));
    QVERIFY(!ajustes.readAll().contains("secreta"));
  }
};

QTEST_MAIN(TstSeguridadServidor)
#include "tst_seguridadservidor.moc"
