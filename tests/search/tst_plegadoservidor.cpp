// The description criterion of the document query lists the same documents on a database
// server as in the archive's files, letter case folded the same way in every alphabet (Greek
// final sigma, the Turkish dotted and dotless I, German sharp s, Catalan l·l, accents kept
// apart); the server's statement can use its trigram index; and a server archive made before the
// folding gets it when it is opened.

#include <QtTest>
#include <memory>

#include "base/Estado.h"
#include "data/EsquemaBDD.h"
#include "platform/db/Conexion.h"
#include "search/ConsDocumentosModelo.h"
#include "support/Entorno.h"
#include "support/ServidorPrueba.h"

namespace {

const char* const Descripciones[] = {
    "ΟΔΟΣ ΑΘΗΝΩΝ",       // 1: Greek capitals, a capital sigma at the end of a word
    "οδος αθηνων",       // 2: the same in small letters, with the final sigma
    "İSTANBUL",          // 3: Turkish dotted capital I
    "istanbul",          // 4
    "ıstanbul",          // 5: Turkish dotless small i
    "STRAẞE",            // 6: capital sharp s
    "straße",            // 7
    "STRASSE",           // 8
    "COL·LEGI",          // 9: Catalan l·l with the middle dot
    "coŀlegi",           // 10: with the l and its dot in one letter
    "COĿLEGI",           // 11
    "ÀNGEL",             // 12
    "àngel",             // 13
    "ANGEL",             // 14
    "Factura de Gener",  // 15
    "C:\\DOCS 50%",      // 16: a backslash and a percent sign as such
    "ДОКУМЕНТ",          // 17
    "10 µM",             // 18: micro sign
    "Caſa",              // 19: long s
    "Ǆemal ǅ",           // 20: a letter with a capital, a title-case and a small form
};

QString Codigos(bd::Conexion& c, const QString& descripcion, bool* ok) {
  CriteriosDocumentos criterios;
  criterios.Descripcion = descripcion;
  const SentenciaDocumentos s = ComponerConsultaDocumentos(criterios, c.EsServidor());
  ModeloConsDocumentos modelo;
  modelo.PonerColumnas(ColumnasConsultaDocumentos());
  const ModeloConsDocumentos::Llenado l = modelo.Llenar(c, s);
  *ok = l != ModeloConsDocumentos::Llenado::Error;
  QList<int> codigos;
  for (int i = 0; i < modelo.NumDocumentos(); ++i) codigos << modelo.CodigoFila(i).toInt();
  std::sort(codigos.begin(), codigos.end());
  QStringList t;
  for (int n : codigos) t << QString::number(n);
  return t.join(u',');
}

bool Llenar(bd::Conexion& c) {
  bool ok = c.Ejecutar(QStringLiteral("insert into categorias(idcategoria, nombre) values (1, 'X')"));
  int codigo = 0;
  for (const char* d : Descripciones)
    ok = ok && c.Ejecutar(QStringLiteral("insert into documentos(iddocumento, descripcion, "
                                         "idcategoria, fechadocumento) values (?, ?, 1, "
                                         "'2024-01-01')"),
                          {++codigo, QString::fromUtf8(d)});
  return ok;
}

}  // namespace

class TstPlegadoServidor : public QObject {
  Q_OBJECT
  std::unique_ptr<ServidorPrueba> m_servidor;
  std::unique_ptr<EntornoPrueba> m_entorno;
  bd::Conexion m_enServidor, m_enFicheros;

 private slots:
  void initTestCase() {
    m_servidor = std::make_unique<ServidorPrueba>();
    if (m_servidor->FaltanProgramas()) QSKIP("PostgreSQL is not installed");
    QVERIFY2(m_servidor->Valido(), qPrintable(m_servidor->Error()));
    m_entorno = std::make_unique<EntornoPrueba>();
    QVERIFY2(m_servidor->CrearBaseDatos(QStringLiteral("plegado")),
             qPrintable(m_servidor->Error()));
    bd::PonerServidor(m_servidor->Uri(QStringLiteral("plegado")));
    const QString servidor = bd::RutaServidor(NombreFicheroBDD);
    const QString ficheros = m_entorno->Carpeta() + QStringLiteral("/") + NombreFicheroBDD;
    QVERIFY(CrearBDD(servidor));
    QVERIFY(CrearBDD(ficheros));
    QCOMPARE(m_enServidor.Abrir(servidor), bd::Apertura::Abierta);
    QCOMPARE(m_enFicheros.Abrir(ficheros), bd::Apertura::Abierta);
    QVERIFY(Llenar(m_enServidor));
    QVERIFY(Llenar(m_enFicheros));
  }
  void cleanupTestCase() {
    m_enServidor.Cerrar();
    m_enFicheros.Cerrar();
    bd::PonerServidor(QString());
    m_entorno.reset();
  }

