// The move screen as a user meets it: the archive in use moved to a server and taken from the
// next start, a stop that leaves the server's database empty, a destination not given, and one
// that carries a password.

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/MTrasladar.h"
#include "app/ModuloMain.h"
#include "base/Carpetas.h"
#include "base/Registro.h"
#include "platform/db/Conexion.h"
#include "support/Entorno.h"
#include "support/ServidorPrueba.h"
#include "volumes/InicioVolumenes.h"
#include "volumes/VolumenesImagen.h"

// Drives the move screen through its own buttons and checks the result in three places: the
// message boxes, the "Servidor" setting and the tables on a real PostgreSQL server. One server
// serves the whole run, while init() builds a fresh archive with one document and one stored image
// before each test, and each test moves towards a database of its own. Message boxes block the
// click that raises them, so their answers are queued in RespuestasModales beforehand and the
// texts are read afterwards.
class TstMTrasladar : public QObject {
  Q_OBJECT
  std::unique_ptr<ServidorPrueba> m_servidor;
  std::unique_ptr<EntornoPrueba> m_entorno;
  int m_numero = 0;

  // The counter gives "pantalla1", "pantalla2" and so on, so tables left by one test cannot upset
  // another's count. A failed creation is only logged; the name is returned either way.
  QString BaseNueva() {
    const QString base = QStringLiteral("pantalla%1").arg(++m_numero);
    if (!m_servidor->CrearBaseDatos(base)) qWarning() << m_servidor->Error();
    return base;
  }
  // The count comes back as text, so callers compare it with "0". Ejecutar's result is not looked
  // at: if nothing is written to salida it stays empty, which differs from "0" and fails the
  // comparison.
  QString Tablas(const QString& base) {
    QString salida;
    m_servidor->Ejecutar(base, QStringLiteral("select count(*) from pg_tables where schemaname = "
                                              "'public'"),
                         &salida);
    return salida;
  }

 private slots:
  void initTestCase() {
    m_servidor = std::make_unique<ServidorPrueba>();
    // Skipping here skips every test of the class. It has to come before the Valido() check, so
    // that a machine without PostgreSQL reports a skip and not a failure.
    if (m_servidor->FaltanProgramas()) QSKIP("PostgreSQL is not installed");
    QVERIFY2(m_servidor->Valido(), qPrintable(m_servidor->Error()));
  }

