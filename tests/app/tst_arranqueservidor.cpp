// Start-up on an archive on a database server, as the settings name it: an empty database gets
// the archive when the user agrees, the password is asked for when the server wants one (asked
// again, the box says the last one was refused) and is never stored, a URI that carries one is
// refused, a connection with less than verify-full is warned about at every start, and a
// database of another program or a server that is not there ends the start with a message in the
// user's language.

#include <QInputDialog>
#include <QSettings>
#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "app/Utilidades.h"
#include "base/Registro.h"
#include "platform/db/Conexion.h"
#include "support/Entorno.h"
#include "support/ServidorPrueba.h"

namespace {

void CerrarPrincipal() {
  if (Principal* p = Principal::Instancia()) {
    p->close();
    delete p;
  }
}

// Types the password into the box; `pregunta` (when given) gets what the box said.
RespuestasModales::Accion Clave(const QString& clave, QString* pregunta = nullptr) {
  return [clave, pregunta](QWidget* w) {
    auto* d = qobject_cast<QInputDialog*>(w);
    QVERIFY(d);
    QCOMPARE(d->textEchoMode(), QLineEdit::Password);
    if (pregunta) *pregunta = d->labelText();
    d->setTextValue(clave);
    d->accept();
  };
}

}  // namespace

class TstArranqueServidor : public QObject {
  Q_OBJECT
  std::unique_ptr<ServidorPrueba> m_servidor;
  int m_numero = 0;

