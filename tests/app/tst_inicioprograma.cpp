// The built program as the system starts it, in a single process: started through the dynamic
// loader by hand it answers as when started by its name, and the recognition of a page in the
// program takes the page's own thread alone, with nothing in its environment to say so; an
// OMP_THREAD_LIMIT of the user's still lets the engine take more, which shows the count sees
// the engine's threads at all.

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "support/PaginaImpresa.h"

namespace {

QString Programa() {
  return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../karvolenta"))
      .absoluteFilePath();
}

// What the program printed on its standard output, its exit code and its error output.
struct Salida {
  QByteArray Texto, Errores;
  int Codigo = -1;
};

Salida Ejecutar(const QString& programa, const QStringList& argumentos,
                const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(entorno);
  p.start(programa, argumentos);
  Salida s;
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return s;
  }
  s.Texto = p.readAllStandardOutput();
  s.Errores = p.readAllStandardError();
  s.Codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return s;
}

QString Cargador() {
  for (const QString& c : {QStringLiteral("/lib64/ld-linux-x86-64.so.2"),
                           QStringLiteral("/lib/ld-linux-aarch64.so.1")})
    if (QFileInfo::exists(c)) return c;
  return {};
}

}  // namespace

class TstInicioPrograma : public QObject {
  Q_OBJECT

 private slots:
  void porElCargador() {
    const QString cargador = Cargador();
    if (cargador.isEmpty()) QSKIP("no dynamic loader of a known name");
    const Salida directa = Ejecutar(Programa(), {QStringLiteral("--version")});
    QCOMPARE(directa.Codigo, 0);
    QVERIFY(directa.Texto.startsWith("karvolenta "));
    const Salida cargada = Ejecutar(cargador, {Programa(), QStringLiteral("--version")});
    QCOMPARE(cargada.Codigo, 0);
    QCOMPARE(cargada.Texto, directa.Texto);
    QCOMPARE(cargada.Errores, directa.Errores);
  }

  void hilosPorPagina_data() {
    QTest::addColumn<QString>("limite");  // OMP_THREAD_LIMIT, empty: not set
    QTest::addColumn<bool>("unSolo");
    QTest::newRow("sin limite del usuario") << QString() << true;
    QTest::newRow("limite del usuario") << QStringLiteral("4") << false;
  }
  void hilosPorPagina() {
    QFETCH(QString, limite);
    QFETCH(bool, unSolo);
    if (!unSolo && QThread::idealThreadCount() < 2) QSKIP("one core: the engine takes one");
    QTemporaryDir dir;
    const QString pagina = dir.filePath(QStringLiteral("pagina.jpg"));
    {
      QFile f(pagina);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(JpegPaginaImpresa({QStringLiteral("Factura de la papereria del carrer Major"),
                                 QStringLiteral("Albaran de entrega numero 4412")}));
    }
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    if (!limite.isEmpty()) entorno.insert(QStringLiteral("OMP_THREAD_LIMIT"), limite);
    const Salida s =
        Ejecutar(Programa(), {QStringLiteral("--recognition-threads"), pagina}, entorno);
    QVERIFY2(s.Codigo == 0, s.Errores.constData());
    const int hilos = s.Texto.trimmed().toInt();
    if (unSolo)
      QCOMPARE(hilos, 1);
    else
      QVERIFY2(hilos > 1, s.Texto.constData());
  }
};

QTEST_MAIN(TstInicioPrograma)
#include "tst_inicioprograma.moc"
