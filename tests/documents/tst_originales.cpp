// Imported files kept as their originals: stored byte for byte in the document's volume, pages
// drawn from them as poppler's own tools draw them, given back whole by the export, and carried
// by the transfer, the compaction and the check; documents stored as pictures before go on as
// they were.

#include <QCryptographicHash>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <cmath>
#include <memory>

#include "base/Carpetas.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Compactacion.h"
#include "data/Contadores.h"
#include "documents/ExportacionOriginales.h"
#include "documents/ImportacionPaginas.h"
#include "maintenance/ComprobacionArchivo.h"
#include "support/Entorno.h"
#include "transfer/Traspaso.h"
#include "volumes/LectorPagina.h"
#include "volumes/OriginalesDocumento.h"
#include "volumes/VolumenesImagen.h"

namespace {

QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Escribir(const QString& ruta, const QByteArray& datos) {
  QFile f(ruta);
  return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
}

// A text PDF made here: each page says its number, pages alternating A4 portrait and A5
// landscape when `mezclar`.
bool PdfTexto(const QString& ruta, int paginas, bool mezclar = false) {
  QPdfWriter w(ruta);
  w.setResolution(72);
  const QPageSize a4(QPageSize::A4), a5(QPageSize::A5);
  w.setPageSize(a4);
  w.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p;
  if (!p.begin(&w)) return false;
  QFont letra(QStringLiteral("Liberation Sans"));
  letra.setPixelSize(18);
  p.setFont(letra);
  for (int n = 1; n <= paginas; ++n) {
    if (n > 1) {
      if (mezclar)
        w.setPageLayout(QPageLayout(n % 2 ? a4 : a5,
                                    n % 2 ? QPageLayout::Portrait : QPageLayout::Landscape,
                                    QMarginsF(0, 0, 0, 0)));
      w.newPage();
    }
    p.drawText(QPointF(60, 80), QStringLiteral("Pagina %1 Karvolenta factura").arg(n));
    p.fillRect(QRectF(60, 120, 200, 60), QColor(30, 90, 200));
  }
  return p.end();
}

bool Ejecutar(const QString& programa, const QStringList& argumentos,
              QByteArray* salida = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(programa, argumentos);
  if (!p.waitForFinished(120000)) return false;
  if (salida) *salida = p.readAll();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The page as poppler's own tool draws it, in grey.
QImage Pdftoppm(const QString& pdf, int pagina, int ppp, const QString& carpeta,
                const QByteArray& clave = {}) {
  const QString base = carpeta + QStringLiteral("/ref");
  QStringList a{QStringLiteral("-r"),    QString::number(ppp),         QStringLiteral("-f"),
                QString::number(pagina), QStringLiteral("-l"),         QString::number(pagina),
                QStringLiteral("-png"),  QStringLiteral("-singlefile")};
  if (!clave.isEmpty()) a << QStringLiteral("-upw") << QString::fromUtf8(clave);
  a << pdf << base;
  if (!Ejecutar(QStringLiteral("pdftoppm"), a)) return {};
  return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

// Root mean square difference of two grey pictures (0-255) over the part they share: the two
// tools may round a page's size in pixels one way or the other, by one pixel at its edge.
double Rmse(const QImage& a, const QImage& b) {
  if (a.isNull() || b.isNull()) return 1e9;
  if (qAbs(a.width() - b.width()) > 1 || qAbs(a.height() - b.height()) > 1) return 1e9;
  const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
  const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
  const int w = qMin(ga.width(), gb.width()), h = qMin(ga.height(), gb.height());
  double suma = 0;
  for (int y = 0; y < h; ++y) {
    const uchar* la = ga.constScanLine(y);
    const uchar* lb = gb.constScanLine(y);
    for (int x = 0; x < w; ++x) suma += double(la[x] - lb[x]) * (la[x] - lb[x]);
  }
  return std::sqrt(suma / (double(w) * h));
}

QByteArray Jpeg(const QSize& tamano, const QColor& color) {
  QImage imagen(tamano, QImage::Format_RGB32);
  imagen.fill(color);
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  imagen.save(&b, "jpeg", 90);
  return datos;
}

}  // namespace

class TstOriginales : public QObject {
  Q_OBJECT

  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_entrada;
  qint32 m_siguiente = 100;

  QString Ruta(const QString& nombre) const { return m_entrada + QLatin1Char('/') + nombre; }

  // Imports the files and stores them as a new document; its code, 0 on failure.
  qint32 Guardar(const QStringList& ficheros, const OpcionesImportacion& opciones = {},
                 QString* volumen = nullptr) {
    QTemporaryDir paginas;
    const ResultadoImportacion r = ImportarFicheros(ficheros, paginas.path(), 0, {}, opciones);
    if (r.Fallo != FalloImportacion::Ninguno) return 0;
    QStringList rutas;
    for (const PaginaNueva& p : r.Paginas) rutas << p.Fichero;
    const qint32 id = ++m_siguiente;
    QString nombre;
    if (!GrabarPaginas(QString::number(id), nombre, true, rutas)) return 0;
    if (!Conexion.Ejecutar(
            QStringLiteral("insert into Documentos (IdDocumento, Descripcion, IdCategoria, "
                           "BaseDocumento, Usuario, Fecha, FechaDocumento) values "
                           "(?,'ORIGINAL',1,?,0,'2027-01-04','2027-01-04')"),
            {id, nombre}))
      return 0;
    if (volumen) *volumen = RutaVolumenes() + nombre;
    return id;
  }

  // The original row k of the document, as stored (header taken off).
  QByteArray FilaOriginal(qint32 id, int k, DatosOriginal* datos = nullptr) {
    QByteArray fila;
    if (LeerImagen(QString::number(id), RutaVolumenes() + NombreVolumen(0), fila, nullptr, -k) !=
        LecturaImagen::Leida)
      return "sin fila";
    DatosOriginal d;
    QByteArray bytes;
    if (!AbrirOriginal(fila, &d, &bytes)) return "sin cabecera";
    if (datos) *datos = d;
    return bytes;
  }

  QByteArray Pagina(qint32 id, int n, const QString& volumen = {}) {
    QByteArray datos;
    LeerImagen(QString::number(id),
               volumen.isEmpty() ? RutaVolumenes() + NombreVolumen(0) : volumen, datos, nullptr, n);
    return datos;
  }

 private slots:
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    m_entrada = m_entorno->Carpeta() + QStringLiteral("/entrada");
    QVERIFY(QDir().mkpath(m_entrada));
    QVERIFY(QDir().mkpath(m_entorno->Carpeta() + QStringLiteral("/imagenes")));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"),
                           PonerBarra(m_entorno->Carpeta() + QStringLiteral("/imagenes"))));
    QVERIFY(CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)));
    QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
    QVERIFY(GrabarParametro(1001, QStringLiteral("0")));
    QVERIFY(Conexion.Ejecutar(QStringLiteral(
        "insert into Categorias (IdCategoria, Nombre, Usuario) values (1, 'Factures', 0)")));
  }

  void cleanup() {
    SoltarVolumenes();
    OlvidarOriginales();
    m_entorno.reset();
  }

  // Real-shaped PDF files: stored byte for byte with their name, type, size and SHA-256; every
  // page drawn as pdftoppm draws it; the page's own text taken for the search.
  void pdfGuardadoTalCual_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<int>("paginas");
    QTest::newRow("texto") << "texto" << 3;
    QTest::newRow("tamanos mezclados") << "mezcla" << 4;
    QTest::newRow("paginas giradas") << "girado" << 3;
    QTest::newRow("cifrado con contrasena") << "cifrado" << 2;
  }
  void pdfGuardadoTalCual() {
    QFETCH(QString, caso);
    QFETCH(int, paginas);
    const QString fuente = Ruta(caso + QStringLiteral(".pdf"));
    OpcionesImportacion opciones;
    QByteArray clave;
    if (caso == QLatin1String("texto")) QVERIFY(PdfTexto(fuente, paginas));
    if (caso == QLatin1String("mezcla")) QVERIFY(PdfTexto(fuente, paginas, true));
    if (caso == QLatin1String("girado")) {
      QVERIFY(PdfTexto(Ruta(QStringLiteral("llano.pdf")), paginas, true));
      QVERIFY(Ejecutar(QStringLiteral("qpdf"),
                       {QStringLiteral("--rotate=+90:2"), QStringLiteral("--rotate=+270:3"),
                        Ruta(QStringLiteral("llano.pdf")), fuente}));
    }
    if (caso == QLatin1String("cifrado")) {
      QVERIFY(PdfTexto(Ruta(QStringLiteral("llano.pdf")), paginas));
      QVERIFY(Ejecutar(QStringLiteral("qpdf"),
                       {QStringLiteral("--encrypt"), QStringLiteral("usuari"),
                        QStringLiteral("propietari"), QStringLiteral("256"), QStringLiteral("--"),
                        Ruta(QStringLiteral("llano.pdf")), fuente}));
      clave = "usuari";
      // Without its password it is refused, and nothing is made.
      QTemporaryDir sin;
      QCOMPARE(ImportarFicheros({fuente}, sin.path(), 0).Fallo, FalloImportacion::PdfConClave);
      opciones.Claves.insert(fuente, clave);
    }
    QTemporaryDir paginasDir;
    const ResultadoImportacion r = ImportarFicheros({fuente}, paginasDir.path(), 0, {}, opciones);
    QCOMPARE(r.Fallo, FalloImportacion::Ninguno);
    QCOMPARE(r.Paginas.size(), paginas);
    for (int n = 0; n < paginas; ++n)
      QVERIFY2(r.Paginas[n].Texto.contains(QStringLiteral("Pagina %1 Karvolenta").arg(n + 1)),
               qPrintable(r.Paginas[n].Texto));
    const qint32 id = Guardar({fuente}, opciones);
    QVERIFY(id > 0);
    QCOMPARE(ContarPaginas(QString::number(id), RutaVolumenes() + NombreVolumen(0)), paginas);
    DatosOriginal datos;
    QCOMPARE(FilaOriginal(id, 1, &datos), Leer(fuente));
    QCOMPARE(datos.Nombre, caso + QStringLiteral(".pdf"));
    QCOMPARE(datos.Tipo, QStringLiteral("application/pdf"));
    QCOMPARE(datos.Tamano, QFileInfo(fuente).size());
    QCOMPARE(datos.Sha256,
             QCryptographicHash::hash(Leer(fuente), QCryptographicHash::Sha256).toHex());
    // Stored as it came: not much more than the file itself.
    QVERIFY(FilaOriginal(id, 2) == "sin fila");

    // Each page, read out of the volume by a process that knows nothing of the import, drawn
    // as pdftoppm draws it. The password is the session's alone.
    OlvidarOriginales();
    QTemporaryDir ref;
    for (int n = 1; n <= paginas; ++n) {
      LectorPagina lector(Pagina(id, n));
      QVERIFY(lector.EsOriginal());
      QCOMPARE(lector.Referencia().Pagina, n);
      const QImage nuestra = lector.LeerResolucion(50);
      QVERIFY2(!nuestra.isNull(), qPrintable(QString::number(int(lector.Estado()))));
      const QImage suya = Pdftoppm(fuente, n, 50, ref.path(), clave);
      const double rmse = Rmse(nuestra, suya);
      QVERIFY2(rmse < 3.0, qPrintable(QStringLiteral("page %1: RMSE %2 (%3x%4, %5x%6)")
                                          .arg(n)
                                          .arg(rmse)
                                          .arg(nuestra.width())
                                          .arg(nuestra.height())
                                          .arg(suya.width())
                                          .arg(suya.height())));
    }
    if (caso == QLatin1String("girado")) {
      // Turned pages are shown turned: the second (A5 across) stands up, the third (A4 upright)
      // lies on its side.
      const QSize s2 = LectorPagina(Pagina(id, 2)).Tamano();
      const QSize s3 = LectorPagina(Pagina(id, 3)).Tamano();
      QVERIFY2(s2.width() < s2.height() && s3.width() > s3.height(),
               qPrintable(QStringLiteral("%1x%2, %3x%4")
                              .arg(s2.width())
                              .arg(s2.height())
                              .arg(s3.width())
                              .arg(s3.height())));
    }
    if (caso == QLatin1String("cifrado")) {
      // A new session does not know the password: the page says so instead of being drawn.
      PonerClaveOriginal(datos.Sha256, {});
      OlvidarOriginales();
      LectorPagina sinClave(Pagina(id, 1));
      QVERIFY(sinClave.Leer(QSize(100, 141)).isNull());
      QCOMPARE(sinClave.Estado(), EstadoPagina::ConClave);
    }
  }

  // A signed invoice exported as its original still verifies; the whole document's PDF keeps
  // its pages as PDF pages (their text), not pictures.
  void firmadoSigueValido() {
    for (const QString& programa : {QStringLiteral("openssl"), QStringLiteral("certutil"),
                                    QStringLiteral("pk12util"), QStringLiteral("pdfsig")})
      QVERIFY2(!QStandardPaths::findExecutable(programa).isEmpty(), qPrintable(programa));
    // A throw-away certificate in a throw-away NSS database, and pdfsig to sign with it.
    QTemporaryDir firma;
    const QString d = firma.path();
    QVERIFY(
        Ejecutar(QStringLiteral("openssl"),
                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                  QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                  d + QStringLiteral("/k.pem"), QStringLiteral("-out"),
                  d + QStringLiteral("/c.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                  QStringLiteral("-subj"), QStringLiteral("/CN=Prova Karvolenta")}));
    QVERIFY(
        Ejecutar(QStringLiteral("openssl"),
                 {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"),
                  d + QStringLiteral("/k.pem"), QStringLiteral("-in"), d + QStringLiteral("/c.pem"),
                  QStringLiteral("-out"), d + QStringLiteral("/c.p12"), QStringLiteral("-passout"),
                  QStringLiteral("pass:prova"), QStringLiteral("-name"), QStringLiteral("prova")}));
    const QString nss = QStringLiteral("sql:") + d + QStringLiteral("/nss");
    QVERIFY(QDir().mkpath(d + QStringLiteral("/nss")));
    QVERIFY(Ejecutar(QStringLiteral("certutil"), {QStringLiteral("-N"), QStringLiteral("-d"), nss,
                                                  QStringLiteral("--empty-password")}));
    QVERIFY(Ejecutar(QStringLiteral("pk12util"),
                     {QStringLiteral("-i"), d + QStringLiteral("/c.p12"), QStringLiteral("-d"), nss,
                      QStringLiteral("-W"), QStringLiteral("prova")}));
    QVERIFY(PdfTexto(Ruta(QStringLiteral("factura.pdf")), 2));
    const QString firmado = Ruta(QStringLiteral("firmada.pdf"));
    QVERIFY(Ejecutar(
        QStringLiteral("pdfsig"),
        {QStringLiteral("-nssdir"), nss, QStringLiteral("-add-signature"), QStringLiteral("-nick"),
         QStringLiteral("prova"), Ruta(QStringLiteral("factura.pdf")), firmado}));
    const auto valida = [&](const QString& pdf) {
      QByteArray salida;
      Ejecutar(QStringLiteral("pdfsig"), {QStringLiteral("-nssdir"), nss, pdf}, &salida);
      return salida.contains("Signature is Valid");
    };
    QVERIFY(valida(firmado));

    const qint32 id = Guardar({firmado});
    QVERIFY(id > 0);
    OlvidarOriginales();
    ReferenciaOriginal r;
    QVERIFY(LeerReferencia(Pagina(id, 1), &r));
    const QString exportado = m_entorno->Carpeta() + QStringLiteral("/exportada.pdf");
    QVERIFY(EscribirOriginal(r, exportado));
    QCOMPARE(Leer(exportado), Leer(firmado));
    QVERIFY(valida(exportado));

    // The whole document as one PDF: its pages taken over, so their text is still text.
    QTemporaryDir carpeta;
    QStringList ficheros;
    for (int n = 1; n <= 2; ++n) {
      const QString f = carpeta.path() + QStringLiteral("/p%1").arg(n);
      QVERIFY(Escribir(f, Pagina(id, n)));
      ficheros << f;
    }
    QVERIFY(TodasDePdf(ficheros));
    const QString todo = m_entorno->Carpeta() + QStringLiteral("/todo.pdf");
    QVERIFY(UnirPaginasPdf(ficheros, todo));
    QByteArray texto;
    QVERIFY(Ejecutar(QStringLiteral("pdftotext"), {todo, QStringLiteral("-")}, &texto));
    QVERIFY2(texto.contains("Pagina 1 Karvolenta") && texto.contains("Pagina 2 Karvolenta"),
             texto.constData());
  }

  // A PDF over the pages a document holds is told before any page is read; taking its first
  // pages stores the file whole all the same.
  void demasiadasPaginas() {
    const QString fuente = Ruta(QStringLiteral("llarg.pdf"));
    QVERIFY(PdfTexto(fuente, 1100));
    QTemporaryDir d1;
    int avisos = 0;
    const ResultadoImportacion r =
        ImportarFicheros({fuente}, d1.path(), 0, [&](const AvanceImportacion& a) {
          if (a.Paginas > 0 && a.Pagina > 0) ++avisos;
          return true;
        });
    QCOMPARE(r.Fallo, FalloImportacion::DemasiadasPaginas);
    QCOMPARE(r.PaginasFichero, 1100);
    QCOMPARE(r.Sitio, PaginasMaximas);
    QVERIFY(r.Paginas.isEmpty());
    QCOMPARE(avisos, 0);  // no page was read
    QVERIFY(QDir(d1.path()).entryList(QDir::Files).isEmpty());
    OpcionesImportacion recortar;
    recortar.Recortar = true;
    const qint32 id = Guardar({fuente}, recortar);
    QVERIFY(id > 0);
    QCOMPARE(ContarPaginas(QString::number(id), RutaVolumenes() + NombreVolumen(0)),
             PaginasMaximas);
    QCOMPARE(FilaOriginal(id, 1), Leer(fuente));
    // A file larger than a volume takes is refused, before anything is read of its pages.
    OpcionesImportacion pequeno;
    pequeno.Recortar = true;
    pequeno.BytesMaximos = QFileInfo(fuente).size() - 1;
    QTemporaryDir d2;
    const ResultadoImportacion grande = ImportarFicheros({fuente}, d2.path(), 0, {}, pequeno);
    QCOMPARE(grande.Fallo, FalloImportacion::OriginalEnorme);
    QVERIFY(TextoFalloImportacion(grande).contains(QString::number(QFileInfo(fuente).size())));
  }

  // A document mixes scanned pages and pages of originals in its own order; one stored before
  // originals were kept still reads as it did; a save that reorders keeps one original.
  void mezclaYDocumentosAnteriores() {
    QVERIFY(Escribir(Ruta(QStringLiteral("escaneo1.jpg")), Jpeg(QSize(200, 280), Qt::red)));
    QVERIFY(Escribir(Ruta(QStringLiteral("escaneo2.jpg")), Jpeg(QSize(220, 300), Qt::green)));
    QVERIFY(PdfTexto(Ruta(QStringLiteral("dos.pdf")), 2));
    // Stored the way scans and older imports are: pictures in their rows.
    QString volumen;
    QVERIFY(
        GrabarPaginas(QStringLiteral("7"), volumen, true, {Ruta(QStringLiteral("escaneo1.jpg"))}));
    QCOMPARE(Pagina(7, 1), Leer(Ruta(QStringLiteral("escaneo1.jpg"))));
    QCOMPARE(LectorPagina(Pagina(7, 1)).Tamano(), QSize(200, 280));

    // Scan, PDF page 2, scan, PDF page 1.
    QTemporaryDir d;
    const ResultadoImportacion r = ImportarFicheros({Ruta(QStringLiteral("dos.pdf"))}, d.path(), 0);
    QCOMPARE(r.Paginas.size(), 2);
    const QStringList orden{Ruta(QStringLiteral("escaneo1.jpg")), r.Paginas[1].Fichero,
                            Ruta(QStringLiteral("escaneo2.jpg")), r.Paginas[0].Fichero};
    QVERIFY(GrabarPaginas(QStringLiteral("8"), volumen, true, orden));
    QCOMPARE(Pagina(8, 1), Leer(orden[0]));
    QCOMPARE(Pagina(8, 3), Leer(orden[2]));
    ReferenciaOriginal a, b;
    QVERIFY(LeerReferencia(Pagina(8, 2), &a));
    QVERIFY(LeerReferencia(Pagina(8, 4), &b));
    QCOMPARE(a.Pagina, 2);
    QCOMPARE(b.Pagina, 1);
    QCOMPARE(a.Numero, 1);
    QCOMPARE(b.Numero, 1);
    QCOMPARE(FilaOriginal(8, 1), Leer(Ruta(QStringLiteral("dos.pdf"))));
    QVERIFY(FilaOriginal(8, 2) == "sin fila");

    // Stored again without the scans, read back out of the volume as the screen does when a
    // document is changed: the original stays, once.
    QTemporaryDir copia;
    QStringList otra;
    for (int n : {4, 2}) {
      const QString f = copia.path() + QStringLiteral("/g%1").arg(n);
      QVERIFY(Escribir(f, Pagina(8, n)));
      otra << f;
    }
    QVERIFY(GrabarPaginas(QStringLiteral("8"), volumen, false, otra));
    QCOMPARE(ContarPaginas(QStringLiteral("8"), RutaVolumenes() + volumen), 2);
    QCOMPARE(FilaOriginal(8, 1), Leer(Ruta(QStringLiteral("dos.pdf"))));
    // Without the scans, no page is a picture any more; dropping the PDF's pages drops it.
    QVERIFY(
        GrabarPaginas(QStringLiteral("8"), volumen, false, {Ruta(QStringLiteral("escaneo2.jpg"))}));
    QVERIFY(FilaOriginal(8, 1) == "sin fila");
  }

  // The transfer to a CD-ROM file and the compaction carry the original with the pages; the
  // check reads every original against its SHA-256 and tells one altered.
  void traspasoCompactacionYComprobacion() {
    QVERIFY(PdfTexto(Ruta(QStringLiteral("tres.pdf")), 3, true));
    QString volumen;
    const qint32 id = Guardar({Ruta(QStringLiteral("tres.pdf"))}, {}, &volumen);
    QVERIFY(id > 0);

    // The first pass of the transfer copies the document's rows into the new file.
    const QString traspaso = m_entorno->Carpeta() + QStringLiteral("/CD001.MDB");
    QVERIFY(CrearVolumenImagen(traspaso));
    QList<DocumentoTraspaso> documentos;
    QVERIFY(DocumentosATraspasar({}, documentos));
    QCOMPARE(documentos.size(), 1);
    QCOMPARE(CopiarDocumentos(documentos, traspaso).Estado, EstadoCopia::Copiado);
    documentos.clear();
    OlvidarOriginales();
    QByteArray fila;
    QCOMPARE(LeerImagen(QString::number(id), traspaso, fila, nullptr, -1), LecturaImagen::Leida);
    DatosOriginal o;
    QByteArray bytes;
    QVERIFY(AbrirOriginal(fila, &o, &bytes));
    QCOMPARE(bytes, Leer(Ruta(QStringLiteral("tres.pdf"))));
    // Drawn from the file on the disc.
    QVERIFY(!LectorPagina(Pagina(id, 3, traspaso)).Leer(QSize(80, 113)).isNull());

    // Compaction rewrites the volume; the original comes out whole.
    SoltarVolumenes();
    QTemporaryDir trabajo;
    QCOMPARE(CompactarFichero(volumen, trabajo.path()).Estado, EstadoCompactacion::Compactada);
    OlvidarOriginales();
    QCOMPARE(FilaOriginal(id, 1), Leer(Ruta(QStringLiteral("tres.pdf"))));

    InformeComprobacion sano = ComprobarArchivo(Conexion, RutaVolumenes(), {}, true);
    QVERIFY2(sano.Sano(), qPrintable(TextoInforme(sano)));
    QVERIFY(sano.Paginas.isEmpty());

    // One byte of the original changed behind the program's back (its header kept).
    SoltarVolumenes();
    {
      bd::Conexion v;
      QCOMPARE(v.Abrir(volumen), bd::Apertura::Abierta);
      QByteArray datos = v.Escalar(QStringLiteral("select datos from imgpedidos where "
                                                  "iddocumento=? and idimagen=-1"),
                                   {id})
                             .toByteArray();
      QVERIFY(datos.size() > 1000);
      datos[datos.size() - 100] = char(datos.at(datos.size() - 100) ^ 0x20);
      QVERIFY(v.Ejecutar(QStringLiteral("update imgpedidos set datos=? where iddocumento=? and "
                                        "idimagen=-1"),
                         {datos, id}));
    }
    const InformeComprobacion alterado = ComprobarArchivo(Conexion, RutaVolumenes(), {}, true);
    bool visto = false;
    for (const PaginaConFallo& p : alterado.Paginas)
      if (p.IdDocumento == id && p.Pagina == -1 && p.Causa == PaginaConFallo::Alterada &&
          p.Detalle.contains(QStringLiteral("tres.pdf")))
        visto = true;
    QVERIFY2(visto, qPrintable(TextoInforme(alterado)));
  }
};

QTEST_MAIN(TstOriginales)
#include "tst_originales.moc"