  QString BaseNueva() {
    const QString base = QStringLiteral("arranque%1").arg(++m_numero);
    if (!m_servidor->CrearBaseDatos(base)) qWarning() << m_servidor->Error();
    return base;
  }
  void Preparar(const QString& servidor) {
    GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("1"));
    QVERIFY(GrabarServidorReg(servidor));
    // A scanner chosen: the options do not come up at the end of the start.
    GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("0"));
  }

 private slots:
  void initTestCase() {
    m_servidor = std::make_unique<ServidorPrueba>();
    if (m_servidor->FaltanProgramas()) QSKIP("PostgreSQL is not installed");
    QVERIFY2(m_servidor->Valido(), qPrintable(m_servidor->Error()));
  }
  void cleanup() {
    CerrarPrincipal();
    Conexion.Cerrar();
    bd::PonerServidor(QString());
    bd::PonerClaveServidor(QString());
    qunsetenv("PGPASSWORD");
  }

  // An empty database: the archive is made there, its series started without a folder, and the
  // password given once is in no setting afterwards.
  void baseVaciaConClave() {
    EntornoPrueba entorno;
    const QString base = BaseNueva();
    Preparar(m_servidor->UriTcp(base, QStringLiteral("verify-full")));
    RespuestasModales respuestas;
    QString primera, segunda;
    respuestas.Dialogo(Clave(QStringLiteral("no-es-esta"), &primera));
    respuestas.Dialogo(Clave(m_servidor->Clave(), &segunda));
    respuestas.Boton(QMessageBox::Yes);  // create the archive in the empty database
    respuestas.Boton(QMessageBox::Ok);   // the series is initialised
    QVERIFY(Main());
    QCOMPARE(respuestas.Pendientes(), 0);
    // The second box tells why it asks again; the first had nothing to tell.
    QVERIFY2(!primera.contains(QStringLiteral("rechazado")), qPrintable(primera));
    QVERIFY2(segunda.startsWith(QStringLiteral("El servidor ha rechazado la contraseña: no es la "
                                               "correcta.\nContraseña de ")),
             qPrintable(segunda));
    QVERIFY(respuestas.Vistas().at(2).Texto.contains(QStringLiteral("está vacía")));
    QVERIFY(Principal::Instancia());
    QString tablas;
    QVERIFY(m_servidor->Ejecutar(base, QStringLiteral("select string_agg(tablename, ',' order by "
                                                      "tablename) from pg_tables where "
                                                      "schemaname = 'public'"),
                                 &tablas));
    // The new archive has a key of its own, and records it.
    QCOMPARE(tablas, QStringLiteral("categorias,clavesarchivo,contadores,documentos,huellasimagenes,"
                                    "imagen0,pargenerales,textosdocumentos,textospendientes"));
    QVERIFY(TextoArchivoEnUso().contains(QStringLiteral("Conexión cifrada (TLS): sí")));
    QFile ajustes(entorno.Carpeta() + QStringLiteral("/config/brantovelix/karvolenta.conf"));
    QVERIFY(ajustes.open(QIODevice::ReadOnly));
    QVERIFY(!ajustes.readAll().contains(m_servidor->Clave().toUtf8()));
  }

  // The user says no to an empty database, or cancels the password: nothing is made.
  void rechazos_data() {
    QTest::addColumn<bool>("conClave");
    QTest::newRow("no crear") << false;
    QTest::newRow("sin contrasena") << true;
  }
  void rechazos() {
    QFETCH(bool, conClave);
    EntornoPrueba entorno;
    const QString base = BaseNueva();
    Preparar(conClave ? m_servidor->UriTcp(base, QStringLiteral("verify-full"))
                      : m_servidor->Uri(base));
    RespuestasModales respuestas;
    if (conClave)
      respuestas.Dialogo([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    else
      respuestas.Boton(QMessageBox::No);
    QVERIFY(!Main());
    QCOMPARE(respuestas.Pendientes(), 0);
    QString objetos;
    QVERIFY(m_servidor->Ejecutar(base, QStringLiteral("select count(*) from pg_tables where "
                                                      "schemaname = 'public'"),
                                 &objetos));
    QCOMPARE(objetos, QStringLiteral("0"));
  }

  // A connection that asks for less than verify-full is used, and said so at each start after
  // the main window is up, and in the box of the archive in use.
  void tlsRebajadoSeAvisa() {
    EntornoPrueba entorno;
    const QString base = BaseNueva();
    qputenv("PGPASSWORD", m_servidor->Clave().toUtf8());
    Preparar(m_servidor->UriTcp(base, QStringLiteral("require")));
    for (int arranque = 0; arranque < 2; ++arranque) {
      RespuestasModales respuestas;
      if (arranque == 0) respuestas.Boton(QMessageBox::Yes);  // create the archive
      respuestas.Boton(QMessageBox::Ok);                      // the warning
      if (arranque == 0) respuestas.Boton(QMessageBox::Ok);   // the series is initialised
      QVERIFY(Main());
      QCOMPARE(respuestas.Pendientes(), 0);
      const CajaVista aviso = respuestas.Vistas().at(arranque == 0 ? 1 : 0);
      QCOMPARE(aviso.Titulo, QStringLiteral("Seguridad de la conexión"));
      QCOMPARE(aviso.Icono, QMessageBox::Warning);
      QVERIFY2(aviso.Texto.contains(QStringLiteral("usa sslmode=require")),
               qPrintable(aviso.Texto));
      QVERIFY(TextoArchivoEnUso().contains(aviso.Texto));
      QVERIFY(TextoArchivoEnUso().contains(QStringLiteral("Conexión cifrada (TLS): sí")));
      CerrarPrincipal();
      Conexion.Cerrar();
    }
  }

  // A password in the settings' URI: not used, the start ends saying where it belongs, and
  // nothing reaches the server.
  void claveEnLosAjustes() {
    EntornoPrueba entorno;
    const QString base = BaseNueva();
    GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("1"));
    QString uri = m_servidor->UriTcp(base, QStringLiteral("verify-full"));
    uri.replace(QStringLiteral("@127.0.0.1"),
                QStringLiteral(":") + m_servidor->Clave() + QStringLiteral("@127.0.0.1"));
    {
      // As a user would edit the file by hand: the program itself never writes such a value.
      QSettings ajustes(QSettings::NativeFormat, QSettings::UserScope,
                        QStringLiteral("brantovelix"), QStringLiteral("karvolenta"));
      ajustes.setValue(QStringLiteral("Servidor"), uri);
    }
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    QVERIFY(!Main());
    QCOMPARE(respuestas.Pendientes(), 0);
    const QString texto = respuestas.Vistas().at(0).Texto;
    QVERIFY2(texto.contains(QStringLiteral("~/.pgpass")) && texto.contains(QStringLiteral("PGPASSWORD")),
             qPrintable(texto));
    QVERIFY(!texto.contains(m_servidor->Clave()));
    QVERIFY(!Principal::Instancia());
    QString conexiones;
    QVERIFY(m_servidor->Ejecutar(base, QStringLiteral("select count(*) from pg_tables where "
                                                      "schemaname = 'public'"),
                                 &conexiones));
    QCOMPARE(conexiones, QStringLiteral("0"));
  }

  // Another program's database, a server that is not there: the start ends, said in Spanish,
  // and the other program's tables are left alone.
  void noSeAbre_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("texto");
    QTest::newRow("de otro programa") << "ajena" << "no es un archivo de Karvolenta";
    QTest::newRow("servidor ausente") << "ausente" << "No se puede abrir el archivo del servidor";
  }
  void noSeAbre() {
    QFETCH(QString, caso);
    QFETCH(QString, texto);
    EntornoPrueba entorno;
    const QString base = BaseNueva();
    if (caso == QLatin1String("ajena")) {
      QVERIFY(m_servidor->Ejecutar(base, QStringLiteral("create table clientes (id int)")));
      Preparar(m_servidor->Uri(base));
    } else {
      Preparar(QStringLiteral("postgresql://karvolenta@127.0.0.1:1/%1?connect_timeout=3")
                   .arg(base));
    }
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    respuestas.Boton(QMessageBox::Ok);
    QVERIFY(!Main());
    QCOMPARE(respuestas.Pendientes(), 0);
    QCOMPARE(respuestas.Vistas().at(0).Texto,
             QStringLiteral("Error al comenzar la aplicación. Apunte el siguiente error y informe "
                            "al servicio técnico"));
    QVERIFY2(respuestas.Vistas().at(1).Texto.contains(texto),
             qPrintable(respuestas.Vistas().at(1).Texto));
    QVERIFY(!Principal::Instancia());
    QString tablas;
    QVERIFY(m_servidor->Ejecutar(base, QStringLiteral("select count(*) from pg_tables where "
                                                      "schemaname = 'public'"),
                                 &tablas));
    QCOMPARE(tablas, QString::fromLatin1(caso == QLatin1String("ajena") ? "1" : "0"));
  }
};

QTEST_MAIN(TstArranqueServidor)
#include "tst_arranqueservidor.moc"
