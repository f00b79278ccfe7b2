// The documents' text in the archive: the queue two workstations share (claims, a claim lost
// to a changed image, a dead or stale claimant, a document that keeps failing), the backlog of
// the whole archive, an archive of the version before getting the tables at its start, the
// stored words and their boxes, and the split of a search into words as the index splits them.

#include <QDateTime>
#include <QtTest>

#include "base/Estado.h"
#include "data/Compactacion.h"
#include "data/EsquemaBDD.h"
#include "data/TextosDocumentos.h"
#include "platform/db/Conexion.h"
#include "support/Entorno.h"

namespace {

bool Documento(qint64 id) {
  return Conexion.Ejecutar(QStringLiteral("insert into Documentos(IdDocumento,Descripcion,"
                                          "IdCategoria,BaseDocumento) values (?,'D',1,"
                                          "'Imagen0.mdb')"),
                           {id});
}

qint64 Numero(const QString& sql, const QVariantList& p = {}) {
  bool ok = false;
  const qint64 n = Conexion.Escalar(sql, p, &ok).toLongLong();
  return ok ? n : -1;
}

QList<qint64> Encontrados(const QString& texto) {
  QVariantList p;
  const QString cond = CondicionTexto(PalabrasBusqueda(texto), Conexion.EsServidor(), p);
  QList<qint64> ids;
  bd::Consulta c = Conexion.Seleccionar(
      QStringLiteral("select IdDocumento from Documentos where ") + cond +
          QStringLiteral(" order by IdDocumento"),
      p);
  for (; c.Valida() && !c.Fin(); c.Siguiente()) ids << c.Valor(0).toLongLong();
  if (!c.Valida()) ids << -1;
  return ids;
}

// The document's text written as a worker would: queued, claimed, delivered.
bool DarTexto(qint64 id, const QString& texto) {
  if (!EncolarTexto(Conexion, id)) return false;
  for (int i = 0; i < 50; ++i) {
    const std::optional<EncargoTexto> e = TomarEncargo(Conexion);
    if (!e) return false;
    if (e->IdDocumento != id) {
      DevolverEncargo(Conexion, *e);
      continue;
    }
    return EntregarTexto(Conexion, *e,
                         {TextoPagina{1, texto, CodificarPalabras({100, 100}, {}),
                                      MotivoSinTexto::Ninguno}});
  }
  return false;
}

}  // namespace

