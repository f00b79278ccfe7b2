// The recognition of queued documents as the program runs it: pages printed at 300 dpi in
// Catalan and Spanish are recognised and then found by their words with and without accents,
// with their words' boxes on the page; images that cannot give text are recorded with their
// reason and never stall the queue; a workstation killed in the middle of a page leaves its
// document to the next; missing language data is told once and the work goes on when it is
// back.

#include <QBuffer>
#include <QFontDatabase>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/TextosDocumentos.h"
#include "platform/Rutas.h"
#include "recognition/PaginaTexto.h"
#include "intake/RasgosTexto.h"
#include "intake/Sugerencias.h"
#include "recognition/TrabajoReconocimiento.h"
#include "search/ConsDocumentosModelo.h"
#include "support/Entorno.h"
#include "support/PaginaImpresa.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr int kPpp = 300;

const QStringList kLineas{
    QStringLiteral("L'expedició de la factura número 2024 al senyor Guimerà."),
    QStringLiteral("Albarán de entrega: la señora Muñoz recibió el pedido en Logroño."),
};

QByteArray Pagina(const QStringList& lineas) { return JpegPaginaImpresa(lineas, kPpp); }

// A real JPEG whose header says 30000 x 30000: nothing that size may ever be decoded.
QByteArray JpegEnorme() {
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(Qt::gray);
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "JPEG");
  const qsizetype sof = datos.indexOf(QByteArray("\xFF\xC0", 2));
  if (sof < 0) return {};
  // Marker, length (2), precision (1), then height and width, big-endian.
  for (qsizetype i : {sof + 5, sof + 7}) {
    datos[i] = char(30000 >> 8);
    datos[i + 1] = char(30000 & 0xFF);
  }
  return datos;
}

qint64 Numero(const QString& sql, const QVariantList& p = {}) {
  bool ok = false;
  const qint64 n = Conexion.Escalar(sql, p, &ok).toLongLong();
  return ok ? n : -1;
}

// Whether the proposals' model in the archive has learned the word under the category.
bool Aprendida(qint64 categoria, const char* palabra) {
  ModeloCategorias m;
  const CuentasCategoria* c = LeerModeloSugerencias(Conexion, m) ? m.Categoria(categoria) : nullptr;
  return c && c->Cuentas.contains(HuellaPalabra(QString::fromUtf8(palabra)));
}

QStringList Encontrados(const QString& texto) {
  CriteriosDocumentos c;
  c.Texto = texto;
  const SentenciaDocumentos s = ComponerConsultaDocumentos(c, Conexion.EsServidor());
  ModeloConsDocumentos modelo;
  modelo.PonerColumnas(ColumnasConsultaDocumentos());
  QStringList codigos;
  if (modelo.Llenar(Conexion, s) == ModeloConsDocumentos::Llenado::Error) return {"error"};
  for (int i = 0; i < modelo.NumDocumentos(); ++i) codigos << modelo.CodigoFila(i);
  codigos.sort();
  return codigos;
}

}  // namespace

