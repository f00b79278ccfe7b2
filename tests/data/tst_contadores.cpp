// Counters and general parameters, with a second process for the lock cases.

#include <QInputDialog>
#include <QProcess>
#include <QtTest>

#include "app/ModuloMain.h"
#include "data/Contadores.h"
#include "maintenance/RutinasMantenimiento.h"
#include "support/Entorno.h"
#include "ui/Mensajes.h"

// Checks how numbers are drawn from the contadores table and how general parameters are read and
// written. Every test gets a new database, reached through the global Conexion. Modal windows
// block their caller, so a test queues its replies in RespuestasModales before the call and
// inspects the windows seen afterwards. Contention is made with a helper program that opens the
// same database file from another process.
class TstContadores : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;

  QString RutaBdd() const { return PonerBarra(RutaBDD) + NombreFicheroBDD; }
  // The helper is expected beside the test executable. Its first argument picks the job: "sacar"
  // draws numbers and prints one per line, "bloquear" holds a lock.
  QString Proceso() const {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/proc_contador");
  }
  // Reads the stored value without drawing a number. It is 64 bits wide because an exhausted
  // counter holds 2147483648, one more than an int can carry.
  qlonglong Contador(const QString& tabla) {
    return Conexion.Escalar(QStringLiteral("select contador from contadores where nomtabla=?"),
                            {tabla})
        .toLongLong();
  }

 private slots:
  // Runs before each test and each data row, so counters and parameters written by one never reach
  // the next.
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>();
    QVERIFY(m_entorno->CrearBaseDatos());
  }
  void cleanup() { m_entorno.reset(); }

  // The first use of a table asks for its first number; anything below 1 counts as 1.
  void primerNumero_data() {
    QTest::addColumn<QString>("respuesta");
    QTest::addColumn<bool>("acepta");
    QTest::addColumn<int>("primero");
    QTest::newRow("cinco") << "5" << true << 5;
    QTest::newRow("cero") << "0" << true << 1;
    QTest::newRow("letras") << "abc" << true << 1;
    // The 9 is typed but the dialog is cancelled, so the typed text is ignored and numbering
    // starts at 1.
    QTest::newRow("cancelar") << "9" << false << 1;
  }
  void primerNumero() {
    QFETCH(QString, respuesta);
    QFETCH(bool, acepta);
    QFETCH(int, primero);
    RespuestasModales respuestas;
    QString pregunta, titulo, propuesta;
    // Queued before the draw, since the call does not return until the dialog is answered.
    respuestas.Dialogo([&](QWidget* w) {
      auto* d = qobject_cast<QInputDialog*>(w);
      QVERIFY(d);
      pregunta = d->labelText();
      titulo = d->windowTitle();
      propuesta = d->textValue();
      d->setTextValue(respuesta);
      acepta ? d->accept() : d->reject();
    });
    QCOMPARE(SiguienteContador(QStringLiteral("Categorias")), primero);
    QCOMPARE(pregunta,
             QStringLiteral("Entri el primer número de comptador para la taula <Categorias>"));
    QCOMPARE(titulo, QStringLiteral("Pregunta"));
    QCOMPARE(propuesta, QStringLiteral("1"));
    // The table keeps the next number to hand out, not the last one given. With the answer 5, the
    // first draw returns 5 and stores 6; the second returns 6 with no new question and stores 7.
    QCOMPARE(Contador(QStringLiteral("Categorias")), primero + 1);
    QCOMPARE(SiguienteContador(QStringLiteral("Categorias")), primero + 1);
    QCOMPARE(Contador(QStringLiteral("Categorias")), primero + 2);
  }

  // A first number past what a code can hold is refused with a message and asked again.
  void primerNumeroDemasiadoGrande() {
    RespuestasModales respuestas;
    int preguntas = 0;
    const auto responder = [&](const QString& texto) {
      // The text is captured by value because the parameter refers to a temporary that is gone
      // before the dialog opens; the counter outlives the handler, so a reference will do.
      return [&, texto](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        QVERIFY(d);
        ++preguntas;
        d->setTextValue(texto);
        d->accept();
      };
    };
    // 2147483648 is 2^31, one too many, and 2147483647 is the largest accepted. The replies follow
    // the order of the windows: question, error box, question again, which puts the message at
    // index 1 of three.
    respuestas.Dialogo(responder(QStringLiteral("2147483648")));
    respuestas.Boton(QMessageBox::Ok);
    respuestas.Dialogo(responder(QStringLiteral("2147483647")));
    QCOMPARE(SiguienteContador(QStringLiteral("Documentos")), 2147483647);
    QCOMPARE(preguntas, 2);
    QCOMPARE(respuestas.Vistas().size(), 3);
    QCOMPARE(respuestas.Vistas().at(1).Texto,
             QStringLiteral("El primer número debe estar entre 1 y 2147483647"));
    QCOMPARE(respuestas.Vistas().at(1).Icono, QMessageBox::Critical);
  }

  // The counter never hands out a number past 2^31 - 1, and never a negative one.
  void limitesDelContador_data() {
    QTest::addColumn<qlonglong>("guardado");
    QTest::addColumn<int>("numero");
    QTest::addColumn<qlonglong>("queda");
    QTest::newRow("penúltimo") << 2147483646LL << 2147483646 << 2147483647LL;
    // The last usable number is still handed out, and the stored value moves on to 2147483648.
    // That value marks the counter as exhausted: the next row starts from it, gets -1 and leaves
    // it alone.
    QTest::newRow("último") << 2147483647LL << 2147483647 << 2147483648LL;
    QTest::newRow("agotado") << 2147483648LL << -1 << 2147483648LL;
    QTest::newRow("muy pasado") << 99999999999LL << -1 << 99999999999LL;
    QTest::newRow("negativo") << -5LL << -1 << -5LL;
  }
  void limitesDelContador() {
    QFETCH(qlonglong, guardado);
    QFETCH(int, numero);
    QFETCH(qlonglong, queda);
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into contadores values ('Documentos', ?)"),
                              {guardado}));
    RespuestasModales respuestas;
    // A reply is queued only for the rows that must fail; the others must open no window at all.
    if (numero < 0) respuestas.Boton(QMessageBox::Ok);
    // Starts as true to prove the call clears it: -1 for an exhausted counter must not look like
    // -1 for a lock, which a caller could try again.
    bool ocupado = true;
    QCOMPARE(SiguienteContador(QStringLiteral("Documentos"), &ocupado), numero);
    QVERIFY(!ocupado);
    QCOMPARE(Contador(QStringLiteral("Documentos")), queda);
    QCOMPARE(respuestas.Vistas().size(), numero < 0 ? 1 : 0);
    if (numero < 0) {
      QVERIFY2(respuestas.Vistas().at(0).Texto.contains(QStringLiteral("2147483647")),
               qPrintable(respuestas.Vistas().at(0).Texto));
      QVERIFY(respuestas.Vistas().at(0).Texto.startsWith(QStringLiteral("6: ")));
    }
  }

  // Two workstations drawing at once never get the same number.
  void dosProcesosNuncaRepiten() {
    // The row exists beforehand so that neither helper meets the first-number question, which
    // nobody would answer there.
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into contadores values ('Documentos', 1)")));
    const int n = 40;
    QProcess a, b;
    // Both are started before either is waited for; otherwise the draws would run one after the
    // other and never compete.
    for (QProcess* p : {&a, &b})
      p->start(Proceso(), {QStringLiteral("sacar"), RutaBdd(), QStringLiteral("Documentos"),
                           QString::number(n)});
    QList<int> numeros;
    for (QProcess* p : {&a, &b}) {
      QVERIFY(p->waitForFinished(60000));
      QCOMPARE(p->exitCode(), 0);
      for (const QByteArray& l : p->readAllStandardOutput().split('\n'))
        if (!l.isEmpty()) numeros << l.toInt();
    }
    // A failed draw still prints its -1, so 80 lines are due whatever the locks do.
    QCOMPARE(numeros.size(), 2 * n);
    std::sort(numeros.begin(), numeros.end());
    // A draw that met the other's lock past its retries answers -1; every other number is
    // handed out once.
    const auto fallidos = numeros.count(-1);
    numeros.removeAll(-1);
    QCOMPARE(QSet<int>(numeros.begin(), numeros.end()).size(), numeros.size());
    // Failed draws must not use up a number. If 3 of the 80 fail, 77 distinct numbers were given
    // and the counter, starting at 1, stands at 78.
    QCOMPARE(Contador(QStringLiteral("Documentos")), qlonglong(1 + numeros.size()));
    QVERIFY2(fallidos < n, "the retry must let most draws through");
  }

  // A lock held longer than the retries last: -1, and the counter is unchanged.
  void bloqueoDeOtroProceso() {
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into contadores values ('Documentos', 10)")));
    QProcess p;
    p.start(Proceso(), {QStringLiteral("bloquear"), RutaBdd(), QStringLiteral("4000")});
    // The helper writes its line once it holds the lock. Drawing before that could succeed and
    // spoil the case.
    QVERIFY(p.waitForReadyRead(20000));
    QCOMPARE(p.readLine().trimmed(), QByteArray("bloqueado"));
    bool ocupado = false;
    QCOMPARE(SiguienteContador(QStringLiteral("Documentos"), &ocupado), -1);
    QVERIFY(ocupado);
    // The lock goes with the helper, so the reads that follow wait for its end. The 10 refused
    // before is then the next number drawn.
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(Contador(QStringLiteral("Documentos")), 10);
    QCOMPARE(SiguienteContador(QStringLiteral("Documentos")), 10);
  }

  // Parameters 1001 and 1002 come with the new database; GrabarParametro is tried here on an
  // existing one, and parametroInexistente covers a missing one.
  void parametros() {
    QCOMPARE(LeerParametro(1002), QStringLiteral("512000000"));
    QVERIFY(GrabarParametro(1001, QStringLiteral("3")));
    QCOMPARE(LeerParametro(1001), QStringLiteral("3"));
    // A value longer than the column is cut, not refused.
    QVERIFY(GrabarParametro(1001, QString(120, QLatin1Char('9'))));
    QCOMPARE(LeerParametro(1001).size(), 100);
  }

  // Neither call shows its error itself: it waits until MostrarErrores, which is why each call is
  // followed by one and two boxes are expected. Writing does not create a missing parameter.
  void parametroInexistente() {
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    respuestas.Boton(QMessageBox::Ok);
    bool ok = false;
    QCOMPARE(LeerParametro(999, &ok), QString());
    QVERIFY(!ok);
    MostrarErrores();  // as the screen that called does
    QVERIFY(!GrabarParametro(998, QStringLiteral("x")));
    MostrarErrores();
    QCOMPARE(respuestas.Vistas().size(), 2);
    QCOMPARE(respuestas.Vistas().at(0).Texto, QStringLiteral("Error al escoger el parámetro nº999"));
    QCOMPARE(respuestas.Vistas().at(0).Titulo, QStringLiteral("Error"));
    QCOMPARE(respuestas.Vistas().at(0).Icono, QMessageBox::Critical);
    QCOMPARE(respuestas.Vistas().at(1).Texto,
             QStringLiteral("Error grave al recoger el parámetro nº998"));
  }

  // In SQLite 19 is a constraint failure and 5 a busy database. Without a 5 the list is left for
  // the caller to report; with one, the whole list is emptied, the earlier 19 included.
  void hayBloqueoLimpiaSoloElConflicto() {
    bd::Conexion c;
    c.AnadirError(19, QStringLiteral("constraint"));
    QVERIFY(!HayBloqueo(c));
    QCOMPARE(c.Errores().size(), 1);
    c.AnadirError(5, QStringLiteral("database is locked"));
    QVERIFY(HayBloqueo(c));
    QVERIFY(c.Errores().isEmpty());
  }
};

// The class is declared in a .cpp, so its generated meta-object code has to be included after it
// or the program does not link.
QTEST_MAIN(TstContadores)
#include "tst_contadores.moc"
