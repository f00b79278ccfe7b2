// The format of the archive's files as they are kept: an archive made by this program (its main
// database and a volume, under a passphrase of its own) is kept in tests/support/archivos, and
// every later build must open it as it is: the key stretched from the passphrase over the
// archive's salt, the cipher's settings stated in full, its record of keys, its documents and
// images byte for byte; and so must the engine's own shell, with the statements the README gives.
//
// KARVOLENTA_REHACER_ARCHIVO=<folder> makes the archive anew into that folder instead (only
// when its format is meant to change, and then old archives must still open).

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "base/Estado.h"
#include "base/Registro.h"
#include "data/ClavesArchivo.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/Claves.h"
#include "support/Entorno.h"
#include "support/Ficheros.h"
#include "volumes/VolumenesImagen.h"

namespace {

const QString FraseArchivo = QStringLiteral("la clau de l'arxiu guardat per a les proves, àéï");
constexpr int Documentos = 3;

QByteArray Imagen(qint64 id) { return Bytes(20000 + id * 1000, quint32(id * 7)); }

}  // namespace

class TstFormatoArchivo : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(1);
    qunsetenv("KARVOLENTA_DB_PASSWORD");
    bd::cifrado::OlvidarLlaves();
  }
  void cleanup() {
    bd::SoltarConexiones();
    m_entorno.reset();
    RestaurarFrasePrueba();
  }

  void seAbreComoSeGuardo() {
    const QString destino = qEnvironmentVariable("KARVOLENTA_REHACER_ARCHIVO");
    if (!destino.isEmpty()) Rehacer(destino);
    const QString origen = QFINDTESTDATA("../support/archivos/formato-1");
    QVERIFY2(!origen.isEmpty(), "the kept archive is missing");
    QTemporaryDir dir;
    for (const QString& f : {NombreFicheroBDD, QStringLiteral("Imagen0.mdb")})
      QVERIFY(QFile::copy(QDir(origen).filePath(f), dir.filePath(f)));
    const QString principal = dir.filePath(NombreFicheroBDD);
    const QString volumen = dir.filePath(QStringLiteral("Imagen0.mdb"));

    // Nothing opens it but its own key.
    {
      bd::Conexion c;
      QCOMPARE(c.Abrir(principal), bd::Apertura::NoEsBaseDatos);
    }
    const QByteArray sal = Leer(principal).left(bd::cifrado::LongitudSal);
    QCOMPARE(Leer(volumen).left(bd::cifrado::LongitudSal), sal);
    const bd::cifrado::Llave llave = bd::cifrado::DerivarLlave(FraseArchivo, sal);
    bd::cifrado::PonerLlaveActual(llave);

    bd::Conexion c;
    QCOMPARE(c.Abrir(principal), bd::Apertura::Abierta);
    QCOMPARE(c.Escalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(c.Escalar(QStringLiteral("select count(*) from documentos")).toLongLong(), Documentos);
    const EstadoClaves estado = LeerEstadoClaves(c);
    QVERIFY(EsLlaveDelArchivo(estado, llave));
    QVERIFY(!estado.CambioPendiente);
    bd::Conexion v;
    QCOMPARE(v.Abrir(volumen), bd::Apertura::Abierta);
    QCOMPARE(v.Escalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    for (qint64 id = 1; id <= Documentos; ++id) {
      QByteArray datos;
      QVERIFY(v.LeerValorBinario(
          QStringLiteral("select datos from imgpedidos where iddocumento=? and idimagen=1"), {id},
          datos));
      QCOMPARE(datos, Imagen(id));
    }

    // The engine's own shell, with the raw key the README's recipe prints.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (shell.isEmpty()) QSKIP("the sqlcipher shell is not installed");
    QProcess p;
    p.start(shell, {principal});
    QVERIFY(p.waitForStarted());
    p.write(bd::InstruccionesShell().replace(QStringLiteral("<key>"), ClaveParaShell(principal)).toUtf8() +
            "\nselect count(*) from documentos;\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished());
    QVERIFY2(p.readAllStandardOutput().trimmed().endsWith(QByteArray::number(Documentos)),
             p.readAllStandardError().constData());
  }

 private:
  // A new archive of the same content, for a format that is meant to change.
  void Rehacer(const QString& destino) {
    QVERIFY(QDir().mkpath(destino));
    for (const QString& f : {NombreFicheroBDD, QStringLiteral("Imagen0.mdb")})
      QFile::remove(QDir(destino).filePath(f));
    bd::cifrado::PonerLlaveActual(bd::cifrado::DerivarLlave(FraseArchivo, bd::cifrado::SalNueva()));
    const QString principal = QDir(destino).filePath(NombreFicheroBDD);
    QVERIFY(CrearBDD(principal));
    QCOMPARE(Conexion.Abrir(principal), bd::Apertura::Abierta);
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(destino)));
    QVERIFY(CrearVolumenImagen(QDir(destino).filePath(QStringLiteral("Imagen0.mdb"))));
    QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
    bd::Conexion v;
    QCOMPARE(v.Abrir(QDir(destino).filePath(QStringLiteral("Imagen0.mdb"))), bd::Apertura::Abierta);
    for (qint64 id = 1; id <= Documentos; ++id) {
      QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                               "basedocumento) values (?, 'DOC', 'Imagen0.mdb')"),
                                {id}));
      QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, 1, ?)"), {id, Imagen(id)}));
    }
    v.Cerrar();
    Conexion.Cerrar();
    bd::cifrado::OlvidarLlaves();
  }

  std::unique_ptr<EntornoPrueba> m_entorno;
};

QTEST_MAIN(TstFormatoArchivo)
#include "tst_formatoarchivo.moc"
