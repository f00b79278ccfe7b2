// The document query by the words of the documents' recognised text: the statement against a
// small archive whose texts went through the recognition queue (the text criterion alone and
// with the other four, letter case and accents, prefixes, phrases), typed text that is some
// engine's query syntax, the screen's excerpt column and its message for a text without words,
// and the document screen opened from the grid with the matching words marked on the page.

#include <QBuffer>
#include <QImageWriter>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include "app/Principal.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/TextosDocumentos.h"
#include "documents/MDocumentos.h"
#include "documents/VisorDocumento.h"
#include "platform/Rutas.h"
#include "platform/db/Conexion.h"
#include "search/ConsDocumentos.h"
#include "support/Entorno.h"
#include "volumes/VolumenesImagen.h"

namespace {

enum class ClaseTexto { Reconocido, Pendiente, EnBlanco };

struct Documento {
  qint32 Codigo;
  qint32 Categoria;
  const char* Fecha;  // as stored, or nullptr for none
  const char* Descripcion;
  ClaseTexto Clase;
  const char* Pagina;  // the recognised text of its one page
};

// A long text: a match in its middle has text cut away on both sides of the excerpt.
const char* const TextoLargo =
    "FACTURA NUM. 17 Condicions generals de venda aplicables a totes les comandes del client "
    "segons l'acord marc vigent EXPEDICIO DE MERCADERIA Transport a carrec del venedor fins a "
    "les installacions del comprador dins el termini pactat Data: 10/01/2024 Total 1.234,56 EUR";

// Categories 1 to 3; within a category no two documents share a date, so the grid's order is
// the query's own. Documents 6 and 8 have no text: 6 is still queued, 8 is a blank page.
const Documento Archivo[] = {
    {1, 1, "2024-01-10", "FACTURA GENER", ClaseTexto::Reconocido, TextoLargo},
    {2, 1, "2024-03-05", "FACTURA MARÇ", ClaseTexto::Reconocido,
     "Factura de la expedicio urgent. Veure la factura adjunta."},
    {3, 1, "2024-02-29", "CONTRACTE LLOGUER", ClaseTexto::Reconocido,
     "Contracte de lloguer. L'expedició es fa el dilluns. Signat per l'ex-director general."},
    {4, 2, "2023-12-31", "NOTA FINAL D'ANY", ClaseTexto::Reconocido,
     "Nota sobre l'expedient 2023/7: expedicion pendiente."},
    {5, 2, "2024-02-01", "INVENTARI", ClaseTexto::Reconocido,
     "Inventari de la COL·LECCIÓ de monedes d'or antigues, vegeu annex.pdf"},
    {6, 2, "2024-02-29", "SENSE TEXT EXPEDICIO", ClaseTexto::Pendiente, ""},
    {7, 3, "2024-03-06 10:30:00", "ACTA REUNIÓ", ClaseTexto::Reconocido,
     "Acta: el expedient va quedar obert. Punt l. L'ACTA s'aprova."},
    {8, 3, nullptr, "PAGINA BLANCA", ClaseTexto::EnBlanco, ""},
    {9, 2, "2024-03-01", "ALBARA 5 CAIXES", ClaseTexto::Reconocido,
     "Albarà expedicio 5 caixes; correu magatzem@empresa.cat web www.empresa.cat"},
};

const QSize TamanoPagina(600, 800);

// The recognised words of a page: what lies between blanks, each in a box of its own, in rows
// of six.
QList<PalabraPagina> PalabrasDe(const QString& texto) {
  QList<PalabraPagina> palabras;
  const QStringList trozos = texto.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < trozos.size(); ++i)
    palabras << PalabraPagina{trozos.at(i),
                              QRect(10 + int(i % 6) * 95, 20 + int(i / 6) * 30, 90, 24)};
  return palabras;
}

const Documento& DocumentoDe(qint32 codigo) {
  for (const Documento& d : Archivo)
    if (d.Codigo == codigo) return d;
  return Archivo[0];
}

