// The built program's log, as support gets it: a backup's run writes the version, the archive's
// identity and how long the backup took, and a run with --verbose that recognises a page writes
// how long and how many words, copied to the standard error output; the archive's passphrase
// and the page's words are in neither.

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "base/Estado.h"
#include "support/Entorno.h"
#include "support/PaginaImpresa.h"
#include "volumes/IdentidadArchivo.h"

namespace {

QString Programa() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../karvolenta");
}

}  // namespace

class TstBitacoraPrograma : public QObject {
  Q_OBJECT

 private slots:
  void sinSecretosNiTextos() {
    if (EntornoPrueba::EnServidor()) QSKIP("the files' archive is enough");
    EntornoPrueba entorno(0);
    QVERIFY(entorno.CrearBaseDatos());
    const QString identidad = LeerIdentidadArchivo(Conexion);
    QVERIFY(!identidad.isEmpty());
    Conexion.Cerrar();
    const QByteArray frase = qgetenv("KARVOLENTA_DB_PASSWORD");
    QVERIFY(!frase.isEmpty());

    QProcess copia;
    copia.start(Programa(), {QStringLiteral("--backup"), entorno.Carpeta() + QStringLiteral("/copias")});
    QVERIFY(copia.waitForFinished(60000));
    QCOMPARE(copia.exitCode(), 0);

    const QStringList palabras{QStringLiteral("papereria"), QStringLiteral("Major"),
                               QStringLiteral("Albaran"), QStringLiteral("4412")};
    const QString pagina = entorno.Carpeta() + QStringLiteral("/pagina.jpg");
    {
      QFile f(pagina);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(JpegPaginaImpresa({QStringLiteral("Factura de la papereria del carrer Major"),
                                 QStringLiteral("Albaran de entrega numero 4412")}));
    }
    QProcess reconocer;
    reconocer.start(Programa(),
                    {QStringLiteral("--verbose"), QStringLiteral("--recognition-threads"), pagina});
    QVERIFY(reconocer.waitForFinished(60000));
    QCOMPARE(reconocer.exitCode(), 0);
    const QByteArray errores = reconocer.readAllStandardError();
    QVERIFY(errores.contains("karvolenta.recognition"));

    QFile f(entorno.Carpeta() + QStringLiteral("/share/Karvolenta/logs/karvolenta.log"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray registro = f.readAll();
    QVERIFY(QRegularExpression(QStringLiteral(" info karvolenta\\.app \\[[0-9a-f]+\\] Karvolenta "
                                              "\\d+\\.\\d+ started, Qt "))
                .match(QString::fromUtf8(registro))
                .hasMatch());
    QVERIFY(registro.contains(identidad.toUtf8()));
    QVERIFY(registro.contains("backup done in"));
    QVERIFY(registro.contains(" words"));
    QVERIFY(!registro.contains(frase));
    for (const QString& p : palabras) {
      QVERIFY2(!registro.contains(p.toUtf8()), qPrintable(p));
      QVERIFY2(!errores.contains(p.toUtf8()), qPrintable(p));
    }
  }
};

QTEST_MAIN(TstBitacoraPrograma)
#include "tst_bitacoraprograma.moc"