  // The typed text and the documents it finds (as the file engine finds them, the reference).
  void mismasFilas_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("codigos");
    const auto u = [](const char* s) { return QString::fromUtf8(s); };
    QTest::newRow("sigma final tecleada") << u("οδος") << u("1,2");
    QTest::newRow("sigma mayuscula") << u("ΟΔΟΣ") << u("1,2");
    QTest::newRow("sigma de en medio") << u("οδοσ αθ") << u("1,2");
    QTest::newRow("I con punto") << u("İSTANBUL") << u("3");
    QTest::newRow("i minuscula") << u("istanbul") << u("4");
    QTest::newRow("I mayuscula") << u("ISTANBUL") << u("4");
    QTest::newRow("i sin punto") << u("ıstanbul") << u("5");
    QTest::newRow("ese aguda") << u("straße") << u("6,7");
    QTest::newRow("ese aguda mayuscula") << u("STRAẞE") << u("6,7");
    QTest::newRow("doble ese") << u("strasse") << u("8");
    QTest::newRow("ele geminada") << u("col·legi") << u("9");
    QTest::newRow("ele con punto") << u("COĿLEGI") << u("10,11");
    QTest::newRow("acento") << u("àngel") << u("12,13");
    QTest::newRow("sin acento") << u("angel") << u("14");
    QTest::newRow("un caracter cualquiera") << u("_ngel") << u("12,13,14");
    QTest::newRow("mayusculas y minusculas") << u("FACTURA DE g") << u("15");
    QTest::newRow("barra invertida") << u("c:\\docs") << u("16");
    QTest::newRow("porcentaje comodin") << u("50%") << u("16");
    QTest::newRow("cirilico") << u("документ") << u("17");
    QTest::newRow("micro") << u("μm") << u("18");
    QTest::newRow("ese larga") << u("CASA") << u("19");
    QTest::newRow("titulo") << u("ǆemal ǆ") << u("20");
    QTest::newRow("todo") << u("%") << u("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20");
  }
  void mismasFilas() {
    QFETCH(QString, texto);
    QFETCH(QString, codigos);
    bool ok = false;
    const QString ficheros = Codigos(m_enFicheros, texto, &ok);
    QVERIFY2(ok, qPrintable(m_enFicheros.TextoErrores()));
    const QString servidor = Codigos(m_enServidor, texto, &ok);
    QVERIFY2(ok, qPrintable(m_enServidor.TextoErrores()));
    QCOMPARE(ficheros, codigos);
    QCOMPARE(servidor, ficheros);
  }

  // The server's statement for a description is one its trigram index serves.
  void usaElIndice() {
    CriteriosDocumentos criterios;
    criterios.Descripcion = QStringLiteral("FACTURA");
    const SentenciaDocumentos s = ComponerConsultaDocumentos(criterios, true);
    // A table this small is read whole unless the plan is told otherwise.
    QVERIFY(m_enServidor.IniciarTransaccion());
    QVERIFY(m_enServidor.Ejecutar(QStringLiteral("SET LOCAL enable_seqscan = off")));
    bd::Consulta plan = m_enServidor.Seleccionar(QStringLiteral("explain ") + s.Sql, s.Parametros);
    QStringList lineas;
    for (; plan.Valida() && !plan.Fin(); plan.Siguiente()) lineas << plan.Valor(0).toString();
    QVERIFY2(plan.Valida(), qPrintable(m_enServidor.TextoErrores()));
    plan.Cerrar();
    m_enServidor.Deshacer();
    QVERIFY2(lineas.join(u'\n').contains(QLatin1String("documentosdescripcionplegada")),
             qPrintable(lineas.join(u'\n')));
  }

  // A server archive made before the folding: the program's opening makes the function and the
  // index, and the query works on it at once.
  void archivoAnterior() {
    QVERIFY2(m_servidor->Ejecutar(QStringLiteral("plegado"),
                                  QStringLiteral("DROP INDEX documentosdescripcionplegada; "
                                                 "DROP FUNCTION karvolenta_plegar(text)")),
             qPrintable(m_servidor->Error()));
    bd::Conexion c;
    QCOMPARE(c.Abrir(bd::RutaServidor(NombreFicheroBDD)), bd::Apertura::Abierta);
    QVERIFY(PrepararBDDPrincipal(c));
    QString salida;
    QVERIFY(m_servidor->Ejecutar(QStringLiteral("plegado"),
                                 QStringLiteral("SELECT to_regclass('documentosdescripcionplegada') "
                                                "IS NOT NULL, to_regprocedure("
                                                "'karvolenta_plegar(text)') IS NOT NULL"),
                                 &salida));
    QCOMPARE(salida, QStringLiteral("t|t"));
    bool ok = false;
    QCOMPARE(Codigos(c, QStringLiteral("àngel"), &ok), QStringLiteral("12,13"));
    QVERIFY(ok);
    // Opened again: nothing more to make, nothing fails.
    bd::Conexion otra;
    QCOMPARE(otra.Abrir(bd::RutaServidor(NombreFicheroBDD)), bd::Apertura::Abierta);
    QVERIFY(PrepararBDDPrincipal(otra));
  }
};

QTEST_MAIN(TstPlegadoServidor)
#include "tst_plegadoservidor.moc"
