// The program's command line, run as a user runs it: help and version in the user's language,
// the language asked again, and a clear word and code 2 for whatever it does not know.

#include <QProcess>
#include <QSettings>
#include <QtTest>
#include <memory>

#include "base/Registro.h"
#include "support/Entorno.h"

namespace {

// Runs the built program as a child process and checks what it leaves behind. The table test saves
// a language, lets Ejecutar run the program to its end and compares the exit code and a piece of
// each output stream. The last test watches the saved key instead and kills the process itself.
// The environment has to exist before the key is written and the child started, because both must
// work on the same settings.
QString Programa() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../karvolenta"); }

struct Salida {
  // Stays at -1 when there is no exit code to report: the program did not start, did not end in
  // time or crashed. No row expects -1, so each of these fails the comparison.
  int Codigo = -1;
  QString Normal, Error;
};

Salida Ejecutar(const QStringList& argumentos) {
  QProcess p;
  p.start(Programa(), argumentos);
  Salida s;
  // Also false when the program could not be started. The process is ended here so that QProcess
  // is not destroyed while it runs.
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    return s;
  }
  // exitCode() means something only after a normal exit.
  s.Codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  s.Normal = QString::fromUtf8(p.readAllStandardOutput());
  s.Error = QString::fromUtf8(p.readAllStandardError());
  return s;
}

}  // namespace

class TstLineaOrdenes : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  // QtTest calls init and cleanup around each data row too, so every row starts from a new
  // environment.
  void init() { m_entorno = std::make_unique<EntornoPrueba>(0); }
  void cleanup() { m_entorno.reset(); }

  void respuestas_data() {
    QTest::addColumn<QString>("idioma");  // the saved choice
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("normal");  // a piece of the standard output
    QTest::addColumn<QString>("error");   // a piece of the standard error
    QTest::newRow("ayuda ca") << "0" << QStringList{"--help"} << 0
                              << "Mostra aquesta ajuda i surt." << "";
    QTest::newRow("ayuda es") << "1" << QStringList{"-h"} << 0
                              << "--move-archive <destino>" << "";
    QTest::newRow("version") << "1" << QStringList{"--version"} << 0
                             << QStringLiteral("karvolenta %1").arg(KARVOLENTA_VERSION_PRUEBA) << "";
    QTest::newRow("desconocida ca") << "0" << QStringList{"--esborra-ho-tot"} << 2 << ""
                                    << "Opció desconeguda: esborra-ho-tot";
    QTest::newRow("desconocida es") << "1" << QStringList{"-x"} << 2 << ""
                                    << "Opción desconocida: x";
    QTest::newRow("suelto") << "1" << QStringList{"factura.pdf"} << 2 << ""
                            << "Opción desconocida: factura.pdf";
    QTest::newRow("sin destino") << "0" << QStringList{"--move-archive"} << 2 << ""
                                 << "Falta el valor d'una opció.";
  }
  void respuestas() {
    QFETCH(QString, idioma);
    QFETCH(QStringList, argumentos);
    QFETCH(int, codigo);
    QFETCH(QString, normal);
    QFETCH(QString, error);
    QVERIFY(GrabarClaveReg(QStringLiteral("Idioma"), idioma));
    const Salida s = Ejecutar(argumentos);
    QCOMPARE(s.Codigo, codigo);
    QVERIFY2(s.Normal.contains(normal), qPrintable(s.Normal));
    QVERIFY2(s.Error.contains(error), qPrintable(s.Error));
    // A refused command line must also point the user to --help, in either language.
    if (codigo == 2) QVERIFY2(s.Error.contains(QStringLiteral("--help")), qPrintable(s.Error));
  }

  // The chooser comes back: the saved language is forgotten before any window opens.
  void reiniciarIdioma() {
    // A value must be there first, or finding the key empty below would prove nothing.
    QVERIFY(GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("0")));
    QProcess p;
    p.start(Programa(), {QStringLiteral("--reset-language")});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(LeerClaveReg(QStringLiteral("Idioma")).isEmpty(), 20000);
    p.kill();
    p.waitForFinished();
  }
};

QTEST_MAIN(TstLineaOrdenes)
#include "tst_lineaordenes.moc"
