// The export of the archive, through the program itself (karvolenta --export) on real encrypted
// files: scanned pages of several documents, a document whose transfer file is on a medium that
// is not there, one without an image; the folder's files and index checked against the archive;
// the filters; the names the files get; a full disk; a folder that is not empty.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <sys/resource.h>

#include <csignal>

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/MExportar.h"
#include "app/Principal.h"
#include "base/Carpetas.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "documents/ExportacionArchivo.h"
#include "documents/ImportacionPaginas.h"
#include "platform/DocumentoPdf.h"
#include "platform/Rutas.h"
#include "platform/db/Conexion.h"
#include "support/Entorno.h"
#include "support/ValoresPrueba.h"
#include "volumes/VolumenesImagen.h"

namespace {

// Runs the built program as a child process on a fresh archive and checks what it leaves behind:
// exit code, messages, folder and untouched archive. Qt Test calls init before each case and each
// data row; it makes the archive and four documents, and Documento keeps the JPEG bytes it stores
// in m_paginas for later comparison with the PDFs. Programa returns the run's result in a Salida,
// and Indice reads the exported index.json. Cases close the shared Conexion before they start the
// program and reopen it when they need to query the archive again. The screen, the file names and
// the code ranges are tested inside the test's own process.
struct Salida {
  // Stays -1 when the program does not start, does not end in time or crashes; a normal exit on
  // this platform gives 0 to 255, so -1 matches none of the codes the cases expect.
  int Codigo = -1;
  QString Texto, Errores;
};

// The program as a scheduled job runs it; `limiteFicheros` stands for a full disk: the largest
// file the process may write.
Salida Programa(const QStringList& argumentos, qint64 limiteFicheros = 0,
                const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  // The default argument is evaluated at each call, so variables the test environment has set by
  // then reach the program too.
  p.setProcessEnvironment(entorno);
  // The modifier runs in the child between fork and exec, so the test process keeps its own limit.
  // SIGXFSZ stays ignored across exec: a write past the limit then fails with an error the program
  // can report, where the default action would kill it.
  if (limiteFicheros > 0)
    p.setChildProcessModifier([limiteFicheros] {
      ::signal(SIGXFSZ, SIG_IGN);
      // The current limits are read first so that setrlimit gets the hard limit back unchanged;
      // just the soft one is lowered.
      rlimit r{};
      ::getrlimit(RLIMIT_FSIZE, &r);
      r.rlim_cur = rlim_t(limiteFicheros);
      ::setrlimit(RLIMIT_FSIZE, &r);
    });
  p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../karvolenta"), argumentos);
  Salida s;
  // After two minutes the result goes back with Codigo at -1 and both texts empty, and the
  // destructor of QProcess kills a child still running.
  if (!p.waitForFinished(120000)) return s;
  // exitCode means nothing after a crash, so a crash is turned into -1.
  s.Codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  s.Texto = QString::fromUtf8(p.readAllStandardOutput());
  s.Errores = QString::fromUtf8(p.readAllStandardError());
  return s;
}

// A scanned page as a JPEG: noise over a colour, so that it does not shrink to nothing.
QByteArray Jpeg(const QColor& color, int ancho) {
  // The height follows from the width in whole numbers: 200 gives 200 * 4 / 3 = 266, and 150 gives
  // 200.
  QImage imagen(ancho, ancho * 4 / 3, QImage::Format_RGB32);
  imagen.fill(color);
  // The seed comes from colour and width, so a page has the same noise on each run, while pages of
  // different colours and widths differ from one another.
  QRandomGenerator azar(quint32(color.rgb()) ^ quint32(ancho));
  // About one pixel in three gets a random colour; the mask sets the top byte, which is the alpha
  // in Qt's pixel values.
  for (int y = 0; y < imagen.height(); ++y)
    for (int x = 0; x < imagen.width(); ++x)
      if (azar.bounded(3) == 0) imagen.setPixel(x, y, azar.generate() | 0xff000000u);
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  imagen.save(&b, "JPEG", 80);
  return datos;
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A missing or malformed index.json falls through each step to an empty array, so callers detect
// it by comparing the count or the list of codes.
QJsonArray Indice(const QString& carpeta) {
  return QJsonDocument::fromJson(Leer(carpeta + QStringLiteral("/index.json")))
      .object()
      .value(QStringLiteral("documents"))
      .toArray();
}

}  // namespace

// One object serves all the cases, so whatever its members hold has to be set anew in init.
class TstExportacion : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;
  // Folder of the image volumes, kept without a final separator; the setting gets it through
  // PonerBarra.
  QString m_imagenes;
  // The stored pages of each document in page order, by document code. Documents without pages
  // have no entry.
  QMap<qint64, QList<QByteArray>> m_paginas;