class TstTrabajoReconocimiento : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_imagenes;

  // A document with these image bytes (none: a document whose image row is missing), queued.
  bool Guardar(qint64 id, const QByteArray& imagen, const QString& base = QString()) {
    QString nombre = base;
    if (base.isEmpty()) {
      QFile f(m_entorno->Carpeta() + QStringLiteral("/entrada.jpg"));
      if (!f.open(QIODevice::WriteOnly) || f.write(imagen) != imagen.size()) return false;
      f.close();
      if (!GrabarImagen(QString::number(id), nombre, true, f.fileName())) return false;
    }
    return Conexion.Ejecutar(QStringLiteral("insert into Documentos(IdDocumento,Descripcion,"
                                            "IdCategoria,BaseDocumento) values (?,'D',1,?)"),
                             {id, nombre}) &&
           EncolarTexto(Conexion, id);
  }

 private slots:
  void initTestCase() {
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Liberation Serif")));
  }

  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    m_imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
    QVERIFY(QDir().mkpath(m_imagenes));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(m_imagenes)));
    QVERIFY(CrearVolumenImagen(PonerBarra(m_imagenes) + NombreVolumen(0)));
    QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into Categorias(IdCategoria,Nombre) values (1,'C')")));
    GrabarClaveReg(ClaveNucleosTexto, QStringLiteral("1"));
  }
  void cleanup() {
    SoltarVolumenes();
    Conexion.Cerrar();
    m_entorno.reset();
  }

  // One worker over a queue of every kind of document: the page's words are found, folded;
  // each other document has its reason; the queue empties.
  void reconoceYEncuentra() {
    QVERIFY(Guardar(1, Pagina(kLineas)));
    QVERIFY(Guardar(2, Pagina({})));                      // a blank page
    QVERIFY(Guardar(3, QByteArray(4000, 'x')));           // no image at all
    QVERIFY(Guardar(4, JpegEnorme()));                    // 30000 x 30000
    QVERIFY(Guardar(5, {}, QStringLiteral("$$$Trasp1.mdb")));  // on a disc not at hand

    TrabajoReconocimiento trabajo(Conexion.Ruta(), m_imagenes, QString());
    QSignalSpy hechos(&trabajo, &TrabajoReconocimiento::DocumentoHecho);
    trabajo.Iniciar();
    QTRY_VERIFY_WITH_TIMEOUT(hechos.size() == 5, 120000);
    trabajo.Detener();

    QCOMPARE(Numero(QStringLiteral("select count(*) from TextosPendientes")), 0);
    const auto motivo = [](int id) {
      return Numero(QStringLiteral("select Motivo from TextosDocumentos where IdDocumento = ?"),
                    {id});
    };
    QCOMPARE(motivo(1), qint64(MotivoSinTexto::Ninguno));
    QCOMPARE(motivo(2), qint64(MotivoSinTexto::PaginaEnBlanco));
    QCOMPARE(motivo(3), qint64(MotivoSinTexto::ImagenIlegible));
    QCOMPARE(motivo(4), qint64(MotivoSinTexto::ImagenEnorme));
    QCOMPARE(motivo(5), qint64(MotivoSinTexto::SinImagen));

    for (const char* palabras : {"expedició", "EXPEDICIO", "expedicio factura", "senora MUÑOZ",
                                 "Logrono", "albaran", "guimera*", "l'expedició", "recib*"})
      QVERIFY2(Encontrados(QString::fromUtf8(palabras)) == QStringList{QStringLiteral("1")},
               palabras);
    QCOMPARE(Encontrados(QStringLiteral("expedició inexistent")), QStringList());
    // The proposals have learned the document's words as they came.
    QVERIFY(Aprendida(1, "expedicio"));

    // The words' boxes: each match lies on its line of the page.
    QByteArray datos;
    QVERIFY(LeerTextoPagina(Conexion, 1, 1, nullptr, &datos));
    QSize tamano;
    QList<PalabraPagina> palabras;
    QVERIFY(DecodificarPalabras(datos, tamano, palabras));
    QCOMPARE(tamano.width(), 2480);
    const QList<QRect> cajas =
        CajasCoincidentes(palabras, PalabrasBusqueda(QStringLiteral("factura muñoz")));
    QCOMPARE(cajas.size(), 2);
    QVERIFY(cajas.at(0).top() < 120 && cajas.at(0).bottom() > 80);
    QVERIFY(cajas.at(1).top() < 190 && cajas.at(1).bottom() > 150);

    // A changed image is recognised again; the text of the one before goes at once.
    QVERIFY(Conexion.Bloquear());
    QString nombre;
    QFile f(m_entorno->Carpeta() + QStringLiteral("/entrada.jpg"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Pagina({QStringLiteral("Rebut de la comunitat de propietaris.")}));
    f.close();
    QVERIFY(GrabarImagen(QStringLiteral("1"), nombre, false, f.fileName()));
    QVERIFY(EncolarTexto(Conexion, 1));
    QVERIFY(Conexion.Confirmar());
    QCOMPARE(Encontrados(QStringLiteral("factura")), QStringList());
    trabajo.Iniciar();
    QTRY_VERIFY_WITH_TIMEOUT(hechos.size() == 6, 60000);
    trabajo.Detener();
    QCOMPARE(Encontrados(QStringLiteral("comunitat")), QStringList{QStringLiteral("1")});
    // And what the image before taught them is gone with its text.
    QVERIFY(Aprendida(1, "comunitat"));
    QVERIFY(!Aprendida(1, "expedicio"));
  }

  // Every page of a document is recognised, each under its number; a page that came with its
  // own text keeps it, unrecognised; a search finds the document by any page's words, and its
  // boxes are those of the page that matched.
  void todasLasPaginas() {
    QStringList ficheros;
    const QList<QStringList> textos{{QStringLiteral("Primera pàgina del contracte de lloguer.")},
                                    {QStringLiteral("Segona pàgina: la fiança del pis.")}};
    for (int i = 0; i < 3; ++i) {
      QFile f(m_entorno->Carpeta() + QStringLiteral("/pagina%1.jpg").arg(i));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(Pagina(i < 2 ? textos.at(i) : QStringList()));
      ficheros << f.fileName();
    }
    QString nombre;
    QVERIFY(GrabarPaginas(QStringLiteral("7"), nombre, true, ficheros));
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into Documentos(IdDocumento,Descripcion,"
                                             "IdCategoria,BaseDocumento) values (7,'D',1,?)"),
                              {nombre}));
    QVERIFY(EncolarTexto(Conexion, 7));
    // The third page's own text, as a PDF page brings it.
    QVERIFY(EscribirTextosPropios(
        Conexion, 7, {TextoPagina{3, QStringLiteral("annex escriturat"), {}, MotivoSinTexto::Ninguno}}));

    TrabajoReconocimiento trabajo(Conexion.Ruta(), m_imagenes, QString());
    QSignalSpy hechos(&trabajo, &TrabajoReconocimiento::DocumentoHecho);
    trabajo.Iniciar();
    QTRY_VERIFY_WITH_TIMEOUT(hechos.size() == 1, 120000);
    trabajo.Detener();
    QCOMPARE(Numero(QStringLiteral("select count(*) from TextosDocumentos where IdDocumento = 7")),
             3);
    for (const char* palabras : {"contracte lloguer", "fiança", "annex escriturat"})
      QVERIFY2(Encontrados(QString::fromUtf8(palabras)) == QStringList{QStringLiteral("7")},
               palabras);
    QString tercera;
    QVERIFY(LeerTextoPagina(Conexion, 7, 3, &tercera));
    QCOMPARE(tercera, QStringLiteral("annex escriturat"));
    QByteArray datos;
    QSize tamano;
    QList<PalabraPagina> palabras;
    QVERIFY(LeerTextoPagina(Conexion, 7, 2, nullptr, &datos));
    QVERIFY(DecodificarPalabras(datos, tamano, palabras));
    QCOMPARE(CajasCoincidentes(palabras, PalabrasBusqueda(QStringLiteral("fiança"))).size(), 1);
    QVERIFY(LeerTextoPagina(Conexion, 7, 1, nullptr, &datos));
    QVERIFY(DecodificarPalabras(datos, tamano, palabras));
    QVERIFY(CajasCoincidentes(palabras, PalabrasBusqueda(QStringLiteral("fiança"))).isEmpty());
  }

  // Decoding alone: the size is judged from the header, before any pixel is decoded.
  void decodificacion_data() {
    QTest::addColumn<QByteArray>("datos");
    QTest::addColumn<int>("motivo");
    QTest::newRow("pagina") << Pagina(kLineas) << int(MotivoSinTexto::Ninguno);
    QTest::newRow("basura") << QByteArray(300, '\x7f') << int(MotivoSinTexto::ImagenIlegible);
    QTest::newRow("vacia") << QByteArray() << int(MotivoSinTexto::ImagenIlegible);
    QTest::newRow("cortada") << Pagina(kLineas).left(200) << int(MotivoSinTexto::ImagenIlegible);
    QTest::newRow("enorme") << JpegEnorme() << int(MotivoSinTexto::ImagenEnorme);
  }
  void decodificacion() {
    QFETCH(QByteArray, datos);
    QFETCH(int, motivo);
    QImage imagen;
    int ppp = -1;
    QCOMPARE(int(DecodificarPagina(datos, imagen, &ppp)), motivo);
    QCOMPARE(imagen.isNull(), motivo != int(MotivoSinTexto::Ninguno));
    if (motivo == int(MotivoSinTexto::Ninguno)) QCOMPARE(ppp, kPpp);
  }

  // A workstation killed while it recognises: its claim stays, and is taken by the next
  // worker once that sees its process is gone; the text is written once.
  void colaSobreviveMuerte() {
    // A taller page: the child is still at it when it is killed.
    QVERIFY(Guardar(1, Pagina(kLineas + kLineas + kLineas + kLineas + kLineas + kLineas)));
    QProcess hijo;
    hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hijo.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_reconocer"),
               {Conexion.Ruta(), m_imagenes});
    QVERIFY(hijo.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        Numero(QStringLiteral("select count(*) from TextosPendientes where Puesto is not null")) ==
            1,
        30000);
    hijo.kill();  // SIGKILL: no chance to give the claim back
    QVERIFY(hijo.waitForFinished());
    QCOMPARE(Numero(QStringLiteral("select count(*) from TextosDocumentos")), 0);
    QCOMPARE(Numero(QStringLiteral("select Intentos from TextosPendientes")), 1);

    TrabajoReconocimiento trabajo(Conexion.Ruta(), m_imagenes, QString());
    QSignalSpy hechos(&trabajo, &TrabajoReconocimiento::DocumentoHecho);
    trabajo.Iniciar();
    QTRY_VERIFY_WITH_TIMEOUT(hechos.size() == 1, 60000);
    trabajo.Detener();
    QCOMPARE(Numero(QStringLiteral("select count(*) from TextosPendientes")), 0);
    QCOMPARE(Encontrados(QStringLiteral("señora")), QStringList{QStringLiteral("1")});
  }

  // Without the language data nothing is claimed, the user is told once, and the queue is
  // taken up again as soon as the data is there.
  void sinDatosIdioma() {
    QVERIFY(Guardar(1, Pagina(kLineas)));
    QVERIFY(Guardar(2, Pagina(kLineas)));
    const QByteArray anterior = qgetenv("TESSDATA_PREFIX");
    QTemporaryDir vacia;
    qputenv("TESSDATA_PREFIX", vacia.path().toLocal8Bit());
    GrabarClaveReg(ClaveNucleosTexto, QStringLiteral("2"));
    TrabajoReconocimiento trabajo(Conexion.Ruta(), m_imagenes, QString());
    QSignalSpy avisos(&trabajo, &TrabajoReconocimiento::SinDatosIdioma);
    QSignalSpy hechos(&trabajo, &TrabajoReconocimiento::DocumentoHecho);
    trabajo.Iniciar();
    QTRY_VERIFY_WITH_TIMEOUT(trabajo.FaltanDatosIdioma(), 10000);
    QTest::qWait(300);
    QCOMPARE(avisos.size(), 1);
    QCOMPARE(Numero(QStringLiteral("select count(*) from TextosPendientes where Puesto is null")),
             2);

    if (anterior.isEmpty())
      qunsetenv("TESSDATA_PREFIX");
    else
      qputenv("TESSDATA_PREFIX", anterior);
    trabajo.Avisar();
    QTRY_VERIFY_WITH_TIMEOUT(hechos.size() == 2, 120000);
    QVERIFY(!trabajo.FaltanDatosIdioma());
    QCOMPARE(avisos.size(), 1);
    trabajo.Detener();
  }
};

QTEST_MAIN(TstTrabajoReconocimiento)
#include "tst_trabajoreconocimiento.moc"
