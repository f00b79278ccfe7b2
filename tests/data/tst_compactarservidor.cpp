// Compaction of an archive on a database server: the server rewrites the volume's table or the
// main database's tables itself; a name that is neither is refused, and a stop leaves the table
// as it was.

#include <QRandomGenerator>
#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "base/Carpetas.h"
#include "data/Compactacion.h"
#include "data/EsquemaBDD.h"
#include "platform/db/Conexion.h"
#include "support/Entorno.h"
#include "support/ServidorPrueba.h"
#include "volumes/InicioVolumenes.h"

// Runs server-side compaction against a live PostgreSQL instance. One server and one archive are
// set up once and shared by the tests, which run in declaration order and build on each other's
// data: the first leaves two images in volume 0, and the last counts on finding them. Sizes are
// asked of the server directly, while rows go through the archive's own connections.
class TstCompactarServidor : public QObject {
  Q_OBJECT
  std::unique_ptr<ServidorPrueba> m_servidor;
  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_base;

  // Total size counts the indexes and the out-of-line storage where PostgreSQL puts large values;
  // the plain table size would miss the images. Text that is no number reads as 0.
  qint64 Tamano() {
    QString salida;
    m_servidor->Ejecutar(m_base, QStringLiteral("select pg_total_relation_size('imagen0')"),
                         &salida);
    return salida.toLongLong();
  }

 private slots:
  void initTestCase() {
    m_servidor = std::make_unique<ServidorPrueba>();
    // Skipping here, in the set-up, skips the whole class, so a machine without PostgreSQL reports
    // no failure.
    if (m_servidor->FaltanProgramas()) QSKIP("PostgreSQL is not installed");
    QVERIFY2(m_servidor->Valido(), qPrintable(m_servidor->Error()));
    m_entorno = std::make_unique<EntornoPrueba>();
    m_base = QStringLiteral("compactar");
    QVERIFY(m_servidor->CrearBaseDatos(m_base));
    bd::PonerServidor(m_servidor->Uri(m_base));
    QVERIFY(CrearBDD(bd::RutaServidor(NombreFicheroBDD)));
    QCOMPARE(Conexion.Abrir(bd::RutaServidor(NombreFicheroBDD)), bd::Apertura::Abierta);
    // The tests open Imagen0.mdb without creating it, so the series has to be started here.
    QCOMPARE(EmpezarSerie(CarpetaImagenes()), ResultadoSerie::Hecha);
  }
  void cleanupTestCase() {
    Conexion.Cerrar();
    m_entorno.reset();
  }

  void compactaLoQueSeNombra() {
    bd::Conexion v;
    QCOMPARE(v.Abrir(bd::RutaServidor(QStringLiteral("Imagen0.mdb"))), bd::Apertura::Abierta);
    for (int i = 1; i <= 20; ++i) {
      QByteArray imagen(100000, Qt::Uninitialized);
      // Random bytes do not compress, so the server cannot shrink the images on its own and blur
      // the sizes. The seed i makes them the same on every run. The 100000 bytes are exactly 25000
      // quint32, so none stays uninitialised.
      QRandomGenerator(i).fillRange(reinterpret_cast<quint32*>(imagen.data()),
                                    imagen.size() / 4);
      QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"), {i, imagen}));
    }
    // A delete leaves its space inside the table, so the size taken next still covers 20 images,
    // about 2 MB. After the rewrite two remain, about 200 KB, well under a third.
    QVERIFY(v.Ejecutar(QStringLiteral("delete from imgpedidos where iddocumento > 2")));
    const qint64 antes = Tamano();
    int avisos = 0;
    const ResultadoCompactacion r =
        CompactarEnServidor(QStringLiteral("imagen0.MDB"), [&](FaseCompactacion, int) {
          ++avisos;
          return true;
        });
    QCOMPARE(int(r.Estado), int(EstadoCompactacion::Compactada));
    QVERIFY2(Tamano() < antes / 3, qPrintable(QStringLiteral("%1 -> %2").arg(antes).arg(Tamano())));
    QCOMPARE(v.Escalar(QStringLiteral("select count(*) from imgpedidos")).toInt(), 2);
    QCOMPARE(int(CompactarEnServidor(NombreFicheroBDD).Estado),
             int(EstadoCompactacion::Compactada));
  }

  void nombresQueNoSonDelArchivo_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<int>("estado");
    QTest::newRow("vacio") << "" << int(EstadoCompactacion::RutaVacia);
    QTest::newRow("volumen que no existe") << "Imagen9.mdb" << int(EstadoCompactacion::NoExiste);
    QTest::newRow("otro nombre") << "clientes" << int(EstadoCompactacion::NoExiste);
    // Begins with a valid volume name, so a match on the start of the text alone would accept it.
    QTest::newRow("una sentencia") << "Imagen0.mdb; drop table documentos"
                                   << int(EstadoCompactacion::NoExiste);
  }
  void nombresQueNoSonDelArchivo() {
    QFETCH(QString, nombre);
    QFETCH(int, estado);
    QCOMPARE(int(CompactarEnServidor(nombre).Estado), estado);
    QCOMPARE(Conexion.Escalar(QStringLiteral("select count(*) from documentos")).toInt(), 0);
  }

  // Another workstation reading the volume keeps the rewrite waiting; the user stops it.
  void parada() {
    bd::Conexion lector;
    QCOMPARE(lector.Abrir(bd::RutaServidor(QStringLiteral("Imagen0.mdb"))), bd::Apertura::Abierta);
    // LOCK TABLE needs an open transaction and holds until that ends. ACCESS SHARE conflicts only
    // with ACCESS EXCLUSIVE, the lock a full rewrite of a table takes.
    QVERIFY(lector.Ejecutar(QStringLiteral("BEGIN")));
    QVERIFY(lector.Ejecutar(QStringLiteral("LOCK TABLE imgpedidos IN ACCESS SHARE MODE")));
    const ResultadoCompactacion r =
        CompactarEnServidor(QStringLiteral("Imagen0.mdb"), [](FaseCompactacion, int) {
          // The lock is released only after this call returns, so the false answer is what ends
          // the wait.
          return false;
        });
    QCOMPARE(int(r.Estado), int(EstadoCompactacion::Parada));
    QVERIFY(!r.Texto.isEmpty());
    // Ends the transaction and its lock. The 2 rows counted next are those compactaLoQueSeNombra
    // left, so this test cannot run alone.
    lector.Deshacer();
    QCOMPARE(lector.Escalar(QStringLiteral("select count(*) from imgpedidos")).toInt(), 2);
  }
};

QTEST_MAIN(TstCompactarServidor)
#include "tst_compactarservidor.moc"
