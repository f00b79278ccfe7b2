// The secret store as a workstation meets it, through a real GNOME keyring on a private session
// bus (tests/support/llavero.sh): an archive's keys kept, read back and removed by its identity,
// what the store holds of them, an entry that is not ours, a workstation without any store, and
// a locked store.

#include <QProcess>
#include <QtTest>

#include "platform/AlmacenSecretos.h"
#include "platform/db/ClaveCifrado.h"

namespace {

using bd::cifrado::Llave;

// Waits short enough that a store that never answers fails the test in time.
constexpr int Espera = 20000;

Llave LlaveNueva(const QString& frase) {
  return bd::cifrado::DerivarLlave(frase, bd::cifrado::SalNueva());
}

// The secret the store keeps for the archive, as another client of the store reads it.
QByteArray SecretoGuardado(const QByteArray& sal) {
  QProcess p;
  p.start(QStringLiteral("secret-tool"),
          {QStringLiteral("lookup"), QStringLiteral("user"), bd::cifrado::TextoSal(sal),
           QStringLiteral("server"), ServicioAlmacen()});
  if (!p.waitForFinished(Espera) || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}

bool Ejecutar(const QString& programa, const QStringList& argumentos,
              const QByteArray& entrada = {}) {
  QProcess p;
  p.start(programa, argumentos);
  if (!p.waitForStarted(Espera)) return false;
  p.write(entrada);
  p.closeWriteChannel();
  return p.waitForFinished(Espera) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

class TstAlmacenSecretos : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
      QSKIP("no session bus: run through tests/support/llavero.sh");
  }

  // A key kept, read back, replaced by the two keys of a change of key, and removed.
  void guardarLeerBorrar() {
    const Llave actual = LlaveNueva(QStringLiteral("una frase de l'oficina"));
    const Llave siguiente = LlaveNueva(QStringLiteral("la frase nova de l'oficina"));
    QList<Llave> leidas;
    QCOMPARE(LeerLlavesArchivo(actual.Sal, leidas, Espera), EstadoAlmacen::NoEncontrado);
    QVERIFY(leidas.isEmpty());

    QCOMPARE(GuardarLlavesArchivo(actual.Sal, {actual}, Espera), EstadoAlmacen::Hecho);
    QCOMPARE(LeerLlavesArchivo(actual.Sal, leidas, Espera), EstadoAlmacen::Hecho);
    QCOMPARE(leidas, QList<Llave>{actual});

    QCOMPARE(GuardarLlavesArchivo(actual.Sal, {actual, siguiente}, Espera), EstadoAlmacen::Hecho);
    QCOMPARE(LeerLlavesArchivo(actual.Sal, leidas, Espera), EstadoAlmacen::Hecho);
    QCOMPARE(leidas, (QList<Llave>{actual, siguiente}));
    // Another archive's identity has nothing of this one.
    QCOMPARE(LeerLlavesArchivo(siguiente.Sal, leidas, Espera), EstadoAlmacen::NoEncontrado);

    QCOMPARE(BorrarLlavesArchivo(actual.Sal, Espera), EstadoAlmacen::Hecho);
    QCOMPARE(LeerLlavesArchivo(actual.Sal, leidas, Espera), EstadoAlmacen::NoEncontrado);
    QCOMPARE(BorrarLlavesArchivo(actual.Sal, Espera), EstadoAlmacen::Hecho);
  }

  // The store holds the stretched key and the salt, never the passphrase: under the archive's
  // identity, as any client of the store finds it.
  void loQueGuarda() {
    const QString frase = QStringLiteral("frase-que-no-ha-de-quedar-enlloc");
    const Llave llave = LlaveNueva(frase);
    QCOMPARE(GuardarLlavesArchivo(llave.Sal, {llave}, Espera), EstadoAlmacen::Hecho);
    const QByteArray guardado = QByteArray::fromBase64(SecretoGuardado(llave.Sal).trimmed());
    QVERIFY(!guardado.isEmpty());
    QVERIFY(guardado.contains(llave.Sal + llave.Clave));
    QVERIFY(!guardado.contains(frase.toUtf8()));
    QVERIFY(!SecretoGuardado(llave.Sal).contains(frase.toUtf8()));
    QCOMPARE(BorrarLlavesArchivo(llave.Sal, Espera), EstadoAlmacen::Hecho);
  }

  // What is not an archive's key is neither kept nor taken for one.
  void entradasAjenas_data() {
    QTest::addColumn<QByteArray>("secreto");
    QTest::newRow("texto") << QByteArray("no es cap clau");
    QTest::newRow("marca sin claves") << QByteArray("KVA1").append(char(0));
    QTest::newRow("recortada") << QByteArray("KVA1").append(char(1)).append(QByteArray(20, 'x'));
  }
  void entradasAjenas() {
    QFETCH(QByteArray, secreto);
    const QByteArray sal = bd::cifrado::SalNueva();
    QVERIFY(Ejecutar(QStringLiteral("secret-tool"),
                     {QStringLiteral("store"), QStringLiteral("--label=ajena"), QStringLiteral("user"),
                      bd::cifrado::TextoSal(sal), QStringLiteral("server"), ServicioAlmacen(),
                      QStringLiteral("type"), QStringLiteral("base64")},
                     secreto.toBase64()));
    QList<Llave> leidas;
    QCOMPARE(LeerLlavesArchivo(sal, leidas, Espera), EstadoAlmacen::NoEncontrado);
    QVERIFY(leidas.isEmpty());
    QCOMPARE(BorrarLlavesArchivo(sal, Espera), EstadoAlmacen::Hecho);
  }
  void llavesQueNoSeGuardan() {
    const Llave propia = LlaveNueva(QStringLiteral("una altra frase de l'oficina"));
    QCOMPARE(GuardarLlavesArchivo(propia.Sal, {bd::cifrado::LlaveAntigua()}, Espera),
             EstadoAlmacen::Rechazado);
    QCOMPARE(GuardarLlavesArchivo(propia.Sal, {}, Espera), EstadoAlmacen::Rechazado);
    // The first key must be the archive's, by its salt.
    QCOMPARE(GuardarLlavesArchivo(bd::cifrado::SalNueva(), {propia}, Espera),
             EstadoAlmacen::Rechazado);
    QList<Llave> leidas;
    QCOMPARE(LeerLlavesArchivo(propia.Sal, leidas, Espera), EstadoAlmacen::NoEncontrado);
  }

  // A workstation whose session has no bus to reach a store: every call says so.
  void sinAlmacen() {
    QProcess p;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/karvolenta-sin-bus"));
    p.setProcessEnvironment(entorno);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_almacensecretos"));
    QVERIFY(p.waitForFinished(3 * Espera + 10000));
    QCOMPARE(p.exitCode(), 0);
    const int sin = int(EstadoAlmacen::SinAlmacen);
    QCOMPARE(QString::fromLatin1(p.readAllStandardOutput()).trimmed(),
             QStringLiteral("leer=%1 guardar=%1 borrar=%1").arg(sin));
  }

  // A locked store (last: it stays locked) keeps nothing: the write is refused, and nothing is
  // read.
  void almacenCerrado() {
    const Llave llave = LlaveNueva(QStringLiteral("una frase per a un clauer tancat"));
    QVERIFY(Ejecutar(QStringLiteral("dbus-send"),
                     {QStringLiteral("--session"), QStringLiteral("--dest=org.freedesktop.secrets"),
                      QStringLiteral("--print-reply"), QStringLiteral("/org/freedesktop/secrets"),
                      QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                      QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")}));
    QCOMPARE(GuardarLlavesArchivo(llave.Sal, {llave}, Espera), EstadoAlmacen::Rechazado);
    QList<Llave> leidas;
    const EstadoAlmacen lectura = LeerLlavesArchivo(llave.Sal, leidas, Espera);
    QVERIFY(lectura == EstadoAlmacen::NoEncontrado || lectura == EstadoAlmacen::Rechazado);
    QVERIFY(leidas.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TstAlmacenSecretos)
#include "tst_almacensecretos.moc"
