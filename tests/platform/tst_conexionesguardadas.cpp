// The kept connections, shared by threads: each file's connection is held by one thread at a
// time and a thread using one file never waits for another thread's use of another; two
// threads each holding one file and taking the other's both go on (one of them through a
// connection of its own for that use); a file let go while another thread holds it closes only
// once that thread is done; and a handle taken further in on the same file by the same thread
// shares the outer one's connection.

#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"

namespace {

QString CrearFichero(const QTemporaryDir& dir, const QString& nombre) {
  const QString ruta = dir.filePath(nombre);
  bd::Conexion c;
  if (c.Crear(ruta) != bd::Apertura::Abierta) return {};
  if (!c.Ejecutar(QStringLiteral("CREATE TABLE t (id INTEGER NOT NULL, v VARCHAR(20), "
                                 "CONSTRAINT Unica PRIMARY KEY (id))")) ||
      !c.Ejecutar(QStringLiteral("INSERT INTO t VALUES (1, '%1')").arg(nombre)))
    return {};
  return ruta;
}

QString Leer(bd::ConexionGuardada& g) {
  return g.Conexion().Escalar(QStringLiteral("select v from t where id=1")).toString();
}

}  // namespace

class TstConexionesGuardadas : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { bd::SoltarConexiones(); }

  void otroFicheroNoEspera() {
    QTemporaryDir dir;
    const QString uno = CrearFichero(dir, QStringLiteral("uno.mdb"));
    const QString dos = CrearFichero(dir, QStringLiteral("dos.mdb"));
    QVERIFY(!uno.isEmpty() && !dos.isEmpty());
    QSemaphore tomado, acabar;
    std::atomic<bool> leidoDos{false}, leidoUno{false};
    bd::Sello selloHilo;
    std::thread retiene([&] {
      bd::ConexionGuardada g = bd::TomarConexion(uno);
      selloHilo = g.Sello();
      tomado.release();
      acabar.acquire();
    });
    tomado.acquire();
    // The other file while the first is held: no wait.
    std::thread otro([&] {
      bd::ConexionGuardada g = bd::TomarConexion(dos);
      leidoDos = g.Valida() && Leer(g) == QLatin1String("dos.mdb");
    });
    otro.join();
    QVERIFY(leidoDos);
    // The same file waits for its holder, and then gets the same connection.
    bd::Sello selloEspera;
    std::thread mismo([&] {
      bd::ConexionGuardada g = bd::TomarConexion(uno);
      selloEspera = g.Sello();
      leidoUno = g.Valida() && Leer(g) == QLatin1String("uno.mdb");
    });
    QTest::qWait(50);
    QVERIFY(!leidoUno);
    acabar.release();
    retiene.join();
    mismo.join();
    QVERIFY(leidoUno);
    QVERIFY(selloHilo.Valido());
    QCOMPARE(selloEspera, selloHilo);
  }

  void cruceSinEsperaCircular() {
    QTemporaryDir dir;
    const QString uno = CrearFichero(dir, QStringLiteral("uno.mdb"));
    const QString dos = CrearFichero(dir, QStringLiteral("dos.mdb"));
    QVERIFY(!uno.isEmpty() && !dos.isEmpty());
    QSemaphore tomados;
    std::atomic<int> leidos{0};
    const auto cruzar = [&](const QString& primero, const QString& segundo) {
      bd::ConexionGuardada a = bd::TomarConexion(primero);
      tomados.release();
      tomados.acquire(2);
      tomados.release(2);
      bd::ConexionGuardada b = bd::TomarConexion(segundo);
      if (a.Valida() && b.Valida() && Leer(b) == QFileInfo(segundo).fileName()) ++leidos;
    };
    std::thread h1(cruzar, uno, dos), h2(cruzar, dos, uno);
    h1.join();
    h2.join();
    QCOMPARE(leidos.load(), 2);
  }

  void soltarEsperaAlQueLaUsa() {
    QTemporaryDir dir;
    const QString uno = CrearFichero(dir, QStringLiteral("uno.mdb"));
    QVERIFY(!uno.isEmpty());
    QSemaphore tomado, acabar;
    bd::Sello antes;
    std::atomic<bool> leidoAlFinal{false};
    std::thread retiene([&] {
      bd::ConexionGuardada g = bd::TomarConexion(uno);
      antes = g.Sello();
      tomado.release();
      acabar.acquire();
      // Still open and reading, whatever the other thread asked meanwhile.
      leidoAlFinal = Leer(g) == QLatin1String("uno.mdb");
    });
    tomado.acquire();
    std::atomic<bool> soltado{false};
    std::thread suelta([&] {
      bd::SoltarConexiones(uno);
      soltado = true;
    });
    QTest::qWait(50);
    QVERIFY(!soltado);
    acabar.release();
    retiene.join();
    suelta.join();
    QVERIFY(leidoAlFinal);
    // Taken again, the file is opened anew.
    const bd::Sello despues = bd::SelloFichero(uno);
    QVERIFY(despues.Valido());
    QVERIFY(despues.Apertura != antes.Apertura);
  }

  void anidadaMismoFichero() {
    QTemporaryDir dir;
    const QString uno = CrearFichero(dir, QStringLiteral("uno.mdb"));
    QVERIFY(!uno.isEmpty());
    bd::ConexionGuardada fuera = bd::TomarConexion(uno);
    QVERIFY(fuera.Valida());
    {
      bd::ConexionGuardada dentro = bd::TomarConexion(uno);
      QVERIFY(dentro.Valida());
      QCOMPARE(&dentro.Conexion(), &fuera.Conexion());
      QCOMPARE(Leer(dentro), QStringLiteral("uno.mdb"));
    }
    QCOMPARE(Leer(fuera), QStringLiteral("uno.mdb"));
    // Let go is refused while this thread holds one: the handle keeps reading.
    bd::SoltarConexiones();
    QCOMPARE(Leer(fuera), QStringLiteral("uno.mdb"));
  }
};

QTEST_GUILESS_MAIN(TstConexionesGuardadas)
#include "tst_conexionesguardadas.moc"