class TstTextosDocumentos : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into Categorias(IdCategoria,Nombre) values (1,'C')")));
  }
  void cleanup() {
    Conexion.Cerrar();
    m_entorno.reset();
  }

  // Claims go one document to one claimant, saved documents before the backlog; a claim whose
  // image changed meanwhile writes nothing; a claimant that died or went silent frees its
  // document; a document claimed again and again is given up with its reason.
  void cola() {
    for (qint64 id : {1, 2, 3, 4}) QVERIFY(Documento(id));
    QVERIFY(EncolarTexto(Conexion, 3, LoteTexto::Archivo));
    QVERIFY(EncolarTexto(Conexion, 2));
    QVERIFY(EncolarTexto(Conexion, 1));

    const std::optional<EncargoTexto> a = TomarEncargo(Conexion);
    const std::optional<EncargoTexto> b = TomarEncargo(Conexion);
    QVERIFY(a && b);
    QCOMPARE(a->IdDocumento, 1);
    QCOMPARE(b->IdDocumento, 2);
    QCOMPARE(a->BaseDocumento, QStringLiteral("Imagen0.mdb"));

    // Document 2's image is changed while it is being read: its result is worth nothing.
    QVERIFY(EncolarTexto(Conexion, 2));
    bool perdido = false;
    QVERIFY(!EntregarTexto(Conexion, *b, {TextoPagina{1, QStringLiteral("vell"), {}, {}}},
                           &perdido));
    QVERIFY(perdido);
    QVERIFY(EntregarTexto(Conexion, *a, {TextoPagina{1, QStringLiteral("factura nova"), {}, {}}},
                          &perdido));
    QCOMPARE(Encontrados(QStringLiteral("factura")), QList<qint64>{1});
    QCOMPARE(Encontrados(QStringLiteral("vell")), QList<qint64>{});

    // The next claims: 2 again (queued anew), then the backlog's 3.
    const std::optional<EncargoTexto> c = TomarEncargo(Conexion);
    QVERIFY(c);
    QCOMPARE(c->IdDocumento, 2);
    const std::optional<EncargoTexto> d = TomarEncargo(Conexion);
    QVERIFY(d);
    QCOMPARE(d->IdDocumento, 3);
    QVERIFY(!TomarEncargo(Conexion));

    // A process of this host that ended, and a silent host past its time: both free again. A
    // live claim of another host is left alone.
    const qint64 ahora = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(Conexion.Ejecutar(QStringLiteral("update TextosPendientes set Puesto = ? where "
                                             "IdDocumento = 2"),
                              {PuestoActual().section(QLatin1Char(':'), 0, -2) +
                               QStringLiteral(":999999999")}));
    QVERIFY(Conexion.Ejecutar(QStringLiteral("update TextosPendientes set Puesto = 'otro:1', "
                                             "Tomado = ? where IdDocumento = 3"),
                              {ahora - (SegundosEncargo + 5) * 1000}));
    QVERIFY(EncolarTexto(Conexion, 4));
    QVERIFY(Conexion.Ejecutar(QStringLiteral("update TextosPendientes set Puesto = 'otro:1', "
                                             "Tomado = ? where IdDocumento = 4"),
                              {ahora}));
    QList<qint64> tomados;
    while (const std::optional<EncargoTexto> e = TomarEncargo(Conexion)) tomados << e->IdDocumento;
    QCOMPARE(tomados, (QList<qint64>{2, 3}));

    // Claimed too often (its process died on it each time): given up, the queue goes on.
    QVERIFY(Conexion.Ejecutar(QStringLiteral("update TextosPendientes set Puesto = null, "
                                             "Intentos = ? where IdDocumento = 2"),
                              {IntentosTexto}));
    QVERIFY(!TomarEncargo(Conexion));
    QCOMPARE(Numero(QStringLiteral("select Motivo from TextosDocumentos where IdDocumento = 2")),
             qint64(MotivoSinTexto::Fallido));
    QCOMPARE(Numero(QStringLiteral("select count(*) from TextosPendientes where IdDocumento = 2")),
             0);

    // A claim given back does not count as a try.
    QVERIFY(Conexion.Ejecutar(QStringLiteral("update TextosPendientes set Puesto = null where "
                                             "IdDocumento = 3")));
    const std::optional<EncargoTexto> e = TomarEncargo(Conexion);
    QVERIFY(e);
    const qint64 intentos =
        Numero(QStringLiteral("select Intentos from TextosPendientes where IdDocumento = 3"));
    QVERIFY(DevolverEncargo(Conexion, *e));
    QCOMPARE(Numero(QStringLiteral("select Intentos from TextosPendientes where IdDocumento = 3")),
             intentos - 1);
  }

  // The whole archive's backlog: what has no text (or lost its image's read) is queued once;
  // a stop takes out what nobody began; a deleted document takes its text and queue row.
  void archivoYBorrado() {
    for (qint64 id : {1, 2, 3, 4}) QVERIFY(Documento(id));
    QVERIFY(DarTexto(1, QStringLiteral("tinc text")));
    QVERIFY(EncolarTexto(Conexion, 2));
    const std::optional<EncargoTexto> e = TomarEncargo(Conexion);
    QVERIFY(e);
    QVERIFY(EntregarTexto(Conexion, *e, {TextoPagina{1, {}, {}, MotivoSinTexto::SinImagen}}));

    QCOMPARE(EncolarArchivo(Conexion), 3);  // 2 (no image read), 3, 4
    QCOMPARE(EncolarArchivo(Conexion), 0);
    QCOMPARE(DocumentosEnCola(Conexion, true), 3);
    const std::optional<EncargoTexto> tomado = TomarEncargo(Conexion);
    QVERIFY(tomado);
    QVERIFY(RetirarArchivo(Conexion));
    QCOMPARE(DocumentosEnCola(Conexion, true), 1);  // the one being recognised finishes

    QVERIFY(BorrarTextoDocumento(Conexion, 1));
    QCOMPARE(Numero(QStringLiteral("select count(*) from TextosDocumentos where IdDocumento = 1")),
             0);
    QCOMPARE(Encontrados(QStringLiteral("text")), QList<qint64>{});

    // Deleted by a version that keeps no text: its rows are swept, its queue row dropped.
    QVERIFY(DarTexto(4, QStringLiteral("orfe")));
    QVERIFY(EncolarTexto(Conexion, 3));
    QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from TextosPendientes where IdDocumento <> 3")));
    QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from Documentos where IdDocumento in (3, 4)")));
    QVERIFY(!TomarEncargo(Conexion));
    QVERIFY(LimpiarTextosHuerfanos(Conexion));
    QCOMPARE(Numero(QStringLiteral("select count(*) from TextosDocumentos where IdDocumento = 4")),
             0);
  }

  // An archive made before the text existed gets its tables at the first start, once; the
  // version's parameter is one no screen lists; the tables work at once.
  void archivoAnterior() {
    QVERIFY(Documento(7));
    if (!Conexion.EsServidor()) QVERIFY(Conexion.Ejecutar(QStringLiteral("drop table TextosBusqueda")));
    for (const char* t : {"TextosDocumentos", "TextosPendientes"})
      QVERIFY(Conexion.Ejecutar(QStringLiteral("drop table ") + QLatin1String(t)));
    QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from pargenerales where idpar = ?"),
                              {qlonglong(ParametroVersionEsquema)}));
    QVERIFY(!TablasTextos(Conexion));
    // Without the tables a save still queues nothing and fails nothing.
    QVERIFY(EncolarTexto(Conexion, 7));

    QVERIFY(PrepararBDDPrincipal(Conexion));
    QVERIFY(TablasTextos(Conexion));
    QVERIFY(PrepararBDDPrincipal(Conexion));
    QCOMPARE(Numero(QStringLiteral("select count(*) from ConsParGenerales where idpar = ?"),
                    {qlonglong(ParametroVersionEsquema)}),
             0);
    QVERIFY(DarTexto(7, QStringLiteral("Expedició")));
    QCOMPARE(Encontrados(QStringLiteral("EXPEDICIO")), QList<qint64>{7});
  }

  // A compacted main database keeps its index: the text is found as before.
  void compactacion() {
    if (Conexion.EsServidor()) QSKIP("a server's database is compacted by the server");
    QVERIFY(Documento(1));
    QVERIFY(Documento(2));
    QVERIFY(DarTexto(1, QStringLiteral("rebut de l'aigua")));
    QVERIFY(DarTexto(2, QStringLiteral("rebut de la llum")));
    QVERIFY(BorrarTextoDocumento(Conexion, 2));
    const QString ruta = Conexion.Ruta();
    Conexion.Cerrar();
    const ResultadoCompactacion r = CompactarFichero(ruta, m_entorno->Carpeta(), {});
    QCOMPARE(int(r.Estado), int(EstadoCompactacion::Compactada));
    QCOMPARE(Conexion.Abrir(ruta), bd::Apertura::Abierta);
    QCOMPARE(Encontrados(QStringLiteral("rebut")), QList<qint64>{1});
    QCOMPARE(Encontrados(QStringLiteral("l'aigua")), QList<qint64>{1});
    QVERIFY(DarTexto(2, QStringLiteral("rebut del gas")));
    QCOMPARE(Encontrados(QStringLiteral("rebut")), (QList<qint64>{1, 2}));
  }

  // The words of a search, as the index splits text: folded, signs separating, a final star a
  // prefix; nothing in them can be syntax of either engine.
  void palabras_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");  // terms by "|", the words of each by " "
    QTest::newRow("acentos") << "Expedició" << "expedicio";
    QTest::newRow("prefijo") << "EXPEDICIÓ fact*" << "expedicio|fact*";
    QTest::newRow("apostrofo") << "l'expedient" << "l expedient";
    QTest::newRow("punto volado") << "col·lecció" << "col leccio";
    QTest::newRow("sintaxis") << "\"hola\" -adeu OR NEAR(x) a:* b&c !d" << "hola|adeu|or|near x|a|b c|d";
    QTest::newRow("estrella suelta") << "* ** fac*tura" << "fac tura";
    QTest::newRow("solo signos") << "\"-*'" << "";
    QTest::newRow("eñe y cedilla") << "Muñoz FAÇANA" << "munoz|facana";
  }
  void palabras() {
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    QStringList obtenido;
    for (const TerminoBusqueda& t : PalabrasBusqueda(texto))
      obtenido << t.Palabras.join(QLatin1Char(' ')) + (t.Prefijo ? QStringLiteral("*") : QString());
    QCOMPARE(obtenido.join(QLatin1Char('|')), esperado);
  }

  // The excerpt around the first match, and the boxes of the matching words (a recognised word
  // may carry signs, or hold two of the index's words).
  void extractoYCajas() {
    const QString texto = QStringLiteral(
        "Primera línia sense res.\nSegona línia: l'EXPEDICIÓ número 7 del senyor Guimerà, "
        "amb una cua llarga que no hi cap sencera dins d'un extracte curt de la graella.");
    bool hay = false;
    const QString e = ExtractoTexto(texto, PalabrasBusqueda(QStringLiteral("expedicio")), 60, &hay);
    QVERIFY(hay);
    QVERIFY2(e.contains(QStringLiteral("EXPEDICIÓ")), qPrintable(e));
    QVERIFY2(e.startsWith(QChar(0x2026)) && e.endsWith(QChar(0x2026)), qPrintable(e));
    QVERIFY(!e.contains(QLatin1Char('\n')));
    QVERIFY(e.size() <= 62);
    ExtractoTexto(texto, PalabrasBusqueda(QStringLiteral("inexistent")), 60, &hay);
    QVERIFY(!hay);

    const QList<PalabraPagina> palabras{{QStringLiteral("l'EXPEDICIÓ"), QRect(10, 10, 50, 10)},
                                        {QStringLiteral("número"), QRect(70, 10, 30, 10)},
                                        {QStringLiteral("Guimerà,"), QRect(110, 10, 40, 10)},
                                        {QStringLiteral("col·lecció"), QRect(10, 30, 40, 10)}};
    QCOMPARE(CajasCoincidentes(palabras, PalabrasBusqueda(QStringLiteral("guimera expedicio"))),
             (QList<QRect>{QRect(10, 10, 50, 10), QRect(110, 10, 40, 10)}));
    QCOMPARE(CajasCoincidentes(palabras, PalabrasBusqueda(QStringLiteral("col·lecció NUM*"))),
             (QList<QRect>{QRect(70, 10, 30, 10), QRect(10, 30, 40, 10)}));

    QSize tamano;
    QList<PalabraPagina> leidas;
    QVERIFY(DecodificarPalabras(CodificarPalabras({2480, 3508}, palabras), tamano, leidas));
    QCOMPARE(tamano, QSize(2480, 3508));
    QCOMPARE(leidas.size(), palabras.size());
    QCOMPARE(leidas.at(2).Texto, palabras.at(2).Texto);
    QCOMPARE(leidas.at(2).Caja, palabras.at(2).Caja);
    QVERIFY(!DecodificarPalabras(QByteArray("no son paraules"), tamano, leidas));
    QVERIFY(!DecodificarPalabras(CodificarPalabras({1, 1}, palabras).left(30), tamano, leidas));
    QVERIFY(leidas.isEmpty());
  }
};

QTEST_MAIN(TstTextosDocumentos)
#include "tst_textosdocumentos.moc"