  void init() {
    m_entorno = std::make_unique<EntornoPrueba>();
    QVERIFY(m_entorno->CrearBaseDatos());
    const QString imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
    QVERIFY(QDir().mkpath(imagenes));
    // Must be set before CarpetaImagenes() is called below, which takes the folder of the volumes
    // from this setting.
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(imagenes)));
    QCOMPARE(EmpezarSerie(CarpetaImagenes()), ResultadoSerie::Hecha);
    QFile imagen(m_entorno->Carpeta() + QStringLiteral("/una.jpg"));
    QVERIFY(imagen.open(QIODevice::WriteOnly));
    imagen.write(QByteArray(70000, 'k'));
    // Closing flushes what QFile still buffers; GrabarImagen is given the file's name, not this
    // object.
    imagen.close();
    QString volumen;
    // volumen goes in empty and is then bound to the document's row, tying document 1 to the
    // volume of its image. This pair is what the move later reports as 1 document and 1 volume.
    QVERIFY(GrabarImagen(QStringLiteral("1"), volumen, true, imagen.fileName()));
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                             "basedocumento) values (1, 'UNA', ?)"),
                              {volumen}));
  }
  // Without this reset, init() would construct the next environment while the old one still
  // existed, since the assignment builds the new object before destroying the old.
  void cleanup() { m_entorno.reset(); }

  void trasladaYSeUsaDesdeElProximoArranque() {
    const QString base = BaseNueva();
    const QString uri = m_servidor->Uri(base);
    MTrasladar pantalla;
    pantalla.show();
    pantalla.PonerDestino(true, uri);
    RespuestasModales respuestas;
    // Yes answers the first box, which reports the finished move; Ok answers the second, which
    // says when the new archive will be used. The order of the queue is the order of the boxes.
    respuestas.Boton(QMessageBox::Yes);
    respuestas.Boton(QMessageBox::Ok);
    QTest::mouseClick(pantalla.findChild<QPushButton*>(QStringLiteral("BTrasladar")),
                      Qt::LeftButton);
    QCOMPARE(respuestas.Pendientes(), 0);
    QVERIFY2(respuestas.Vistas().at(0).Texto.startsWith(
                 QStringLiteral("Archivo trasladado y verificado: 1 documentos, 1 volúmenes")),
             qPrintable(respuestas.Vistas().at(0).Texto));
    QCOMPARE(respuestas.Vistas().at(1).Texto,
             QStringLiteral("El programa usará el archivo nuevo cuando se vuelva a abrir."));
    QCOMPARE(LeerClaveReg(QStringLiteral("Servidor")), uri);
    // Every table of the archive's main database (its record of its key among them, and any
    // another part of the program adds), and its first volume; the file engine's text index is
    // the file's own.
    QStringList propias{QStringLiteral("imagen0")};
    bd::Consulta c = Conexion.Seleccionar(QStringLiteral(
        "select lower(name) from sqlite_master where type = 'table' and name not like 'sqlite%' "
        "and lower(name) not like 'textosbusqueda%'"));
    for (; c.Valida() && !c.Fin(); c.Siguiente()) propias.append(c.Valor(0).toString());
    QVERIFY(c.Valida());
    c.Cerrar();
    // The server's list is ordered by name, so this one must be too before the two joined strings
    // can match: "imagen0" was put in first but belongs after "documentos".
    propias.sort();
    // If the query above missed the key table and the move missed it too, the two lists would
    // still agree; this line rules that out.
    QVERIFY(propias.contains(QStringLiteral("clavesarchivo")));
    QString enServidor;
    QVERIFY(m_servidor->Ejecutar(base, QStringLiteral("select string_agg(tablename, ',' order by "
                                                      "tablename) from pg_tables where "
                                                      "schemaname = 'public'"),
                                 &enServidor));
    QCOMPARE(enServidor, propias.join(u','));
    // Until then the program stays on its files.
    QVERIFY(!bd::HayServidor());
    QVERIFY(!pantalla.Trabajando());
  }

  // A server's address with a password: refused with where the password belongs, nothing moved,
  // nothing kept; the same address without it is what the user types next.
  void direccionConClave() {
    const QString base = BaseNueva();
    QString uri = m_servidor->UriTcp(base, QStringLiteral("verify-full"));
    uri.replace(QStringLiteral("@127.0.0.1"), QStringLiteral(":secreta@127.0.0.1"));
    MTrasladar pantalla;
    pantalla.show();
    pantalla.PonerDestino(true, uri);
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    QTest::mouseClick(pantalla.findChild<QPushButton*>(QStringLiteral("BTrasladar")),
                      Qt::LeftButton);
    QCOMPARE(respuestas.Pendientes(), 0);
    const CajaVista caja = respuestas.Vistas().at(0);
    QCOMPARE(caja.Icono, QMessageBox::Critical);
    QVERIFY2(caja.Texto.contains(QStringLiteral("~/.pgpass")), qPrintable(caja.Texto));
    // The refusal must not repeat the password on the screen.
    QVERIFY(!caja.Texto.contains(QStringLiteral("secreta")));
    QCOMPARE(Tablas(base), QStringLiteral("0"));
    // "-1" is what a setting never written reads as, so the refused address was not stored.
    QCOMPARE(LeerClaveReg(QStringLiteral("Servidor")), QStringLiteral("-1"));
    QCOMPARE(pantalla.findChild<QLineEdit*>(QStringLiteral("TServidor"))->placeholderText(),
             QStringLiteral("postgresql://usuario@servidor/basededatos"));
  }

  void paradaYDestinoVacio() {
    const QString base = BaseNueva();
    MTrasladar pantalla;
    pantalla.show();
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    // Nothing typed: said, and nothing is done.
    pantalla.PonerDestino(true, QString());
    QTest::mouseClick(pantalla.findChild<QPushButton*>(QStringLiteral("BTrasladar")),
                      Qt::LeftButton);
    // value(0) gives an empty entry when no box was seen, so the comparison fails cleanly where
    // at(0) would abort.
    QCOMPARE(respuestas.Vistas().value(0).Texto, QStringLiteral("Tiene que entrar el destino"));

    // "Parar" while it works: the server's database is empty again, the settings unchanged.
    pantalla.PonerDestino(true, m_servidor->Uri(base));
    auto* salir = pantalla.findChild<QPushButton*>(QStringLiteral("BSalir"));
    QString textoDuranteElTrabajo;
    // Set before the click, which does not return until the move is over. The timer fires when the
    // working screen lets events through, and the caption is read before pressing the button
    // because the stop changes it back.
    QTimer::singleShot(0, &pantalla, [&] {
      textoDuranteElTrabajo = salir->text();
      QTest::mouseClick(salir, Qt::LeftButton);
    });
    respuestas.Boton(QMessageBox::Ok);
    QTest::mouseClick(pantalla.findChild<QPushButton*>(QStringLiteral("BTrasladar")),
                      Qt::LeftButton);
    QCOMPARE(textoDuranteElTrabajo, QStringLiteral("Parar"));
    QCOMPARE(respuestas.Pendientes(), 0);
    // Index 1, because Vistas() still holds the box about the missing destination at 0.
    QCOMPARE(respuestas.Vistas().value(1).Texto,
             QStringLiteral("Se ha detenido el traslado; el destino ha quedado como estaba."));
    QCOMPARE(Tablas(base), QStringLiteral("0"));
    QCOMPARE(LeerClaveReg(QStringLiteral("Servidor")), QStringLiteral("-1"));
    // One button has two roles: it stops a running move and otherwise leaves the screen. Having
    // stopped, it must offer to leave again, with the screen still open.
    QCOMPARE(salir->text(), QStringLiteral("Salir"));
    QVERIFY(pantalla.isVisible());
  }
};

QTEST_MAIN(TstMTrasladar)
#include "tst_mtrasladar.moc"