  // Inserts the record through the shared connection and the pages through a connection of its own
  // to the volume, closed on return. A failed check leaves just this method, but Qt still counts
  // the case as failed.
  void Documento(qint64 id, qint64 categoria, const QDate& fecha, const QString& descripcion,
                 const QString& base, const QList<QByteArray>& paginas = {}) {
    // The date passed in goes to fechadocumento, the one the date filters are tested on; fecha is
    // the same for all documents.
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, "
                       "basedocumento, fechadocumento, fecha, usuario) values (?, ?, ?, ?, ?, ?, 0)"),
        {id, descripcion, categoria, base, fecha, QDate(2026, 12, 15)}));
    // Documents 3 and 4 end here: they have a record but no pages, and no volume is opened for
    // them.
    if (paginas.isEmpty()) return;
    bd::Conexion v;
    // The volume must exist already, which is why init creates it before the first document.
    QCOMPARE(v.Abrir(LocalizarVolumen(RutaVolumenes() + base)), bd::Apertura::Abierta);
    // Pages are numbered from 1: the three images of document 1 become pages 1, 2 and 3.
    for (int p = 0; p < paginas.size(); ++p)
      QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (?, ?, ?)"),
                         {id, p + 1, ImagenGuardada(v, id, p + 1, paginas.at(p))}));
    // Reached only when all the inserts have passed, since a failed check returns earlier; the map
    // therefore holds nothing that was not stored.
    m_paginas.insert(id, paginas);
  }

  // The archive's files, byte for byte: the export must leave them as they were.
  QMap<QString, QByteArray> Ficheros() const {
    // The map goes from path to content, so a file added, removed or altered makes two readings
    // differ. Only .mdb files count, in either letter case; other files in those folders may
    // change freely.
    QMap<QString, QByteArray> f;
    if (EntornoPrueba::EnServidor()) return f;
    for (const QString& carpeta : {RutaBDD, m_imagenes})
      for (const QFileInfo& i : QDir(carpeta).entryInfoList(QDir::Files))
        if (i.suffix().compare(QLatin1String("mdb"), Qt::CaseInsensitive) == 0)
          f.insert(i.filePath(), Leer(i.filePath()));
    return f;
  }

 private slots:
  void init() {
    // Language 0 is Catalan, and the messages expected below are written in it.
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    // The program started by the test speaks the user's language.
    QVERIFY(GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("0")));
    m_imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
    QVERIFY(QDir().mkpath(m_imagenes));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(m_imagenes)));
    QVERIFY(CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)));
    QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
    // The medium of the transfer files: a folder that holds none of them.
    const QString soporte = m_entorno->Carpeta() + QStringLiteral("/llapis");
    // The folder exists but is empty, so what document 3 lacks is its transfer file and not the
    // medium's folder.
    QVERIFY(QDir().mkpath(soporte));
    QVERIFY(GrabarClaveReg(QStringLiteral("CDROM"), PonerBarra(soporte)));
    // The categories split the documents for the filters: 1 has documents 1 and 3, 2 has documents
    // 2 and 4. The full check joins on them, so a document without one would drop out of its
    // query.
    QVERIFY(Conexion.Ejecutar(QStringLiteral(
        "insert into categorias(idcategoria, nombre) values (1, 'Factures'), (2, 'Albarans')")));
    // Without this the pages of the previous case would remain in the map.
    m_paginas.clear();
    // Three pages are needed here: discoPle sets a limit that one page fits and the three together
    // do not.
    Documento(1, 1, QDate(2024, 1, 5), QStringLiteral("FACTURA GENER"),
              QStringLiteral("Imagen0.mdb"),
              {Jpeg(Qt::red, 200), Jpeg(Qt::green, 180), Jpeg(Qt::blue, 160)});
    // The slash, colon, quotes and angle brackets are there to exercise both the cleaning of file
    // names and the quoting in the CSV.
    Documento(2, 2, QDate(2024, 2, 9), QStringLiteral("ALBARÀ 3/2024: \"URGENT\" <COPIA>"),
              QStringLiteral("Imagen0.mdb"), {Jpeg(Qt::yellow, 150)});
    Documento(3, 1, QDate(2024, 3, 1), QStringLiteral("CONTRACTE ANTIC"),
              QStringLiteral("$$$CD009.MDB"));
    Documento(4, 2, QDate(2024, 4, 2), QStringLiteral("SENSE IMATGE"), QString());
  }

  void cleanup() {
    // The connection is closed while the environment that its file belongs to still exists. Cases
    // that ended with it closed simply reach a second Cerrar.
    Conexion.Cerrar();
    m_entorno.reset();
  }

  // Every document is in the index with its record's fields; the exported ones as a PDF whose
  // pages are the stored pages, byte for byte, with the SHA-256 the index gives; the document
  // on a medium that is not there is listed as absent, the one without an image as such.
  void exportacionCompleta() {
    const QMap<QString, QByteArray> antes = Ficheros();
    const QString destino = m_entorno->Carpeta() + QStringLiteral("/fora");
    Conexion.Cerrar();
    const Salida s = Programa({QStringLiteral("--export"), destino});
    QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
    // The counts add up: 2 exported, 1 without image and 1 absent make 4. An absent document does
    // not make the run fail, as the exit code is still 0.
    QVERIFY2(s.Texto.startsWith(QStringLiteral("Exportació acabada a ") +
                                QDir::toNativeSeparators(destino) +
                                QStringLiteral(". Documents: 4; exportats: 2; sense imatge: 1; "
                                               "absents (en un suport que no hi és, o il·legibles): 1. "
                                               "Fitxers: 2, tots comprovats.")),
             qPrintable(s.Texto));
    QVERIFY(s.Texto.contains(QStringLiteral("Documents absents: 3")));
    // Compared before Conexion is opened again, so nothing that reopening might do to the files
    // can be taken for the export's work.
    QCOMPARE(Ficheros(), antes);

    QCOMPARE(Conexion.Abrir(PonerBarra(RutaBDD) + NombreFicheroBDD), bd::Apertura::Abierta);
    const QJsonArray indice = Indice(destino);
    QCOMPARE(indice.size(), 4);
    QStringList nombres;
    // Ordered by code because row i is compared with entry i of the index; the index must
    // therefore be in code order too.
    bd::Consulta c = Conexion.Seleccionar(QStringLiteral(
        "select d.iddocumento, d.descripcion, d.idcategoria, c.nombre, d.fechadocumento, "
        "d.basedocumento from documentos d join categorias c on c.idcategoria = d.idcategoria "
        "order by 1"));
    int i = 0;
    // The counter is checked after the loop: a query that failed would end it at once, and the
    // case would otherwise pass without comparing anything.
    for (; c.Valida() && !c.Fin(); c.Siguiente(), ++i) {
      const QJsonObject d = indice.at(i).toObject();
      const qint64 id = c.Valor(0).toLongLong();
      QCOMPARE(d.value(QStringLiteral("IdDocumento")).toInteger(), id);
      QCOMPARE(d.value(QStringLiteral("Descripcion")).toString(), c.Valor(1).toString());
      QCOMPARE(d.value(QStringLiteral("IdCategoria")).toInteger(), c.Valor(2).toLongLong());
      QCOMPARE(d.value(QStringLiteral("Categoria")).toString(), c.Valor(3).toString());
      // Only the first ten characters count, the ISO date such as 2024-01-05, so a time after it
      // makes no difference.
      QCOMPARE(d.value(QStringLiteral("FechaDocumento")).toString(),
               c.Valor(4).toString().left(10));
      QCOMPARE(d.value(QStringLiteral("BaseDocumento")).toString(), c.Valor(5).toString());
      const QJsonArray ficheros = d.value(QStringLiteral("Ficheros")).toArray();
      const QString estado = d.value(QStringLiteral("Estado")).toString();
      if (id == 3 || id == 4) {
        QCOMPARE(estado, id == 3 ? QStringLiteral("absent") : QStringLiteral("no-image"));
        QVERIFY(ficheros.isEmpty());
        continue;
      }
      QCOMPARE(estado, QStringLiteral("exported"));
      // One PDF per document, whatever its pages: the three of document 1 share a file.
      QCOMPARE(ficheros.size(), 1);
      const QJsonObject f = ficheros.at(0).toObject();
      const QString nombre = f.value(QStringLiteral("name")).toString();
      nombres.append(nombre);
      const QByteArray pdf = Leer(destino + QLatin1Char('/') + nombre);
      QCOMPARE(f.value(QStringLiteral("sha256")).toString().toLatin1(),
               QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex());
      QCOMPARE(f.value(QStringLiteral("size")).toInteger(), pdf.size());
      QCOMPARE(d.value(QStringLiteral("Paginas")).toInt(), m_paginas.value(id).size());
      // This compiles beside the local variable pdf because a name before :: is looked up among
      // namespaces and types only.
      pdf::EstadoPdf e;
      auto leido = pdf::DocumentoPdf::Abrir(destino + QLatin1Char('/') + nombre, &e);
      QVERIFY(leido);
      QCOMPARE(leido->Paginas(), m_paginas.value(id).size());
      // Finding each JPEG as one unbroken run of bytes shows that the pages were embedded as
      // stored, not compressed again.
      for (const QByteArray& pagina : m_paginas.value(id)) QVERIFY(pdf.contains(pagina));
    }
    QCOMPARE(i, 4);
    // The code is padded to six digits and each forbidden character becomes an underscore: 3/2024:
    // turns into 3_2024_ and <COPIA> into _COPIA_.
    QCOMPARE(nombres, (QStringList{QStringLiteral("000001 FACTURA GENER.pdf"),
                                   QStringLiteral("000002 ALBARÀ 3_2024_ _URGENT_ _COPIA_.pdf")}));
    // The exact list also shows that no temporary file is left in the folder.
    QCOMPARE(QDir(destino).entryList(QDir::Files, QDir::Name),
             (QStringList{nombres.at(0), nombres.at(1), QStringLiteral("index.csv"),
                          QStringLiteral("index.json")}));
    // Lines end in CR LF, and the empty piece after the last one is skipped; five lines are the
    // heading and four documents, so line n belongs to document n.
    const QStringList csv =
        QString::fromUtf8(Leer(destino + QStringLiteral("/index.csv"))).split(QStringLiteral("\r\n"),
                                                                             Qt::SkipEmptyParts);
    QCOMPARE(csv.size(), 5);
    QVERIFY(csv.at(0).startsWith(QStringLiteral("IdDocumento,Descripcion,IdCategoria")));
    // A field with quotes is enclosed in quotes and each inner one is doubled, so "URGENT" appears
    // as ""URGENT"".
    QVERIFY2(csv.at(2).startsWith(QStringLiteral(
                 "2,\"ALBARÀ 3/2024: \"\"URGENT\"\" <COPIA>\",2,Albarans,2024-02-09,")),
             qPrintable(csv.at(2)));
    QVERIFY(csv.at(3).contains(QStringLiteral(",$$$CD009.MDB,absent,0,,")));

    // Again into the same folder: refused, nothing written over.
    const QByteArray indiceAntes = Leer(destino + QStringLiteral("/index.json"));
    Conexion.Cerrar();
    const Salida otra = Programa({QStringLiteral("--export"), destino});
    // A refused folder gives 1, apart from the 2 of wrong options and the 4 of a write that fails.
    QCOMPARE(otra.Codigo, 1);
    QVERIFY2(otra.Errores.contains(QStringLiteral("no és buida")), qPrintable(otra.Errores));
    QCOMPARE(Leer(destino + QStringLiteral("/index.json")), indiceAntes);
  }

  // The Utilities screen: the folder typed, the export run, its outcome in a box and on the
  // screen; a second run into the same folder is refused with the reason.
  void pantalla() {
    // This case works in the test's own process, so Conexion stays open for the screen to use.
    Principal principal;
    principal.show();
    principal.AccionMenu(312);
    QMdiSubWindow* sub = principal.Area()->activeSubWindow();
    auto* m = sub ? qobject_cast<MExportar*>(sub->widget()) : nullptr;
    QVERIFY(m);
    QCOMPARE(m->windowTitle(), QStringLiteral("Exportar arxiu ( F1 - Ajuda ) "));
    const QString destino = m_entorno->Carpeta() + QStringLiteral("/pantalla");
    // The fields are found by object name; renaming one in the screen makes findChild return null
    // here.
    m->findChild<QLineEdit*>(QStringLiteral("TCarpeta"))->setText(destino);
    m->findChild<QLineEdit*>(QStringLiteral("TCodigoDesde"))->setText(QStringLiteral("1"));
    m->findChild<QLineEdit*>(QStringLiteral("TCodigoHasta"))->setText(QStringLiteral("2"));
    RespuestasModales cajas;
    // Both answers are queued beforehand, one for the box of each click, because a modal box would
    // otherwise hold the test inside mouseClick.
    cajas.Boton(QMessageBox::Ok);
    cajas.Boton(QMessageBox::Ok);
    QTest::mouseClick(m->findChild<QPushButton*>(QStringLiteral("BExportar")), Qt::LeftButton);
    QCOMPARE(cajas.Vistas().size(), 1);
    QCOMPARE(cajas.Vistas().first().Icono, QMessageBox::Information);
    QVERIFY2(cajas.Vistas().first().Texto.contains(QStringLiteral("Documents: 2; exportats: 2")),
             qPrintable(cajas.Vistas().first().Texto));
    QCOMPARE(m->TextoMostrado(), cajas.Vistas().first().Texto);
    QCOMPARE(Indice(destino).size(), 2);
    // The fields still hold the same folder, now with files in it, so this click has to end in the
    // refusal.
    QTest::mouseClick(m->findChild<QPushButton*>(QStringLiteral("BExportar")), Qt::LeftButton);
    QCOMPARE(cajas.Vistas().size(), 2);
    QCOMPARE(cajas.Vistas().at(1).Texto,
             QStringLiteral("La carpeta ") + QDir::toNativeSeparators(destino) +
                 QStringLiteral(" no és buida: escolliu una carpeta nova o buida."));
    QCOMPARE(Indice(destino).size(), 2);
  }

  // The check's report from the command line writes its date in the user's language's form,
  // on a system whose own locale is C.
  void fechasDelInformeEnElIdioma_data() {
    QTest::addColumn<int>("idioma");
    QTest::addColumn<QString>("titulo");
    QTest::newRow("català") << 0 << "Comprovació";
    QTest::newRow("castellano") << 1 << "Comprobación";
  }
  void fechasDelInformeEnElIdioma() {
    QFETCH(int, idioma);
    QFETCH(QString, titulo);
    QVERIFY(GrabarClaveReg(QStringLiteral("Idioma"), QString::number(idioma)));
    Conexion.Cerrar();
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LC_TIME take precedence over LANG, so the C locale set below would have no effect
    // on dates if they were inherited.
    for (const char* v : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANGUAGE"})
      entorno.remove(QLatin1String(v));
    entorno.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    const QLocale local(idioma == 0 ? QLocale::Catalan : QLocale::Spanish, QLocale::Spain);
    // The date is taken before and after the run and either is accepted, as the run may pass
    // midnight.
    const QDate antes = QDate::currentDate();
    const Salida s = Programa({QStringLiteral("--check")}, 0, entorno);
    const QDate despues = QDate::currentDate();
    // Both codes are accepted because this case is about the report's date, not about what the
    // check finds.
    QVERIFY2(s.Codigo == 0 || s.Codigo == 1, qPrintable(s.Errores));
    QVERIFY2(s.Texto.contains(titulo), qPrintable(s.Texto));
    // The space after the date keeps it from matching the beginning of a longer number.
    QVERIFY2(s.Texto.contains(local.toString(antes, QLocale::ShortFormat) + QLatin1Char(' ')) ||
                 s.Texto.contains(local.toString(despues, QLocale::ShortFormat) + QLatin1Char(' ')),
             qPrintable(s.Texto));
    // Not the C locale's "4 Jan 2027".
    QVERIFY2(!s.Texto.contains(QLocale::c().toString(antes, QStringLiteral("MMM"))),
             qPrintable(s.Texto));
  }

  // A document imported from files goes out as those files, byte for byte, each once.
  void originales() {
    QImage imagen(120, 90, QImage::Format_RGB32);
    imagen.fill(QColor(10, 120, 40));
    const QString png = m_entorno->Carpeta() + QStringLiteral("/escaneig.png");
    QVERIFY(imagen.save(png, "PNG"));
    QTemporaryDir paginas;
    // The pages' files are written in this temporary folder, so it has to last until GrabarPaginas
    // has stored them.
    const ResultadoImportacion r = ImportarFicheros({png}, paginas.path(), 0);
    QCOMPARE(r.Fallo, FalloImportacion::Ninguno);
    QStringList rutas;
    for (const PaginaNueva& p : r.Paginas) rutas << p.Fichero;
    QString volumen;
    // The call fills in volumen, which the record inserted next needs as its basedocumento.
    QVERIFY(GrabarPaginas(QStringLiteral("5"), volumen, true, rutas));
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into documentos(iddocumento, descripcion, idcategoria, "
                       "basedocumento, usuario, fecha, fechadocumento) values "
                       "(5, 'IMPORTAT', 1, ?, 0, '2027-01-04', '2027-01-04')"),
        {volumen}));
    const QString destino = m_entorno->Carpeta() + QStringLiteral("/originals");
    Conexion.Cerrar();
    // The filter leaves out the four documents made by init, hence the single entry in the index.
    const Salida s = Programa({QStringLiteral("--export"), destino, QStringLiteral("--codes"),
                               QStringLiteral("5")});
    QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
    const QJsonArray indice = Indice(destino);
    QCOMPARE(indice.size(), 1);
    const QJsonArray ficheros = indice.at(0).toObject().value(QStringLiteral("Ficheros")).toArray();
    QCOMPARE(ficheros.size(), 1);
    // The extension is the imported file's own, png, and not the pdf of scanned documents.
    QCOMPARE(ficheros.at(0).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("000005 IMPORTAT.png"));
    QCOMPARE(Leer(destino + QStringLiteral("/000005 IMPORTAT.png")), Leer(png));
    QCOMPARE(ficheros.at(0).toObject().value(QStringLiteral("sha256")).toString().toLatin1(),
             QCryptographicHash::hash(Leer(png), QCryptographicHash::Sha256).toHex());
  }

  void filtros_data() {
    QTest::addColumn<QStringList>("opciones");
    QTest::addColumn<QList<qint64>>("codigos");
    QTest::newRow("codis") << QStringList{QStringLiteral("--codes"), QStringLiteral("2-3")}
                           << QList<qint64>{2, 3};
    QTest::newRow("des d'un codi") << QStringList{QStringLiteral("--codes"), QStringLiteral("3-")}
                                   << QList<qint64>{3, 4};
    // Document 4 has no image and is still expected: the filters decide what enters the index, not
    // what can be exported.
    QTest::newRow("categoria") << QStringList{QStringLiteral("--category"), QStringLiteral("2")}
                               << QList<qint64>{2, 4};
    // Dates are read day first and both ends are included: document 2 is of 9 February and
    // document 3 of 1 March.
    QTest::newRow("dates") << QStringList{QStringLiteral("--from"), QStringLiteral("9/2/2024"),
                                          QStringLiteral("--to"), QStringLiteral("01/03/2024")}
                           << QList<qint64>{2, 3};
    // Filters narrow one another: codes 1-4 take all four, category 1 leaves 1 and 3, and the last
    // date leaves 1. The date here is in ISO form, also accepted.
    QTest::newRow("tot junt") << QStringList{QStringLiteral("--codes"), QStringLiteral("1-4"),
                                             QStringLiteral("--category"), QStringLiteral("1"),
                                             QStringLiteral("--to"), QStringLiteral("2024-02-01")}
                              << QList<qint64>{1};
  }
  void filtros() {
    QFETCH(QStringList, opciones);
    QFETCH(QList<qint64>, codigos);
    const QString destino = m_entorno->Carpeta() + QStringLiteral("/filtre");
    Conexion.Cerrar();
    const Salida s = Programa(QStringList{QStringLiteral("--export"), destino} + opciones);
    QVERIFY2(s.Codigo == 0, qPrintable(s.Texto + s.Errores));
    QList<qint64> exportados;
    for (const QJsonValue& v : Indice(destino))
      exportados.append(v.toObject().value(QStringLiteral("IdDocumento")).toInteger());
    QCOMPARE(exportados, codigos);
  }

  void opcionesErroneas_data() {
    QTest::addColumn<QStringList>("argumentos");
    QTest::newRow("codis") << QStringList{QStringLiteral("--export"), QStringLiteral("x"),
                                          QStringLiteral("--codes"), QStringLiteral("a-b")};
    QTest::newRow("codis al revés") << QStringList{QStringLiteral("--export"), QStringLiteral("x"),
                                                   QStringLiteral("--codes"), QStringLiteral("9-2")};
    // Well formed, but February has no day 31, so the calendar is checked as well as the pattern.
    QTest::newRow("data") << QStringList{QStringLiteral("--export"), QStringLiteral("x"),
                                         QStringLiteral("--from"), QStringLiteral("31/02/2024")};
    QTest::newRow("categoria") << QStringList{QStringLiteral("--export"), QStringLiteral("x"),
                                              QStringLiteral("--category"), QStringLiteral("-1")};
    QTest::newRow("sense --export") << QStringList{QStringLiteral("--codes"), QStringLiteral("1")};
  }
  void opcionesErroneas() {
    QFETCH(QStringList, argumentos);
    Conexion.Cerrar();
    const Salida s = Programa(argumentos);
    QCOMPARE(s.Codigo, 2);
    // The program inherits the test's working directory, so this relative path is the same folder
    // for both; wrong options must be refused before it is created.
    QVERIFY(!QFileInfo::exists(QStringLiteral("x")));
  }

  // The disk gives out after the first PDF: the export stops there and says where, the index of
  // what was written is left only if it fits, and the archive is as it was.
  void discoPle() {
    const QMap<QString, QByteArray> antes = Ficheros();
    const QString destino = m_entorno->Carpeta() + QStringLiteral("/ple");
    Conexion.Cerrar();
    // Room for each page of the first document, not for the PDF of all three.
    qint64 mayor = 0;
    for (const QByteArray& p : m_paginas.value(1)) mayor = qMax(mayor, qint64(p.size()));
    // With a largest page of, say, 60,000 bytes the limit is 64,096: a file of any one page fits,
    // but a PDF holding all three noisy JPEGs does not.
    const Salida s = Programa({QStringLiteral("--export"), destino}, mayor + 4096);
    QCOMPARE(s.Codigo, 4);
    QVERIFY2(s.Errores.contains(QStringLiteral("L'exportació s'ha aturat al document 1: no s'ha "
                                               "pogut escriure ")),
             qPrintable(s.Errores));
    QVERIFY(s.Errores.contains(QStringLiteral("L'arxiu no ha canviat.")));
    QCOMPARE(Ficheros(), antes);
    // No half file: whatever is in the folder is whole.
    for (const QString& nombre : QDir(destino).entryList(QDir::Files))
      QVERIFY2(nombre == QLatin1String("index.csv") || nombre == QLatin1String("index.json"),
               qPrintable(nombre));
  }

  void nombres_data() {
    QTest::addColumn<qint64>("codigo");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("nombre");
    QTest::newRow("normal") << qint64(7) << "FACTURA" << "000007 FACTURA.pdf";
    QTest::newRow("separadors") << qint64(8) << "A/B\\C" << "000008 A_B_C.pdf";
    QTest::newRow("windows") << qint64(9) << "a:b*c?d\"e<f>g|h" << "000009 a_b_c_d_e_f_g_h.pdf";
    // A tab becomes a space and other control characters an underscore. The literal is cut in two
    // because "\x01c" would be read as a single escape.
    QTest::newRow("control") << qint64(10) << QStringLiteral("a\tb\x01" "c") << "000010 a b_c.pdf";
    QTest::newRow("punts finals") << qint64(11) << "FINAL..." << "000011 FINAL.pdf";
    // Without a description the space after the code goes too.
    QTest::newRow("buida") << qint64(12) << "" << "000012.pdf";
    QTest::newRow("codi llarg") << qint64(1234567) << "X" << "1234567 X.pdf";
    // The name is cut at 120 characters before the extension: 7 for the code and its space, then
    // 113 of the 300.
    QTest::newRow("llarga") << qint64(13) << QString(300, QLatin1Char('x'))
                            << QStringLiteral("000013 ") + QString(113, QLatin1Char('x')) +
                                   QStringLiteral(".pdf");
  }
  void nombres() {
    QFETCH(qint64, codigo);
    QFETCH(QString, descripcion);
    QFETCH(QString, nombre);
    QStringList usados;
    QCOMPARE(NombreExportacion(codigo, descripcion, QStringLiteral("pdf"), usados), nombre);
    // Taken (letter case aside): a number before the extension.
    QStringList otros{nombre.toUpper()};
    // The name returned is added to the list, which is why the same call next gives (3). The
    // number comes after the cut to length, so the longest name may pass 120 characters.
    const QString segundo = NombreExportacion(codigo, descripcion, QStringLiteral("pdf"), otros);
    QCOMPARE(segundo, nombre.left(nombre.size() - 4) + QStringLiteral(" (2).pdf"));
    QCOMPARE(NombreExportacion(codigo, descripcion, QStringLiteral("pdf"), otros),
             nombre.left(nombre.size() - 4) + QStringLiteral(" (3).pdf"));
  }

  void rangos_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("valido");
    QTest::addColumn<qint64>("desde");
    QTest::addColumn<qint64>("hasta");
    QTest::newRow("a-b") << "10-20" << true << qint64(10) << qint64(20);
    QTest::newRow("a-") << "10-" << true << qint64(10) << qint64(-1);
    // A leading hyphen means an open start, not a negative number; -1 stands for an end left open.
    QTest::newRow("-b") << "-20" << true << qint64(-1) << qint64(20);
    QTest::newRow("a") << "7" << true << qint64(7) << qint64(7);
    QTest::newRow("espais") << " 1 - 2 " << true << qint64(1) << qint64(2);
    QTest::newRow("al revés") << "5-1" << false << qint64(0) << qint64(0);
    QTest::newRow("text") << "a-b" << false << qint64(0) << qint64(0);
    QTest::newRow("buit") << "" << false << qint64(0) << qint64(0);
    // At least one end must be given.
    QTest::newRow("guió") << "-" << false << qint64(0) << qint64(0);
  }
  void rangos() {
    QFETCH(QString, texto);
    QFETCH(bool, valido);
    QFETCH(qint64, desde);
    QFETCH(qint64, hasta);
    qint64 a = 0, b = 0;
    QCOMPARE(LeerRangoCodigos(texto, a, b), valido);
    // After a refusal the two values are not looked at, so the zeros in those rows are only
    // fillers.
    if (!valido) return;
    QCOMPARE(a, desde);
    QCOMPARE(b, hasta);
  }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TstExportacion)
#include "tst_exportacion.moc"
