// The manual pages, in English, Catalan and Spanish, against the program itself: every option
// its help lists, the environment variables it reads and its exit codes are in each page.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

QString Pagina(const QString& relativa) {
  // The page is found from this source file's own path as compiled in, so the test needs the
  // source tree in place; a page that can't be opened comes back empty, which completo() rejects.
  const QDir fuentes = QFileInfo(QStringLiteral(__FILE__)).dir();
  QFile f(fuentes.filePath(QStringLiteral("../../docs/man/") + relativa));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList OpcionesDeLaAyuda() {
  QProcess p;
  p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../karvolenta"),
          {QStringLiteral("--help")});
  // A help run that doesn't finish in time gives an empty list, which fails the "export" check in
  // completo().
  if (!p.waitForFinished(30000)) return {};
  const QString ayuda = QString::fromUtf8(p.readAllStandardOutput());
  QStringList opciones;
  // The name stops at the first character that is neither a lowercase letter nor a dash:
  // "--export=FILE" gives "export".
  static const QRegularExpression opcion(QStringLiteral("--([a-z][a-z-]+)"));
  for (auto it = opcion.globalMatch(ayuda); it.hasNext();) {
    const QString nombre = it.next().captured(1);
    if (!opciones.contains(nombre)) opciones.append(nombre);
  }
  return opciones;
}

}  // namespace

class TstManual : public QObject {
  Q_OBJECT
 private slots:
  void completo_data() {
    QTest::addColumn<QString>("pagina");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("entorno");
    QTest::newRow("en") << "karvolenta.1" << ".SH EXIT STATUS" << ".SH ENVIRONMENT";
    QTest::newRow("ca") << "ca/karvolenta.1" << ".SH ESTAT DE SORTIDA" << ".SH ENTORN";
    QTest::newRow("es") << "es/karvolenta.1" << ".SH ESTADO DE SALIDA" << ".SH ENTORNO";
  }
  void completo() {
    QFETCH(QString, pagina);
    QFETCH(QString, estado);
    QFETCH(QString, entorno);
    const QString texto = Pagina(pagina);
    QVERIFY2(!texto.isEmpty(), qPrintable(pagina));
    const QStringList opciones = OpcionesDeLaAyuda();
    // Without these two known options an empty list would let the loop below pass with nothing
    // checked.
    QVERIFY(opciones.contains(QStringLiteral("export")));
    QVERIFY(opciones.contains(QStringLiteral("check")));
    for (const QString& o : opciones) {
      QString escrita = o;
      // The pages write each dash as the roff escape "\-", so "recognition-threads" is sought as
      // "recognition\-threads".
      escrita.replace(QLatin1Char('-'), QStringLiteral("\\-"));
      QVERIFY2(texto.contains(QStringLiteral("\\-\\-") + escrita), qPrintable(pagina + ": " + o));
    }
    const qsizetype s = texto.indexOf(estado);
    QVERIFY(s >= 0);
    // The section runs to the next heading; in the last section the search gives -1, and the
    // negative length takes the rest of the page.
    const QString salida = texto.mid(s, texto.indexOf(QStringLiteral("\n.SH"), s + 1) - s);
    // Word boundaries keep a code such as 1 from matching inside 10.
    for (int codigo : {0, 1, 2, 3, 4, 5, 6})
      QVERIFY2(salida.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(codigo))),
               qPrintable(pagina + ": " + QString::number(codigo)));
    const qsizetype e = texto.indexOf(entorno);
    QVERIFY(e >= 0);
    // The search starts at the heading, so a mention earlier in the page doesn't count; a missing
    // name gives -1 and fails.
    for (const char* variable : {"KARVOLENTA_DB_PASSWORD", "PGPASSWORD"})
      QVERIFY2(texto.indexOf(QLatin1String(variable), e) > e, variable);
  }
};

QTEST_MAIN(TstManual)
#include "tst_manual.moc"