// The boxes of the recognised words of a document, by their text, in the page's order.
QList<QRect> CajasDe(qint32 codigo, const QStringList& buscadas) {
  QList<QRect> cajas;
  for (const PalabraPagina& p : PalabrasDe(QString::fromUtf8(DocumentoDe(codigo).Pagina)))
    if (buscadas.contains(p.Texto)) cajas << p.Caja;
  return cajas;
}

QByteArray Jpeg(const QSize& tamano) {
  QImage img(tamano, QImage::Format_RGB32);
  img.fill(Qt::white);
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  QImageWriter(&b, "jpeg").write(img);
  return datos;
}

bool EscribirFichero(const QString& ruta, const QByteArray& datos) {
  QFile f(ruta);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(datos) == datos.size();
}

// The document's text as the recognition gives it: queued, claimed, delivered.
bool DarTexto(qint32 codigo, const TextoPagina& pagina) {
  if (!EncolarTexto(Conexion, codigo)) return false;
  const std::optional<EncargoTexto> encargo = TomarEncargo(Conexion);
  if (!encargo || encargo->IdDocumento != codigo) return false;
  return EntregarTexto(Conexion, *encargo, {pagina});
}

bool CrearArchivo(const QString& carpeta) {
  const QString imagenes = carpeta + QStringLiteral("/imagenes");
  const QString entrada = carpeta + QStringLiteral("/entrada");
  if (!QDir().mkpath(imagenes) || !QDir().mkpath(entrada) ||
      !GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(imagenes)) ||
      !CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)) ||
      !GrabarParametro(1000, QStringLiteral("1")) || !GrabarParametro(1001, QStringLiteral("0")))
    return false;
  const QList<QPair<qint32, QString>> categorias = {{1, QStringLiteral("Factures")},
                                                    {2, QStringLiteral("Notes")},
                                                    {3, QStringLiteral("Actes")}};
  for (const auto& c : categorias)
    if (!Conexion.Ejecutar(
            QStringLiteral("insert into Categorias(IdCategoria,Nombre) values (?,?)"),
            {c.first, c.second}))
      return false;
  const QByteArray imagen = Jpeg(TamanoPagina);
  for (const Documento& d : Archivo) {
    const QString fichero = entrada + QStringLiteral("/doc%1.jpg").arg(d.Codigo);
    QString volumen;
    if (!EscribirFichero(fichero, imagen) ||
        !GrabarImagen(QString::number(d.Codigo), volumen, true, fichero))
      return false;
    const QVariant fecha = d.Fecha ? QVariant(QString::fromLatin1(d.Fecha)) : QVariant();
    if (!Conexion.Ejecutar(QStringLiteral("insert into Documentos(IdDocumento,Descripcion,"
                                          "IdCategoria,BaseDocumento,Usuario,FechaDocumento) "
                                          "values (?,?,?,?,0,?)"),
                           {d.Codigo, QString::fromUtf8(d.Descripcion), d.Categoria, volumen,
                            fecha}))
      return false;
  }
  // One document at a time through the queue, so that each claim is the one just queued.
  for (const Documento& d : Archivo) {
    const QString texto = QString::fromUtf8(d.Pagina);
    switch (d.Clase) {
      case ClaseTexto::Reconocido:
        if (!DarTexto(d.Codigo, TextoPagina{1, texto,
                                            CodificarPalabras(TamanoPagina, PalabrasDe(texto)),
                                            MotivoSinTexto::Ninguno}))
          return false;
        break;
      case ClaseTexto::EnBlanco:
        if (!DarTexto(d.Codigo, TextoPagina{1, QString(), CodificarPalabras(TamanoPagina, {}),
                                            MotivoSinTexto::PaginaEnBlanco}))
          return false;
        break;
      case ClaseTexto::Pendiente:
        break;
    }
  }
  for (const Documento& d : Archivo)
    if (d.Clase == ClaseTexto::Pendiente && !EncolarTexto(Conexion, d.Codigo)) return false;
  return true;
}

