// Several workstations on an archive on a database server, each a process of its own: the
// server locks the rows a save writes, so saves of different documents run side by side, the
// same document gives the lock conflict, counters never hand out a number twice and a raced
// roll-over makes one new volume.

#include <QProcess>
#include <QSet>
#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "base/Carpetas.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "maintenance/GrabacionRegistro.h"
#include "platform/db/Conexion.h"
#include "support/Entorno.h"
#include "support/ServidorPrueba.h"
#include "volumes/InicioVolumenes.h"

class TstPuestosServidor : public QObject {
  Q_OBJECT
  std::unique_ptr<ServidorPrueba> m_servidor;
  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_uri;
  QString m_imagen;
  int m_numero = 0;
  std::vector<std::unique_ptr<QProcess>> m_procesos;

  QProcess* Puesto(const QStringList& orden) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_puesto"),
             QStringList{m_uri} + orden);
    m_procesos.push_back(std::move(p));
    return m_procesos.back().get();
  }
  static QByteArray Linea(QProcess* p, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!p->canReadLine() && t.elapsed() < ms) p->waitForReadyRead(100);
    return p->readLine().trimmed();
  }
  static bool Listo(QProcess* p) { return Linea(p) == "listo"; }
  static void Adelante(QProcess* p) { p->write("go\n"); }
  QString Consultar(const QString& sql) {
    QString salida;
    m_servidor->Ejecutar(QStringLiteral("puestos%1").arg(m_numero), sql, &salida);
    return salida;
  }

 private slots:
  void initTestCase() {
    m_servidor = std::make_unique<ServidorPrueba>();
    if (m_servidor->FaltanProgramas()) QSKIP("PostgreSQL is not installed");
    QVERIFY2(m_servidor->Valido(), qPrintable(m_servidor->Error()));
  }

  void init() {
    m_entorno = std::make_unique<EntornoPrueba>();
    const QString base = QStringLiteral("puestos%1").arg(++m_numero);
    QVERIFY2(m_servidor->CrearBaseDatos(base), qPrintable(m_servidor->Error()));
    m_uri = m_servidor->Uri(base);
    bd::PonerServidor(m_uri);
    QVERIFY(CrearBDD(bd::RutaServidor(NombreFicheroBDD)));
    QCOMPARE(Conexion.Abrir(bd::RutaServidor(NombreFicheroBDD)), bd::Apertura::Abierta);
    QCOMPARE(EmpezarSerie(CarpetaImagenes()), ResultadoSerie::Hecha);
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into categorias(idcategoria, nombre) "
                                             "values (1, 'FACTURAS')")));
    m_imagen = m_entorno->Carpeta() + QStringLiteral("/imagen.jpg");
    QFile f(m_imagen);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray bytes(200000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 + 7);
    f.write(bytes);
  }

  void cleanup() {
    for (auto& p : m_procesos) {
      p->kill();
      p->waitForFinished(5000);
    }
    m_procesos.clear();
    Conexion.Cerrar();
    bd::PonerServidor(QString());
    m_entorno.reset();
  }

  // Two saves of the same document: the one that comes second meets the record's lock and
  // writes nothing; of two different documents, neither waits for the other.
  void mismoDocumentoYDocumentosDistintos_data() {
    QTest::addColumn<bool>("existe");
    QTest::addColumn<QString>("segundo");
    QTest::addColumn<int>("esperado");
    QTest::newRow("alta del mismo") << false << "5" << int(EstadoGrabacion::RegistroOcupado);
    QTest::newRow("cambio del mismo") << true << "5" << int(EstadoGrabacion::RegistroOcupado);
    QTest::newRow("otro documento") << true << "6" << int(EstadoGrabacion::Grabado);
  }
  void mismoDocumentoYDocumentosDistintos() {
    QFETCH(bool, existe);
    QFETCH(QString, segundo);
    QFETCH(int, esperado);
    if (existe) {
      for (const char* codigo : {"5", "6"}) {
        QProcess* p = Puesto({QStringLiteral("guardar"), QString::fromLatin1(codigo), m_imagen,
                              QStringLiteral("0")});
        QVERIFY(Listo(p));
        Adelante(p);
        QCOMPARE(Linea(p), QByteArray("reteniendo"));
        QCOMPARE(Linea(p), "estado " + QByteArray::number(int(EstadoGrabacion::Grabado)));
      }
    }
    QProcess* a =
        Puesto({QStringLiteral("guardar"), QStringLiteral("5"), m_imagen, QStringLiteral("3000")});
    QProcess* b = Puesto({QStringLiteral("guardar"), segundo, m_imagen, QStringLiteral("0")});
    QVERIFY(Listo(a));
    QVERIFY(Listo(b));
    Adelante(a);
    QCOMPARE(Linea(a), QByteArray("reteniendo"));
    Adelante(b);
    // b has its answer while a still holds its record; it reaches the image only when it has
    // the record.
    QByteArray resultado = Linea(b, 20000);
    if (resultado == "reteniendo") resultado = Linea(b, 20000);
    QCOMPARE(resultado, "estado " + QByteArray::number(esperado));
    QVERIFY2(!a->canReadLine(), "the second save waited for the first one's commit");
    QCOMPARE(Linea(a, 20000), "estado " + QByteArray::number(int(EstadoGrabacion::Grabado)));
    QVERIFY(a->waitForFinished(10000));
    QVERIFY(b->waitForFinished(10000));
    // Nothing half saved: every document has its image, and one image each.
    QCOMPARE(Consultar(QStringLiteral(
                 "select count(*) from documentos d left join imagen0 i on i.iddocumento = "
                 "d.iddocumento and i.idimagen = 1 where i.iddocumento is null")),
             QStringLiteral("0"));
    QCOMPARE(Consultar(QStringLiteral("select string_agg(iddocumento::text, ',' order by iddocumento) "
                                      "from documentos")),
             QString::fromLatin1(existe || segundo == QLatin1String("6") ? "5,6" : "5"));
    // The image of 5 is the one its saved record went with: the second save wrote none.
    QCOMPARE(Consultar(QStringLiteral("select count(*) from imagen0")),
             QString::fromLatin1(existe || segundo == QLatin1String("6") ? "2" : "1"));
  }

  void contadoresNuncaRepiten() {
    QProcess* a = Puesto({QStringLiteral("contador"), QStringLiteral("documentos"),
                          QStringLiteral("150")});
    QProcess* b = Puesto({QStringLiteral("contador"), QStringLiteral("documentos"),
                          QStringLiteral("150")});
    QVERIFY(Listo(a));
    QVERIFY(Listo(b));
    Adelante(a);
    Adelante(b);
    QVERIFY(a->waitForFinished(60000));
    QVERIFY(b->waitForFinished(60000));
    QCOMPARE(a->exitCode(), 0);
    QCOMPARE(b->exitCode(), 0);
    QSet<int> vistos;
    for (QProcess* p : {a, b}) {
      const QList<QByteArray> lineas = p->readAllStandardOutput().trimmed().split('\n');
      QCOMPARE(lineas.size(), 150);
      for (const QByteArray& l : lineas) {
        QVERIFY2(!vistos.contains(l.toInt()), l.constData());
        vistos.insert(l.toInt());
      }
    }
    QCOMPARE(vistos.size(), 300);
    QCOMPARE(*std::max_element(vistos.begin(), vistos.end()), 300);
    // The counters' table, which the program shows, holds the next number to give.
    QCOMPARE(Consultar(QStringLiteral("select contador from contadores where nomtabla = "
                                      "'Documentos'")),
             QStringLiteral("301"));
    bool ok = false;
    QCOMPARE(Conexion.Escalar(QStringLiteral("select contador from contadores where "
                                             "nomtabla='documentos'"),
                              {}, &ok)
                 .toInt(),
             301);
    QVERIFY(ok);
  }

  // Two workstations find the current volume full at the same moment: one new volume table.
  void cambioDeVolumenEnCarrera() {
    bd::Conexion v;
    QCOMPARE(v.Abrir(bd::RutaServidor(QStringLiteral("Imagen0.mdb"))), bd::Apertura::Abierta);
    QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (1, 1, ?)"),
                       {QByteArray(300000, 'x')}));
    const qint64 lleno = v.TamanoOcupado();
    v.Cerrar();
    // Full at its size now, while a new, empty volume is not.
    QVERIFY(GrabarParametro(1002, QString::number(lleno - 1)));
    QProcess* a = Puesto({QStringLiteral("volumen")});
    QProcess* b = Puesto({QStringLiteral("volumen")});
    QVERIFY(Listo(a));
    QVERIFY(Listo(b));
    Adelante(a);
    Adelante(b);
    QVERIFY(a->waitForFinished(30000));
    QVERIFY(b->waitForFinished(30000));
    const QByteArray ra = a->readAllStandardOutput().trimmed();
    const QByteArray rb = b->readAllStandardOutput().trimmed();
    QVERIFY2(ra == "volumen Imagen1.mdb" || ra == "volumen Imagen0.mdb", ra.constData());
    QVERIFY2(rb == "volumen Imagen1.mdb" || rb == "volumen Imagen0.mdb", rb.constData());
    QVERIFY(ra == "volumen Imagen1.mdb" || rb == "volumen Imagen1.mdb");
    QCOMPARE(Consultar(QStringLiteral("select string_agg(tablename, ',' order by tablename) from "
                                      "pg_tables where tablename like 'imagen%'")),
             QStringLiteral("imagen0,imagen1"));
    QCOMPARE(LeerParametro(1001), QStringLiteral("1"));
  }
};

QTEST_MAIN(TstPuestosServidor)
#include "tst_puestosservidor.moc"
