// The help: the title hint, the pages of both languages and their links, the help window
// with its commands, F1 from ordinary windows, the main window's child screens and modal
// dialogs, and the about box.

// Clicks travel through the window system as a user's do, so that a window blocked by a modal
// dialog does not receive them.
#define QTEST_QPA_MOUSE_HANDLING

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtTest>

#include "app/Ayuda.h"
#include "app/FAcercaDe.h"
#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "app/SelDirImagen.h"
#include "app/VentanaAyuda.h"
#include "support/Entorno.h"

namespace {

// Every context of the enum, written out here so that a context added to the enum without a
// page is caught.
const QList<int> kContextos = {
    AyudaContenido,  AyudaPrincipal,          AyudaCarpetaPrincipal,   AyudaCarpetaImagenes,
    AyudaDocumentos, AyudaConsultaDocumentos, AyudaCategorias,         AyudaCompactar,
    AyudaTraspaso,   AyudaOpciones,           AyudaSeleccionImpresora, AyudaSeleccionDocumentos,
    AyudaBuscar,     AyudaBuscarRegistro,
};

// Language 1 is Spanish and any other value falls to Catalan, so the tests pass 0 or 1. The result
// is both the resource folder name and the lang attribute expected in the pages.
QString Carpeta(qint16 idioma) { return idioma == 1 ? QStringLiteral("es") : QStringLiteral("ca"); }
// LlamarAyuda takes the language from these names: the first gives pages under /help/es, the
// second pages under /help/ca.
QString Fichero(qint16 idioma) {
  return idioma == 1 ? QStringLiteral("KarvolentaCast.hlp") : QStringLiteral("KarvolentaCat.hlp");
}

// A resource that cannot be opened gives an empty string, the same as an empty one, so a caller
// that needs the page must check for emptiness itself.
QString LeerRecurso(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Names a page offers as targets of "#fragment" links.
QSet<QString> Anclas(const QString& html) {
  QSet<QString> anclas;
  // Static, so the pattern is compiled once although this runs for many links. It takes
  // double-quoted, non-empty values: <h2 id="uso"> gives "uso".
  static const QRegularExpression re(QStringLiteral("\\b(?:name|id)\\s*=\\s*\"([^\"]+)\""));
  for (const auto& m : re.globalMatch(html)) anclas.insert(m.captured(1));
  return anclas;
}

// Collects link and picture targets in page order, repeats included. Both href and src count, so
// stylesheets and images are checked along with links.
QStringList Referencias(const QString& html) {
  QStringList refs;
  static const QRegularExpression re(QStringLiteral("\\b(?:href|src)\\s*=\\s*\"([^\"]*)\""),
                                     QRegularExpression::CaseInsensitiveOption);
  for (const auto& m : re.globalMatch(html)) refs.append(m.captured(1));
  return refs;
}

// The page's words as a reader sees them: tags and entities out.
QStringList Palabras(const QString& html) {
  QString texto = html;
  // Tags and entities go before the split, or their letters would count as words: "&nbsp;" would
  // give "nbsp". Splitting on anything outside \p{L} keeps accented letters inside a word, and
  // lower case lets callers compare with lower-case lists: "<b>Tecla F1</b>" gives "tecla" and
  // "f".
  texto.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  texto.remove(QRegularExpression(QStringLiteral("&[a-z]+;")));
  return texto.toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}]+")),
                               Qt::SkipEmptyParts);
}

// Looks the open window up again at each call and finds the button by object name, because the
// captions change with the language. The result is null when no help window is open, and the tests
// use it unchecked, so the help must be opened first.
QPushButton* BotonAyuda(const char* nombre) {
  VentanaAyuda* v = VentanaAyudaAbierta();
  return v ? v->findChild<QPushButton*>(QLatin1String(nombre)) : nullptr;
}

}  // namespace