QStringList Codigos(const ModeloConsDocumentos& m) {
  QStringList c;
  for (int i = 0; i < m.NumDocumentos(); ++i) c.append(m.CodigoFila(i));
  return c;
}

QString Errores() {
  QStringList e;
  for (const bd::ErrorMotor& error : Conexion.Errores())
    e << QString::number(error.Numero) + QLatin1Char(' ') + error.Descripcion;
  return e.join(QLatin1Char('\n'));
}

// The statement of the criteria run as the screen runs it: the codes listed, in order.
QString Buscar(const CriteriosDocumentos& criterios, FalloCriterio* fallo = nullptr) {
  const SentenciaDocumentos s = ComponerConsultaDocumentos(criterios, Conexion.EsServidor());
  if (fallo) *fallo = s.Fallo;
  if (s.Fallo != FalloCriterio::Ninguno) return QStringLiteral("(fallo)");
  ModeloConsDocumentos modelo;
  modelo.PonerColumnas(ColumnasConsultaDocumentos());
  Conexion.LimpiarErrores();
  switch (modelo.Llenar(Conexion, s)) {
    case ModeloConsDocumentos::Llenado::Error:
      return QStringLiteral("(error) ") + Errores();
    case ModeloConsDocumentos::Llenado::SinFilas:
      return QString();
    case ModeloConsDocumentos::Llenado::ConFilas:
      return Codigos(modelo).join(QLatin1Char(','));
  }
  return QString();
}

QLineEdit* CampoDe(QWidget* w, const char* nombre) {
  return w->findChild<QLineEdit*>(QLatin1String(nombre));
}

// The words typed into the field as a user types them, a key press for each character (an
// accented letter included, as a keyboard layout gives it).
void Teclear(QLineEdit* campo, const QString& texto) {
  campo->setFocus();
  campo->selectAll();
  for (QChar c : texto) {
    if (c.unicode() < 0x80)
      QTest::keyClick(campo, c.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, campo, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Double-clicks the row of the document in the query's grid; false when it is not listed.
bool DobleClicEn(ConsDocumentos* consulta, const QString& codigo) {
  QTableView* rejilla = consulta->Rejilla();
  for (int fila = 0; fila < consulta->Modelo()->NumDocumentos(); ++fila) {
    if (consulta->Modelo()->CodigoFila(fila) != codigo) continue;
    rejilla->scrollTo(rejilla->model()->index(fila, 2));
    const QRect celda = rejilla->visualRect(rejilla->model()->index(fila, 2));
    QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
    QTest::mouseDClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
    return true;
  }
  return false;
}

// Whether the document screen has redrawn its picture for its present size.
bool SinRedibujoPendiente(MDocumentos* p) {
  const auto* reloj = p->findChild<QTimer*>(QStringLiteral("RelojRedibujo"));
  return !reloj || !reloj->isActive();
}

}  // namespace

class TstBusquedaTexto : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  // Nothing here writes to the archive: one for every test.
  void initTestCase() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    QVERIFY(TablasTextos(Conexion));
    QVERIFY2(CrearArchivo(m_entorno->Carpeta()), qPrintable(Errores()));
  }
  void cleanupTestCase() { m_entorno.reset(); }

  // The text criterion alone and with each of the others: which documents, in the grid's order
  // (category, then newest first); "" means none.
  void consulta_data() {
    QTest::addColumn<QString>("categoria");
    QTest::addColumn<QString>("fechaIni");
    QTest::addColumn<QString>("fechaFin");
    QTest::addColumn<QString>("docIni");
    QTest::addColumn<QString>("docFin");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");

    const auto fila = [](const char* nombre, const char* categoria, const char* fechaIni,
                         const char* fechaFin, const char* docIni, const char* docFin,
                         const char* descripcion, const char* texto, const char* esperado) {
      QTest::newRow(nombre) << QString::fromUtf8(categoria) << QString::fromUtf8(fechaIni)
                            << QString::fromUtf8(fechaFin) << QString::fromUtf8(docIni)
                            << QString::fromUtf8(docFin) << QString::fromUtf8(descripcion)
                            << QString::fromUtf8(texto) << QString::fromUtf8(esperado);
    };
    // Letter case and accents do not count, on either side: documents 1 ("EXPEDICIO"), 2 and 9
    // ("expedicio") and 3 ("L'expedició"), never 4's "expedicion".
    fila("accent tecleado", "", "", "", "", "", "", "expedició", "2,3,1,9");
    fila("mayusculas con accent", "", "", "", "", "", "", "EXPEDICIÓ", "2,3,1,9");
    fila("sin accent", "", "", "", "", "", "", "expedicio", "2,3,1,9");
    fila("prefijo", "", "", "", "", "", "", "expedici*", "2,3,1,9,4");
    fila("prefijo en mayusculas", "", "", "", "", "", "", "EXPEDICI*", "2,3,1,9,4");
    // Every word must be in the text, in any order and place; each of these alone finds some.
    fila("dos palabras separadas", "", "", "", "", "", "", "lloguer dilluns", "3");
    fila("dos palabras al reves", "", "", "", "", "", "", "dilluns lloguer", "3");
    fila("palabras de dos documentos", "", "", "", "", "", "", "factura dilluns", "");
    // An apostrophe joins a phrase: "l" right before "expedient", which document 7 has apart.
    fila("palabra sola", "", "", "", "", "", "", "expedient", "4,7");
    fila("apostrofe", "", "", "", "", "", "", "l'expedient", "4");
    fila("apostrofe en mayusculas", "", "", "", "", "", "", "L'EXPEDIENT", "4");
    fila("apostrofe con prefijo", "", "", "", "", "", "", "l'exp*", "3,4");
    fila("ela geminada", "", "", "", "", "", "", "col·lecció", "5");
    fila("ela geminada en mayusculas", "", "", "", "", "", "", "COL·LECCIÓ", "5");
    // Signs inside what was recognised separate words as they do in what is typed: dates,
    // amounts, file names, addresses and hyphenated words are found by their parts.
    fila("parte de una fecha", "", "", "", "", "", "", "2024", "1");
    fila("fecha entera", "", "", "", "", "", "", "10/01/2024", "1");
    fila("importe", "", "", "", "", "", "", "1.234,56", "1");
    fila("nombre de fichero", "", "", "", "", "", "", "annex", "5");
    fila("extension de fichero", "", "", "", "", "", "", "pdf", "5");
    fila("correo", "", "", "", "", "", "", "magatzem", "9");
    fila("direccion web", "", "", "", "", "", "", "empresa", "9");
    fila("parte de palabra con guion", "", "", "", "", "", "", "director", "3");
    fila("frase con guion", "", "", "", "", "", "", "l'ex-director general", "3");
    fila("numero", "", "", "", "", "", "", "17", "1");

    // With the other criteria: both must hold.
    fila("categoria", "1", "", "", "", "", "", "expedicio", "2,3,1");
    fila("palabra de otro documento", "1", "", "", "", "", "", "monedes", "");
    fila("palabra de su documento", "2", "", "", "", "", "", "monedes", "5");
    fila("fechas", "", "29/02/2024", "05/03/2024", "", "", "", "expedicio", "2,3,9");
    fila("codigos", "", "", "", "1", "3", "", "expedici*", "2,3,1");
    fila("codigos altos", "", "", "", "4", "9", "", "expedici*", "9,4");
    fila("descripcion", "", "", "", "", "", "FACTURA", "expedicio", "2,1");
    fila("todos los criterios", "1", "01/01/2024", "31/03/2024", "2", "3", "A", "dilluns", "3");
    // Documents without text (queued, or a blank page) are found by the other criteria alone.
    fila("descripcion sin texto", "", "", "", "", "", "EXPEDICIO", "", "6");
    fila("descripcion y texto sin texto", "", "", "", "", "", "EXPEDICIO", "expedicio", "");
    fila("categoria con pagina en blanco", "3", "", "", "", "", "", "", "7,8");
    fila("categoria y texto", "3", "", "", "", "", "", "acta", "7");
    fila("fechas sin texto", "", "29/02/2024", "29/02/2024", "", "", "", "", "3,6");
    fila("fechas con texto", "", "29/02/2024", "29/02/2024", "", "", "", "expedicio", "3");
    // Blanks are no criterion at all.
    fila("texto en blanco", "", "", "", "", "", "", "   ", "2,3,1,9,6,5,4,7,8");
  }
  void consulta() {
    QFETCH(QString, categoria);
    QFETCH(QString, fechaIni);
    QFETCH(QString, fechaFin);
    QFETCH(QString, docIni);
    QFETCH(QString, docFin);
    QFETCH(QString, descripcion);
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    CriteriosDocumentos c;
    c.IdCategoria = categoria;
    c.FechaIni = fechaIni;
    c.FechaFin = fechaFin;
    c.IdDocIni = docIni;
    c.IdDocFin = docFin;
    c.Descripcion = descripcion;
    c.Texto = texto;
    FalloCriterio fallo = FalloCriterio::Ninguno;
    QCOMPARE(Buscar(c, &fallo), esperado);
    QCOMPARE(int(fallo), int(FalloCriterio::Ninguno));
  }

  // What either engine's query language would read as syntax is only words and separators:
  // the statement runs and lists the documents that have those words, or, with no word at all,
  // the field is at fault. Never an engine error, never every document.
  void textoHostil_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");  // the codes listed; "(fallo)" for a field at fault

    const auto fila = [](const char* nombre, const QString& texto, const char* esperado) {
      QTest::newRow(nombre) << texto << QString::fromUtf8(esperado);
    };
    const auto u = [](const char* s) { return QString::fromUtf8(s); };
    fila("comillas", u("\"expedició\""), "2,3,1,9");
    // Quotes make no phrase: both words, each anywhere.
    fila("comillas de frase", u("\"lloguer dilluns\""), "3");
    fila("comilla sin cerrar", u("\"l'expedient"), "4");
    fila("comillas simples", u("'expedicio'"), "2,3,1,9");
    fila("asterisco solo", u("*"), "(fallo)");
    fila("asterisco aparte", u("expedicio *"), "2,3,1,9");
    fila("asterisco delante", u("*expedicio"), "2,3,1,9");
    // "-" excludes nothing: the word must be there.
    fila("guion", u("-lloguer"), "3");
    fila("guion tras palabra", u("expedicio -lloguer"), "3");
    fila("guion solo", u("-"), "(fallo)");
    // "OR" and "NEAR" are words no text has.
    fila("or", u("lloguer OR monedes"), "");
    fila("or como palabra", u("monedes OR antigues"), "5");
    fila("near", u("monedes NEAR antigues"), "");
    fila("near con distancia", u("monedes NEAR/3 antigues"), "");
    fila("parentesis", u("(lloguer)"), "3");
    fila("parentesis con or", u("(lloguer OR dilluns)"), "");
    fila("parentesis solos", u("( )"), "(fallo)");
    // ":*" is no prefix: the word before it must be whole.
    fila("prefijo del servidor", u("expedicio:*"), "2,3,1,9");
    fila("prefijo del servidor a medias", u("expedici:*"), "");
    fila("prefijo del servidor solo", u(":*"), "(fallo)");
    fila("y", u("lloguer & dilluns"), "3");
    fila("y con otro documento", u("lloguer & monedes"), "");
    fila("y solo", u("&"), "(fallo)");
    fila("barra", u("lloguer | monedes"), "");
    fila("barra sola", u("|"), "(fallo)");
    fila("exclamacion", u("!lloguer"), "3");
    fila("exclamacion tras palabra", u("expedicio !lloguer"), "3");
    fila("exclamacion sola", u("!"), "(fallo)");
    fila("frase del servidor aparte", u("lloguer <-> dilluns"), "3");
    fila("frase del servidor junta", u("lloguer<->dilluns"), "");
    fila("barra invertida", u("lloguer\\"), "3");
    fila("sentencia", u("'; drop table documentos; --"), "");
    fila("porcentaje y guion bajo", u("% _"), "(fallo)");
    fila("solo signos", u("¿¡!? «» … — · @ # € ★"), "(fallo)");
    fila("solo emojis", u("😀 👍"), "(fallo)");
    fila("emojis alrededor", u("😀expedicio😀"), "2,3,1,9");

    // As long as the field takes: a thousand characters of many words.
    QString repetidas;
    while (repetidas.size() + 29 <= 1000) repetidas += u("factura expedicio mercaderia ");
    repetidas += QString(1000 - repetidas.size(), QLatin1Char('x'));
    fila("mil caracteres y una palabra que no esta", repetidas, "");
    repetidas.chop(1000 - 986 + 1);  // up to the last whole word
    QVERIFY(repetidas.size() < 1000);
    fila("muchas palabras repetidas", repetidas, "1");
    QString distintas;
    for (int i = 0; distintas.size() < 990; ++i)
      distintas += QStringLiteral("paraula%1 ").arg(i);
    fila("mil caracteres de palabras distintas", distintas.left(1000), "");
    fila("palabra de mil letras", QString(1000, QLatin1Char('a')), "");
    fila("palabra larga tras otra", u("expedicio ") + QString(990, QChar(0x4E2D)), "");
  }
  void textoHostil() {
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    CriteriosDocumentos c;
    c.Texto = texto;
    FalloCriterio fallo = FalloCriterio::Ninguno;
    const QString obtenido = Buscar(c, &fallo);
    QCOMPARE(obtenido, esperado);
    QCOMPARE(int(fallo),
             int(esperado == QLatin1String("(fallo)") ? FalloCriterio::Texto
                                                       : FalloCriterio::Ninguno));
    // The same words with a criterion the engine plans otherwise: still no engine error.
    if (fallo == FalloCriterio::Ninguno) {
      c.IdCategoria = QStringLiteral("1");
      QVERIFY(!Buscar(c).startsWith(QLatin1String("(error)")));
    }
  }

  // The screen: the words typed, Enter, the grid with its excerpt column; clearing takes the
  // column away.
  void pantallaConExtractos() {
    ConsDocumentos pantalla;
    pantalla.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pantalla));
    QApplication::setActiveWindow(&pantalla);
    ModeloConsDocumentos* m = pantalla.Modelo();
    QTableView* rejilla = pantalla.Rejilla();
    QCOMPARE(m->columnCount(), 7);
    int anchoSinExtracto = 0;
    for (int c = 0; c < 7; ++c) anchoSinExtracto += rejilla->columnWidth(c);

    QLineEdit* texto = CampoDe(&pantalla, "TTexto");
    Teclear(texto, QStringLiteral("mercaderia"));
    QCOMPARE(texto->text(), QStringLiteral("mercaderia"));  // not put in capitals
    QTest::keyClick(texto, Qt::Key_Return);
    QCOMPARE(Codigos(*m), QStringList{QStringLiteral("1")});
    QCOMPARE(m->columnCount(), 8);
    QCOMPARE(m->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Extracte del text"));
    // The match sits in the middle of a long text: cut on both sides, on one line.
    const QString extracto = m->index(0, 7).data().toString();
    QVERIFY2(extracto.contains(QStringLiteral("EXPEDICIO DE MERCADERIA")), qPrintable(extracto));
    QVERIFY2(extracto.startsWith(QChar(0x2026)), qPrintable(extracto));
    QVERIFY2(extracto.endsWith(QChar(0x2026)), qPrintable(extracto));
    QVERIFY2(extracto.size() <= 82, qPrintable(extracto));
    QVERIFY(!extracto.contains(QLatin1Char('\n')));
    QVERIFY(!extracto.contains(QStringLiteral("FACTURA NUM")));
    QCOMPARE(m->index(0, 7).data(Qt::ToolTipRole).toString(), extracto);
    // The excerpt's room came from the other columns: the grid is as wide as before.
    int anchoConExtracto = 0;
    for (int c = 0; c < 8; ++c) anchoConExtracto += rejilla->columnWidth(c);
    QCOMPARE(anchoConExtracto, anchoSinExtracto);
    QVERIFY(rejilla->columnWidth(7) > 0);

    // Several documents: each excerpt shows its own match, as written in its text; a short
    // text shows whole, with no cut.
    Teclear(texto, QStringLiteral("l'expedició"));
    QTest::keyClick(texto, Qt::Key_Return);
    QCOMPARE(Codigos(*m), QStringList{QStringLiteral("3")});
    const QString corto = m->Extracto(0);
    QVERIFY2(corto.contains(QStringLiteral("L'expedició es fa el dilluns")), qPrintable(corto));

    Teclear(texto, QStringLiteral("EXPEDICIÓ"));
    QTest::keyClick(texto, Qt::Key_Return);
    QCOMPARE(Codigos(*m).join(QLatin1Char(',')), QStringLiteral("2,3,1,9"));
    const QStringList escritas = {QStringLiteral("expedicio"), QStringLiteral("L'expedició"),
                                  QStringLiteral("EXPEDICIO"), QStringLiteral("expedicio")};
    for (int fila = 0; fila < 4; ++fila)
      QVERIFY2(m->index(fila, 7).data().toString().contains(escritas.at(fila)),
               qPrintable(m->index(fila, 7).data().toString()));

    // A search without words takes the column away, as clearing does.
    texto->clear();
    CampoDe(&pantalla, "TIdCategoria")->setText(QStringLiteral("3"));
    QTest::mouseClick(pantalla.findChild<QPushButton*>(QStringLiteral("BBuscar")),
                      Qt::LeftButton);
    QCOMPARE(Codigos(*m).join(QLatin1Char(',')), QStringLiteral("7,8"));
    QCOMPARE(m->columnCount(), 7);
    QVERIFY(!m->HayExtractos());

    CampoDe(&pantalla, "TIdCategoria")->clear();
    Teclear(texto, QStringLiteral("col·lecció"));
    QTest::mouseClick(pantalla.findChild<QPushButton*>(QStringLiteral("BBuscar")),
                      Qt::LeftButton);
    QCOMPARE(Codigos(*m), QStringList{QStringLiteral("5")});
    QVERIFY(m->Extracto(0).contains(QStringLiteral("COL·LECCIÓ")));
    QCOMPARE(m->columnCount(), 8);
    QTest::mouseClick(pantalla.findChild<QPushButton*>(QStringLiteral("BLimpiar")),
                      Qt::LeftButton);
    QCOMPARE(texto->text(), QString());
    QCOMPARE(m->columnCount(), 7);
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->NumDocumentos(), 0);
    int anchoLimpio = 0;
    for (int c = 0; c < 7; ++c) anchoLimpio += rejilla->columnWidth(c);
    QCOMPARE(anchoLimpio, anchoSinExtracto);
  }

  // Words that no document has, and a text without words: the grid is emptied and the user told.
  void pantallaSinResultado_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("ninguno la tiene") << QStringLiteral("inexistent")
                                      << QStringLiteral("No hi ha documents per mostrar");
    QTest::newRow("solo signos") << QStringLiteral("*-\"()")
                                 << QStringLiteral("El text a cercar no té cap paraula");
    QTest::newRow("sintaxis de ambos motores") << QStringLiteral(": * & | ! <->")
                                               << QStringLiteral("El text a cercar no té cap paraula");
  }
  void pantallaSinResultado() {
    QFETCH(QString, texto);
    QFETCH(QString, mensaje);
    ConsDocumentos pantalla;
    pantalla.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pantalla));
    QApplication::setActiveWindow(&pantalla);
    QLineEdit* campo = CampoDe(&pantalla, "TTexto");
    Teclear(campo, QStringLiteral("expedicio"));
    QTest::keyClick(campo, Qt::Key_Return);
    QVERIFY(pantalla.Modelo()->NumDocumentos() > 0);  // so that the failure must empty it

    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    Teclear(campo, texto);
    QTest::keyClick(campo, Qt::Key_Return);
    QTRY_COMPARE(respuestas.Vistas().size(), 1);
    QCOMPARE(respuestas.Vistas().first().Texto, mensaje);
    QCOMPARE(respuestas.Vistas().first().Titulo, QStringLiteral("Error"));
    QCOMPARE(respuestas.Vistas().first().Icono, QMessageBox::Critical);
    QCOMPARE(pantalla.Modelo()->rowCount(), 1);
    QCOMPARE(pantalla.Modelo()->NumDocumentos(), 0);
    QCOMPARE(campo->text(), texto);
  }

  // From the grid to the document screen: the page shows the boxes of the words that matched,
  // and keeps them when the window changes size; with no words, none.
  void abrirDesdeLaRejilla_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("categoria");
    QTest::addColumn<qint32>("codigo");
    QTest::addColumn<QStringList>("marcadas");  // the recognised words whose boxes are drawn

    const auto u = [](const char* s) { return QString::fromUtf8(s); };
    QTest::newRow("una palabra") << u("expedició") << QString() << 3 << QStringList{u("L'expedició")};
    QTest::newRow("dos veces en la pagina") << u("factura") << QString() << 2
                                            << QStringList{u("Factura"), u("factura")};
    QTest::newRow("dos palabras") << u("dilluns lloguer") << QString() << 3
                                  << QStringList{u("lloguer."), u("dilluns.")};
    QTest::newRow("frase con guion") << u("l'ex-director general") << QString() << 3
                                     << QStringList{u("l'ex-director"), u("general.")};
    QTest::newRow("prefijo") << u("expedici*") << QString() << 4 << QStringList{u("expedicion")};
    QTest::newRow("ela geminada") << u("col·lecció") << QString() << 5
                                  << QStringList{u("COL·LECCIÓ")};
    QTest::newRow("parte de una fecha") << u("2024") << QString() << 1
                                        << QStringList{u("10/01/2024")};
    QTest::newRow("sin texto buscado") << QString() << u("1") << 3 << QStringList{};
  }
  void abrirDesdeLaRejilla() {
    QFETCH(QString, texto);
    QFETCH(QString, categoria);
    QFETCH(qint32, codigo);
    QFETCH(QStringList, marcadas);
    const QList<QRect> esperadas = CajasDe(codigo, marcadas);
    QCOMPARE(esperadas.size(), marcadas.size());

    Principal principal;
    principal.resize(1100, 800);
    principal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&principal));
    principal.AccionMenu(102);
    ConsDocumentos* consulta = ConsDocumentos::Abierta();
    QVERIFY(consulta);
    CampoDe(consulta, "TIdCategoria")->setText(categoria);
    CampoDe(consulta, "TTexto")->setText(texto);
    {
      RespuestasModales respuestas;  // a search that finds nothing says so: the test goes on
      respuestas.Boton(QMessageBox::Ok);
      QVERIFY(consulta->MostrarFlex());
    }
    QVERIFY(DobleClicEn(consulta, QString::number(codigo)));
    QPointer<MDocumentos> p = MDocumentos::Abierta();
    QVERIFY(p);
    QCOMPARE(p->IdReg(), QString::number(codigo));
    auto* visor = p->findChild<VisorDocumento*>();
    QVERIFY(visor);
    QTRY_VERIFY(visor->HayImagen());
    // Past a redraw that the framing of the new window may have started.
    QTest::qWait(200);
    QTRY_VERIFY(SinRedibujoPendiente(p));
    QCOMPARE(visor->Resaltado(), esperadas);

    // The main window grows: the picture is drawn again at the new size, marks and all.
    const QSize antes = visor->size();
    principal.resize(1300, 950);
    QTRY_VERIFY(visor->size() != antes);
    QTRY_VERIFY(SinRedibujoPendiente(p));
    QCoreApplication::processEvents();
    QVERIFY(visor->HayImagen());
    QCOMPARE(visor->Resaltado(), esperadas);
  }
};

QTEST_MAIN(TstBusquedaTexto)
#include "tst_busquedatexto.moc"