// The help window and the help file name outlive a single test function, so cleanup resets both.
// Tests whose result depends on the program's language build an EntornoPrueba with that language
// before calling the help.
class TstAyuda : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls this before each data row as well as each plain test, so the installation is
  // repeated many times within one process.
  void init() { InstalarTeclaAyuda(); }
  void cleanup() {
    // Command 2 closes the help window. QtTest runs cleanup even after a failed check, so a test
    // that stops halfway does not hand its window and browsing history to the next one.
    LlamarAyuda(nullptr, QString(), 2, 0);
    PonerFicheroAyuda(QString());
  }

  void tituloConAyuda_data() {
    QTest::addColumn<qint16>("idioma");
    QTest::addColumn<QString>("titulo");
    // The blank after the closing parenthesis is part of the expected title, as QCOMPARE matches
    // the text exactly.
    QTest::newRow("catala") << qint16(0) << "Compactar ( F1 - Ajuda ) ";
    QTest::newRow("castella") << qint16(1) << "Compactar ( F1 - Ayuda ) ";
  }
  void tituloConAyuda() {
    QFETCH(qint16, idioma);
    QFETCH(QString, titulo);
    EntornoPrueba entorno{idioma};
    QCOMPARE(TituloConAyuda(QStringLiteral("Compactar")), titulo);
  }

  void idiomaDelFichero_data() {
    QTest::addColumn<QString>("fichero");
    QTest::addColumn<qint16>("idioma");
    QTest::newRow("catala") << "KarvolentaCat.hlp" << qint16(0);
    QTest::newRow("castella amb carpeta") << "/opt/karvolenta/KarvolentaCast.hlp" << qint16(1);
    QTest::newRow("carpeta windows i majuscules") << "C:\\Programa\\KARVOLENTACAT.HLP" << qint16(0);
    // The last part of the path decides: here a folder bears the Spanish name but the file is
    // otro.hlp, so the answer is -1, unknown.
    QTest::newRow("una carpeta amb el nom") << "/KarvolentaCast.hlp/otro.hlp" << qint16(-1);
    QTest::newRow("desconegut") << "Karvolenta.hlp" << qint16(-1);
    QTest::newRow("buit") << "" << qint16(-1);
  }
  void idiomaDelFichero() {
    QFETCH(QString, fichero);
    QFETCH(qint16, idioma);
    QCOMPARE(IdiomaFicheroAyuda(fichero), idioma);
  }

  // Each context has a page of its own in both languages, written in that language.
  void paginaDeCadaContexto_data() {
    QTest::addColumn<qint16>("idioma");
    QTest::addColumn<int>("contexto");
    // Two languages by fourteen contexts make 28 rows, tagged with folder and number such as
    // "ca-7", so a failure names both the language and the context.
    for (qint16 idioma : {qint16(0), qint16(1)})
      for (int c : kContextos)
        QTest::addRow("%s-%d", qPrintable(Carpeta(idioma)), c) << idioma << c;
  }
  void paginaDeCadaContexto() {
    QFETCH(qint16, idioma);
    QFETCH(int, contexto);
    QVERIFY(ContextosAyuda().contains(contexto));
    const QString pagina = PaginaDeContexto(contexto);
    // The way back from page to context is what proves that the page is the context's own. An
    // unknown context falls back to the contents page, and two contexts sharing a page could not
    // both be returned for it, so either case fails here.
    QCOMPARE(ContextoDePagina(pagina), contexto);
    const QString html = LeerRecurso(RutaPaginaAyuda(idioma, pagina));
    QVERIFY2(!html.isEmpty(), qPrintable(RutaPaginaAyuda(idioma, pagina)));
    QVERIFY(html.contains(QStringLiteral("<html lang=\"%1\">").arg(Carpeta(idioma))));
    QVERIFY(!VentanaAyuda::TituloPagina(idioma, pagina).isEmpty());
    // A title equal to the file name counts as no title at all.
    QVERIFY(VentanaAyuda::TituloPagina(idioma, pagina) != pagina);
    // A page left in the other language, or in English, is a page the user cannot read.
    QVERIFY(html != LeerRecurso(RutaPaginaAyuda(qint16(1 - idioma), pagina)));
    // Whole words are compared, not substrings: Spanish "cuando" contains "and" and Catalan
    // "impressora" contains "press", and neither may fail the page.
    const QStringList palabras = Palabras(html);
    for (const char* ingles : {"the", "and", "with", "click", "press", "help", "window"})
      QVERIFY2(!palabras.contains(QLatin1String(ingles)), ingles);
  }

  void contextoSinPagina() {
    // Contexts without a page, negative ones included, lead to the contents page, while a page
    // without a context gives -1 rather than a default.
    QCOMPARE(PaginaDeContexto(999), PaginaDeContexto(AyudaContenido));
    QCOMPARE(PaginaDeContexto(-1), PaginaDeContexto(AyudaContenido));
    QCOMPARE(ContextoDePagina(QStringLiteral("teclas.html")), -1);
  }

  // Both folders hold the same pages, all of them in the contents list, every link and picture
  // of every page leads to a resource (and to an anchor that exists), and every page can be
  // reached from the contents page.
  void enlaces_data() {
    QTest::addColumn<qint16>("idioma");
    QTest::newRow("catala") << qint16(0);
    QTest::newRow("castella") << qint16(1);
  }
  void enlaces() {
    QFETCH(qint16, idioma);
    // Needed before the listing below, which reads the resource folder directly instead of going
    // through the help window.
    IniciarRecursos();
    const QString carpeta = QStringLiteral(":/help/") + Carpeta(idioma);
    QStringList ficheros = QDir(carpeta).entryList(QDir::Files, QDir::Name);
    // PaginasAyuda has the order of the contents list, while the folder is listed by name, hence
    // the sort. Comparing whole lists catches a page file missing from the contents as well as an
    // entry without a file.
    QStringList paginas = PaginasAyuda();
    paginas.sort();
    QCOMPARE(ficheros, paginas);

    QMap<QString, QStringList> destinos;  // page -> pages it links to
    for (const QString& pagina : std::as_const(ficheros)) {
      const QString html = LeerRecurso(carpeta + QLatin1Char('/') + pagina);
      // Links are resolved as the browser would do it, from the page's own address. From
      // qrc:/help/es/buscar.html, "../estilo.css" becomes qrc:/help/estilo.css, and the path with
      // a colon in front, :/help/estilo.css, is the name QFile understands.
      const QUrl base(QStringLiteral("qrc") + carpeta + QLatin1Char('/') + pagina);
      const QStringList refs = Referencias(html);
      // Without this, a page in which the pattern matched nothing would pass the loop below
      // unchecked.
      QVERIFY2(!refs.isEmpty(), qPrintable(pagina));
      for (const QString& ref : refs) {
        const QString donde = pagina + QStringLiteral(": ") + ref;
        const QUrl url = base.resolved(QUrl(ref));
        // A link to the web or to a local file has another scheme and fails: the help must be
        // complete within the program's resources.
        QVERIFY2(url.scheme() == QLatin1String("qrc"), qPrintable(donde));
        const QString recurso = QLatin1Char(':') + url.path();
        QVERIFY2(QFile::exists(recurso), qPrintable(donde));
        // A bare "#fragment" resolves to the page itself, so its anchor is looked for in the same
        // page; otherwise the target page is read.
        if (url.hasFragment())
          QVERIFY2(Anclas(LeerRecurso(recurso)).contains(url.fragment()), qPrintable(donde));
        if (recurso.endsWith(QLatin1String(".html")))
          destinos[pagina].append(QFileInfo(recurso).fileName());
      }
      QVERIFY2(html.contains(QLatin1String("href=\"../estilo.css\"")), qPrintable(pagina));
    }

    // Breadth-first walk from the contents page. A page is marked when it is queued, not when it
    // is taken out, so pages that link to each other are queued once and the loop ends.
    QSet<QString> alcanzadas{PaginaDeContexto(AyudaContenido)};
    QStringList pendientes{PaginaDeContexto(AyudaContenido)};
    while (!pendientes.isEmpty()) {
      // The range is evaluated once per pass, so takeFirst removes a single page. A page with no
      // links has no entry in destinos and yields an empty list.
      for (const QString& d : destinos.value(pendientes.takeFirst()))
        if (!alcanzadas.contains(d)) {
          alcanzadas.insert(d);
          pendientes.append(d);
        }
    }
    for (const QString& pagina : std::as_const(ficheros))
      QVERIFY2(alcanzadas.contains(pagina), qPrintable(pagina));
  }

  void llamarAyuda_data() {
    QTest::addColumn<QString>("fichero");
    QTest::addColumn<int>("comando");
    QTest::addColumn<int>("datos");
    QTest::addColumn<QString>("direccion");
    QTest::newRow("contingut") << "/opt/k/KarvolentaCat.hlp" << 0 << 0
                               << "qrc:/help/ca/contenido.html";
    // Command 0 shows the contents whatever the data: 101 opens the documents page with command 1,
    // as the next row shows.
    QTest::newRow("contingut ignora dades")
        << "KarvolentaCat.hlp" << 0 << 101 << "qrc:/help/ca/contenido.html";
    QTest::newRow("documents") << "KarvolentaCat.hlp" << 1 << 101 << "qrc:/help/ca/documentos.html";
    QTest::newRow("carpeta principal")
        << "KarvolentaCast.hlp" << 1 << 140 << "qrc:/help/es/carpeta-principal.html";
    QTest::newRow("dialeg de recerca")
        << "KarvolentaCast.hlp" << 1 << 7 << "qrc:/help/es/buscar.html";
    QTest::newRow("context desconegut")
        << "KarvolentaCast.hlp" << 1 << 999 << "qrc:/help/es/contenido.html";
    QTest::newRow("fitxer desconegut: idioma del cataleg")
        << "" << 1 << 304 << "qrc:/help/es/opciones.html";
  }
  void llamarAyuda() {
    QFETCH(QString, fichero);
    QFETCH(int, comando);
    QFETCH(int, datos);
    QFETCH(QString, direccion);
    // The program runs in Spanish in all the rows, so the Catalan addresses show that the file
    // name outweighs the program's language. With an empty name that language decides, which gives
    // the "es" of the last row.
    EntornoPrueba entorno{1};
    LlamarAyuda(nullptr, fichero, qint16(comando), datos);
    // A QPointer becomes null when the window is destroyed, which the end of the test relies on.
    QPointer<VentanaAyuda> v = VentanaAyudaAbierta();
    QVERIFY(v);
    QVERIFY(v->isVisible());
    QVERIFY(!v->isModal());
    QCOMPARE(v->DireccionActual(), QUrl(direccion));
    // The page was read and laid out, not just named.
    const QTextDocument* documento =
        v->findChild<QTextBrowser*>(QStringLiteral("Navegador"))->document();
    QCOMPARE(documento->metaInformation(QTextDocument::DocumentTitle),
             VentanaAyuda::TituloPagina(v->Idioma(), v->PaginaActual()));
    QVERIFY(documento->toPlainText().size() > 300);

    LlamarAyuda(nullptr, fichero, 2, 0);
    QVERIFY(!VentanaAyudaAbierta());
    // The window stops being reported as open at once, but its destruction may wait for the event
    // loop, which QTRY_VERIFY keeps running.
    QTRY_VERIFY(v.isNull());
  }

  // One window serves every request; a request in the other language turns it to that
  // language, captions included.
  void unaSolaVentana() {
    EntornoPrueba entorno{0};
    LlamarAyuda(nullptr, Fichero(0), 1, AyudaCategorias);
    VentanaAyuda* primera = VentanaAyudaAbierta();
    QCOMPARE(BotonAyuda("BAtras")->text(), QStringLiteral("Enrere"));
    QCOMPARE(BotonAyuda("BInicio")->text(), QStringLiteral("Inici"));
    LlamarAyuda(nullptr, Fichero(1), 1, AyudaCompactar);
    QCOMPARE(VentanaAyudaAbierta(), primera);
    QCOMPARE(primera->DireccionActual(), QUrl(QStringLiteral("qrc:/help/es/compactar.html")));
    QCOMPARE(primera->windowTitle(), QStringLiteral("Ayuda de Karvolenta"));
    QCOMPARE(BotonAyuda("BAtras")->text(), QStringLiteral("Atrás"));
    QCOMPARE(BotonAyuda("BAdelante")->text(), QStringLiteral("Adelante"));
    QCOMPARE(BotonAyuda("BInicio")->text(), QStringLiteral("Inicio"));
    // The way back leads through this language's pages only.
    QTest::mouseClick(BotonAyuda("BAtras"), Qt::LeftButton);
    // The history keeps pages, not languages: categorias was visited in Catalan and compactar in
    // Spanish, and going back shows the Spanish categorias. These were the two pages visited, so
    // the button is then disabled.
    QCOMPARE(primera->DireccionActual(), QUrl(QStringLiteral("qrc:/help/es/categorias.html")));
    QVERIFY(!BotonAyuda("BAtras")->isEnabled());
    // Counts real windows on screen, as a second one left visible would not show in
    // VentanaAyudaAbierta.
    int visibles = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<VentanaAyuda*>(w) && w->isVisible()) ++visibles;
    QCOMPARE(visibles, 1);
  }

  void navegacion() {
    EntornoPrueba entorno{0};
    LlamarAyuda(nullptr, Fichero(0), 0, 0);
    VentanaAyuda* v = VentanaAyudaAbierta();
    auto pagina = [v] { return v->PaginaActual(); };
    auto* contenido = v->findChild<QListWidget*>(QStringLiteral("LContenido"));
    QCOMPARE(contenido->count(), PaginasAyuda().size());
    QCOMPARE(contenido->currentItem()->text(), QStringLiteral("Contingut de l'ajuda"));

    // Rows of the contents list follow PaginasAyuda, so a page's index there is also its row.
    const int fila = int(PaginasAyuda().indexOf(QStringLiteral("cdrom.html")));
    // A list receives its clicks in the viewport, and visualItemRect is given in viewport
    // coordinates.
    QTest::mouseClick(contenido->viewport(), Qt::LeftButton, {},
                      contenido->visualItemRect(contenido->item(fila)).center());
    QCOMPARE(pagina(), QStringLiteral("cdrom.html"));
    v->MostrarPagina(QStringLiteral("opciones.html"));
    QCOMPARE(contenido->currentRow(), int(PaginasAyuda().indexOf(QStringLiteral("opciones.html"))));

    // The history is now contenido, cdrom, opciones, since a page shown from code is recorded like
    // a clicked one. Back twice gives cdrom and contenido, forward gives cdrom again.
    QTest::mouseClick(BotonAyuda("BAtras"), Qt::LeftButton);
    QCOMPARE(pagina(), QStringLiteral("cdrom.html"));
    QTest::mouseClick(BotonAyuda("BAtras"), Qt::LeftButton);
    QCOMPARE(pagina(), QStringLiteral("contenido.html"));
    QVERIFY(!BotonAyuda("BAtras")->isEnabled());
    QTest::mouseClick(BotonAyuda("BAdelante"), Qt::LeftButton);
    QCOMPARE(pagina(), QStringLiteral("cdrom.html"));
    QTest::mouseClick(BotonAyuda("BInicio"), Qt::LeftButton);
    QCOMPARE(pagina(), QStringLiteral("contenido.html"));

    // A click on a link inside a page leads to its page.
    auto* navegador = v->findChild<QTextBrowser*>(QStringLiteral("Navegador"));
    QTextCursor enlace = navegador->document()->find(QStringLiteral("Manteniment de documents"));
    QVERIFY(!enlace.isNull());
    // charFormat describes the character before the cursor, so at the very start of the link it
    // would report the text in front of it. Three characters in, the cursor is inside the link,
    // and moving it also drops the selection left by find.
    enlace.setPosition(enlace.selectionStart() + 3);
    QVERIFY(enlace.charFormat().isAnchor());
    navegador->setTextCursor(enlace);
    // The link must be scrolled into view first, or the position from cursorRect could lie outside
    // the viewport and the click would miss it.
    navegador->ensureCursorVisible();
    QTest::mouseClick(navegador->viewport(), Qt::LeftButton, {},
                      navegador->cursorRect(enlace).center());
    QCOMPARE(v->DireccionActual(), QUrl(QStringLiteral("qrc:/help/ca/documentos.html")));

    QTest::keyClick(v, Qt::Key_Escape);
    QVERIFY(!v->isVisible());
    LlamarAyuda(nullptr, Fichero(0), 1, AyudaOpciones);
    // Escape hides the window without destroying it, so the next request brings the same object
    // back.
    QCOMPARE(VentanaAyudaAbierta(), v);
    QVERIFY(v->isVisible());
  }

  // F1 in a window opens the page of its context, from any widget inside it; modifiers make
  // it another key.
  void teclaF1_data() {
    QTest::addColumn<qint16>("idioma");
    QTest::addColumn<int>("contexto");
    QTest::addColumn<int>("modificadores");
    QTest::addColumn<QString>("direccion");  // empty: no help window
    QTest::newRow("categories") << qint16(0) << int(AyudaCategorias) << 0
                                << "qrc:/help/ca/categorias.html";
    QTest::newRow("consulta en castella") << qint16(1) << int(AyudaConsultaDocumentos) << 0
                                          << "qrc:/help/es/consulta-documentos.html";
    QTest::newRow("context 0") << qint16(1) << int(AyudaContenido) << 0
                               << "qrc:/help/es/contenido.html";
    // With -1 the window is given no context at all, unlike the row above, which sets one
    // explicitly. Both end at the contents page.
    QTest::newRow("sense context") << qint16(0) << -1 << 0 << "qrc:/help/ca/contenido.html";
    QTest::newRow("Maj+F1") << qint16(0) << int(AyudaCategorias) << int(Qt::ShiftModifier) << "";
    QTest::newRow("Ctrl+F1") << qint16(0) << int(AyudaCategorias) << int(Qt::ControlModifier) << "";
  }
  void teclaF1() {
    QFETCH(qint16, idioma);
    QFETCH(int, contexto);
    QFETCH(int, modificadores);
    QFETCH(QString, direccion);
    EntornoPrueba entorno{idioma};
    // The folder in front checks that F1 accepts a full path as the help file. cleanup clears the
    // name again.
    PonerFicheroAyuda(QStringLiteral("/opt/karvolenta/") + Fichero(idioma));
    QWidget ventana;
    if (contexto >= 0) PonerContextoAyuda(&ventana, contexto);
    // The field sits two levels below the window holding the context, so F1 has to find it through
    // the parents.
    auto* marco = new QGroupBox(&ventana);
    auto* campo = new QLineEdit(marco);
    auto* capa = new QVBoxLayout(&ventana);
    capa->addWidget(marco);
    (new QVBoxLayout(marco))->addWidget(campo);
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    campo->setFocus();

    QTest::keyClick(campo, Qt::Key_F1, Qt::KeyboardModifiers(modificadores));
    if (direccion.isEmpty()) {
      QVERIFY(!VentanaAyudaAbierta());
      return;
    }
    QVERIFY(VentanaAyudaAbierta());
    QCOMPARE(VentanaAyudaAbierta()->DireccionActual(), QUrl(direccion));
  }

  // Over the main window F1 means the child screen the user works in, wherever the focus is;
  // with no child screen, the main window's own page.
  void teclaF1EnPrincipal() {
    EntornoPrueba entorno{0};
    PonerFicheroAyuda(Fichero(0));
    // Declared after entorno and therefore destroyed before it, while the test environment still
    // stands.
    Principal principal;
    principal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&principal));

    QTest::keyClick(principal.menuBar(), Qt::Key_F1);
    QCOMPARE(VentanaAyudaAbierta()->PaginaActual(), QStringLiteral("principal.html"));

    auto* pantalla = new QWidget;
    PonerContextoAyuda(pantalla, AyudaDocumentos);
    auto* campo = new QLineEdit(pantalla);
    principal.MostrarHijo(pantalla);
    QTest::keyClick(campo, Qt::Key_F1);
    QCOMPARE(VentanaAyudaAbierta()->PaginaActual(), QStringLiteral("documentos.html"));

    // Turns the help back to the contents, so that the documents page seen next comes from the new
    // F1 and not from the previous one.
    LlamarAyuda(nullptr, QString(), 0, 0);
    QTest::keyClick(principal.menuBar(), Qt::Key_F1);
    QCOMPARE(VentanaAyudaAbierta()->PaginaActual(), QStringLiteral("documentos.html"));
    QTest::keyClick(&principal, Qt::Key_F1);
    QCOMPARE(VentanaAyudaAbierta()->PaginaActual(), QStringLiteral("documentos.html"));
  }

  // F1 inside the folder chooser, a modal dialog, opens its page, and the help window answers
  // clicks while the dialog waits for the user.
  void teclaF1EnDialogoModal_data() {
    QTest::addColumn<qint16>("idioma");
    QTest::addColumn<qint16>("modo");
    QTest::addColumn<QString>("direccion");
    QTest::newRow("carpeta principal")
        << qint16(0) << qint16(0) << "qrc:/help/ca/carpeta-principal.html";
    QTest::newRow("carpeta d'imatges")
        << qint16(1) << qint16(1) << "qrc:/help/es/carpeta-imagenes.html";
  }
  void teclaF1EnDialogoModal() {
    QFETCH(qint16, idioma);
    QFETCH(qint16, modo);
    QFETCH(QString, direccion);
    EntornoPrueba entorno{idioma};
    PonerFicheroAyuda(Fichero(idioma));
    SelDirImagen s;
    s.TipoMensaje(modo);
    QUrl abierta, trasInicio;
    bool modalDurante = false;
    // exec blocks until the dialog closes, so the user's actions are queued beforehand and run in
    // its event loop. Results go to outer variables and are checked after exec: a failing QVERIFY
    // in here would leave just the lambda and the dialog would stay open.
    QTimer::singleShot(0, &s, [&] {
      modalDurante = QApplication::activeModalWidget() == &s;
      QTest::keyClick(s.findChild<QLineEdit*>(QStringLiteral("TDirImagen")), Qt::Key_F1);
      if (VentanaAyuda* v = VentanaAyudaAbierta()) {
        abierta = v->DireccionActual();
        QTest::mouseClick(v->findChild<QPushButton*>(QStringLiteral("BInicio")), Qt::LeftButton);
        trasInicio = v->DireccionActual();
      }
      // Outside the if on purpose: the dialog must be closed even when F1 opened nothing, or exec
      // would not return.
      QTest::mouseClick(s.findChild<QPushButton*>(QStringLiteral("BCancelar")), Qt::LeftButton);
    });
    s.exec();
    QVERIFY(modalDurante);
    QCOMPARE(abierta, QUrl(direccion));
    // F1 opened another page, so reaching contenido.html proves that the click on the help window
    // got through while the dialog was modal.
    QCOMPARE(trasInicio.fileName(), QStringLiteral("contenido.html"));
  }

  void acercaDe_data() {
    QTest::addColumn<qint16>("idioma");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("aceptar");
    QTest::addColumn<QString>("aviso");  // a phrase of the notice in the language
    QTest::addColumn<bool>("conEsc");
    QTest::newRow("catala, Acceptar") << qint16(0) << "Versió"
                                      << "Acceptar"
                                      << "Aquest programa" << false;
    QTest::newRow("castella, Aceptar") << qint16(1) << "Versión"
                                       << "Aceptar"
                                       << "Este programa" << false;
    QTest::newRow("catala, ESC") << qint16(0) << "Versió"
                                 << "Acceptar"
                                 << "Aquest programa" << true;
  }
  void acercaDe() {
    QFETCH(qint16, idioma);
    QFETCH(QString, version);
    QFETCH(QString, aceptar);
    QFETCH(QString, aviso);
    QFETCH(bool, conEsc);
    EntornoPrueba entorno{idioma};
    Principal principal;
    principal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&principal));
    principal.AccionMenu(406);
    auto* caja = principal.findChild<FAcercaDe*>();
    QVERIFY(caja);
    QTRY_VERIFY(caja->isVisible());
    // The frame around the box is its direct parent; the window buttons and the position in the
    // area belong to the frame, not to the box.
    auto* sub = qobject_cast<QMdiSubWindow*>(caja->parentWidget());
    QVERIFY(sub);

    QCOMPARE(caja->windowTitle(), QStringLiteral("Sobre KARVOLENTA"));
    auto* label1 = caja->findChild<QLabel*>(QStringLiteral("Label1"));
    QCOMPARE(label1->text(), QStringLiteral("KARVOLENTA"));
    QVERIFY(label1->font().bold());
    QCOMPARE(label1->font().pointSizeF(), 12.0);
    QCOMPARE(caja->findChild<QGroupBox*>(QStringLiteral("Frame1"))->title(), version);
    auto* nVersion = caja->findChild<QLabel*>(QStringLiteral("NVersion"));
    QCOMPARE(nVersion->text(), QStringLiteral("1.02"));
    QCOMPARE(nVersion->parentWidget()->objectName(), QStringLiteral("Frame1"));
    QCOMPARE(nVersion->font().pointSizeF(), 9.75);
    QVERIFY(caja->findChild<QLabel*>(QStringLiteral("Label3"))->text().contains(aviso));
    QVERIFY(!caja->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
    auto* bAceptar = caja->findChild<QPushButton*>(QStringLiteral("BAceptar"));
    QCOMPARE(bAceptar->text(), aceptar);

    // A fixed box in the middle of the main window's area.
    QCOMPARE(caja->size(), QSize(361, 272));
    QVERIFY(!(sub->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(sub->windowFlags() & Qt::WindowMinimizeButtonHint));
    const QPoint centroArea = principal.Area()->viewport()->rect().center();
    // Both points are in the coordinates of the area's viewport. Centring in whole pixels can be
    // off by one on each axis, hence a tolerance of 2 for the sum.
    QVERIFY2((sub->geometry().center() - centroArea).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2")
                            .arg(sub->geometry().center().x())
                            .arg(sub->geometry().center().y())));

    if (conEsc)
      QTest::keyClick(bAceptar, Qt::Key_Escape);
    else
      QTest::mouseClick(bAceptar, Qt::LeftButton);
    // The subwindow may leave the area after the key or click has been handled, so its removal is
    // waited for.
    QTRY_VERIFY(principal.Area()->subWindowList().isEmpty());
  }
};

// Builds a QApplication, which the widgets need. The moc output is included below because the
// Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TstAyuda)
#include "tst_ayuda.moc"
