// The main window: its place on the screen, one child screen at a time, menus that close it
// first, keyboard access to the menus, and closing.

#include <QDesktopServices>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <QtTest>

#include "app/Mnemonicos.h"
#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "i18n/ClaseTrad.h"
#include "base/Registro.h"
#include "support/Entorno.h"

namespace {

// The name of a menu element as the catalogue addresses it: "MUtilidades_302".
QString NombreEntrada(const QAction* a) {
  return a->menu() ? a->menu()->objectName() : a->objectName();
}

// The catalogue caption of screen 1 for the menu element of that name.
QString TituloCatalogo(const QString& nombre) {
  for (const FilaMensaje& f : FilasMensajes()) {
    if (f.IdPantalla != 1 || f.Inicial != 2) continue;
    if (QStringLiteral("%1_%2").arg(QLatin1String(f.NomControl)).arg(f.SubControl) == nombre)
      return Traduccion.SustMen(1, f.IdLiteral);
  }
  return {};
}

// Where a key typed now goes: the focus widget of the window, or the window itself.
QWidget* Foco(QWidget* ventana) {
  QWidget* f = QApplication::focusWidget();
  return f && f->window() == ventana ? f : ventana;
}

// A child screen that may refuse to close, as a screen with a change in progress does.
class Hijo : public QWidget {
 public:
  bool Rechazar = false;
  int Cierres = 0;

 protected:
  void closeEvent(QCloseEvent* e) override {
    ++Cierres;
    Rechazar ? e->ignore() : e->accept();
  }
};

// Takes the place of the desktop for the URLs the program opens.
class RecibidorUrl : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> Abiertas;
 public slots:
  void Abrir(const QUrl& url) { Abiertas.append(url); }
};

}  // namespace

class TstPrincipal : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;

 private slots:
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(1);
    QVERIFY(m_entorno->CrearBaseDatos());
  }

  void cleanup() {
    while (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    m_entorno.reset();
  }

  // The window with its frame fills the work area: the frame never pushes the bottom of the
  // child screens (their rows of buttons) below the screen's edge, also once restored with a
  // screen open.
  void llenaElAreaDeTrabajo() {
    Principal p;
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_COMPARE(p.frameGeometry(), area);
    QVERIFY(p.frameGeometry() != p.geometry());  // the platform does draw a frame
    QCOMPARE(p.windowTitle(), QStringLiteral("KARVOLENTA 1.01"));
    p.AccionMenu(303);
    QMdiSubWindow* seleccion = p.Area()->activeSubWindow();
    QVERIFY(seleccion);
    QTRY_COMPARE(seleccion->geometry(), p.Area()->viewport()->rect());
    p.showNormal();
    QTRY_COMPARE(p.frameGeometry(), area);
    QTRY_COMPARE(seleccion->geometry(), p.Area()->viewport()->rect());
  }

  // The mnemonic chooser: word initials first, then any free letter from A to Z, "&" kept.
  void mnemonico_data() {
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("usadas");
    QTest::addColumn<QString>("conMarca");
    QTest::addColumn<QString>("usadasDespues");
    QTest::addColumn<QKeySequence>("tecla");
    const auto alt = [](Qt::Key k) { return QKeySequence(Qt::AltModifier | k); };
    QTest::newRow("primera letra") << "Documents"
                                   << ""
                                   << "&Documents"
                                   << "d" << alt(Qt::Key_D);
    QTest::newRow("inicial de otra palabra") << "Consulta per Categoria / Data"
                                             << "c"
                                             << "Consulta &per Categoria / Data"
                                             << "cp" << alt(Qt::Key_P);
    QTest::newRow("palabra tras una barra") << "Categoria / Data"
                                            << "c"
                                            << "Categoria / &Data"
                                            << "cd" << alt(Qt::Key_D);
    QTest::newRow("palabra tras un apostrofo") << "D'alta"
                                               << "d"
                                               << "D'&alta"
                                               << "da" << alt(Qt::Key_A);
    QTest::newRow("sin inicial libre, otra letra") << "Ajuda"
                                                   << "a"
                                                   << "A&juda"
                                                   << "aj" << alt(Qt::Key_J);
    QTest::newRow("mayuscula tomada como minuscula") << "Sobre Karvolenta"
                                                     << "sk"
                                                     << "S&obre Karvolenta"
                                                     << "sko" << alt(Qt::Key_O);
    QTest::newRow("letra acentuada no") << QStringLiteral("Índex Àrea") << ""
                                        << QStringLiteral("Í&ndex Àrea") << "n" << alt(Qt::Key_N);
    QTest::newRow("cifra no") << "3D"
                              << ""
                              << "3&D"
                              << "d" << alt(Qt::Key_D);
    QTest::newRow("ampersand doblado") << "Base & Dades"
                                       << ""
                                       << "&Base && Dades"
                                       << "b" << alt(Qt::Key_B);
    QTest::newRow("ampersand ante la letra elegida") << "&Co"
                                                     << ""
                                                     << "&&&Co"
                                                     << "c" << alt(Qt::Key_C);
    QTest::newRow("ninguna letra libre") << "A&B"
                                         << "ab"
                                         << "A&&B"
                                         << "ab" << QKeySequence();
    QTest::newRow("vacio") << ""
                           << "x"
                           << ""
                           << "x" << QKeySequence();
  }
  void mnemonico() {
    QFETCH(QString, titulo);
    QFETCH(QString, usadas);
    QFETCH(QString, conMarca);
    QFETCH(QString, usadasDespues);
    QFETCH(QKeySequence, tecla);
    QCOMPARE(ConMnemonico(titulo, usadas), conMarca);
    QCOMPARE(usadas, usadasDespues);
    // The toolkit reads the marker as meant, and the caption still shows as the catalogue's.
    QCOMPARE(QKeySequence::mnemonic(conMarca), tecla);
    QCOMPARE(SinMnemonico(conMarca), titulo);
  }

  void menusConMnemonicosUnicos_data() {
    QTest::addColumn<int>("idioma");
    QTest::newRow("ca") << 0;
    QTest::newRow("es") << 1;
  }
  // Every element of every menu, in both languages, has a mnemonic of its own in its menu,
  // and shows the catalogue's caption.
  void menusConMnemonicosUnicos() {
    QFETCH(int, idioma);
    m_entorno.reset();
    m_entorno = std::make_unique<EntornoPrueba>(qint16(idioma));
    Principal p;
    QList<QList<QAction*>> menus = {p.menuBar()->actions()};
    for (QAction* a : p.menuBar()->actions())
      if (a->menu()) menus.append(a->menu()->actions());
    int entradas = 0;
    for (const QList<QAction*>& menu : menus) {
      QList<QKeySequence> teclas;
      for (QAction* a : menu) {
        if (a->isSeparator()) continue;
        ++entradas;
        const QString nombre = NombreEntrada(a);
        const QKeySequence tecla = QKeySequence::mnemonic(a->text());
        QVERIFY2(!tecla.isEmpty(), qPrintable(a->text()));
        QVERIFY2(!teclas.contains(tecla), qPrintable(a->text()));
        teclas.append(tecla);
        QCOMPARE(SinMnemonico(a->text()), TituloCatalogo(nombre));
      }
    }
    QCOMPARE(entradas, 23);
  }

  void altYLetraAbreCadaMenu_data() { menusConMnemonicosUnicos_data(); }
  // Alt with a menu's letter opens it; the letter of an entry then runs the entry.
  void altYLetraAbreCadaMenu() {
    QFETCH(int, idioma);
    m_entorno.reset();
    m_entorno = std::make_unique<EntornoPrueba>(qint16(idioma));
    QVERIFY(m_entorno->CrearBaseDatos());
    Principal p;
    p.show();
    QApplication::setActiveWindow(&p);
    QVERIFY(QTest::qWaitForWindowActive(&p));
    QMenu* ayuda = nullptr;
    for (QAction* a : p.menuBar()->actions()) {
      QMenu* menu = a->menu();
      if (!menu) continue;
      const QKeySequence tecla = QKeySequence::mnemonic(a->text());
      QTest::keyClick(Foco(&p), tecla[0].key(), tecla[0].keyboardModifiers());
      QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(menu));
      QTest::keyClick(menu, Qt::Key_Escape);
      QTRY_VERIFY(!QApplication::activePopupWidget());
      if (menu->objectName() == QLatin1String("MPrincipal_4")) ayuda = menu;
    }
    QVERIFY(ayuda);
    QTest::keyClick(Foco(&p), QKeySequence::mnemonic(ayuda->title())[0].key(), Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(ayuda));
    const QAction* sobre = p.findChild<QAction*>(QStringLiteral("MAyuda_406"));
    QTest::keyClick(ayuda, QKeySequence::mnemonic(sobre->text())[0].key());
    QTRY_COMPARE(p.Area()->subWindowList().size(), 1);
    QCOMPARE(p.Area()->subWindowList().first()->widget()->objectName(),
             QStringLiteral("FAcercaDe"));
  }

  void f10AbreLosMenus_data() {
    QTest::addColumn<int>("menu");
    QTest::addColumn<bool>("abre");
    QTest::newRow("sin pantalla") << 0 << true;
    QTest::newRow("consulta de documentos") << 102 << true;
    // The document screen prints with F10; the key stays its own.
    QTest::newRow("mantenimiento de documentos") << 101 << false;
  }
  // F10 leads into the menus when the screen that holds the focus has no use for it.
  void f10AbreLosMenus() {
    QFETCH(int, menu);
    QFETCH(bool, abre);
    Principal p;
    p.show();
    QApplication::setActiveWindow(&p);
    QVERIFY(QTest::qWaitForWindowActive(&p));
    // The document screen opens once, here or from the menu, on an archive without documents,
    // and says so.
    RespuestasModales respuestas;
    respuestas.Boton(QMessageBox::Ok);
    if (menu) {
      p.AccionMenu(menu);
      QTRY_VERIFY(p.Area()->activeSubWindow());
      QTRY_VERIFY(QApplication::focusWidget() &&
                  p.Area()->activeSubWindow()->isAncestorOf(QApplication::focusWidget()));
      if (menu == 101) QTRY_COMPARE(respuestas.Pendientes(), 0);
      // The offscreen platform does not give the activation back when a message box goes.
      QApplication::setActiveWindow(&p);
      QTRY_VERIFY(p.isActiveWindow());
    }
    const int cajas = int(respuestas.Vistas().size());
    QTest::keyClick(Foco(&p), Qt::Key_F10);
    if (abre) {
      QMenu* documentos = p.findChild<QMenu*>(QStringLiteral("MPrincipal_1"));
      QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(documentos));
      QCOMPARE(documentos->activeAction(),
               p.findChild<QAction*>(QStringLiteral("MMDocumentos_101")));
      // Enter runs the lit entry.
      QTest::keyClick(documentos, Qt::Key_Return);
      QTRY_VERIFY(p.Area()->activeSubWindow() &&
                  p.Area()->activeSubWindow()->widget()->objectName() ==
                      QLatin1String("MDocumentos"));
      QTRY_COMPARE(respuestas.Pendientes(), 0);
    } else {
      // The key is dispatched at once: nothing opened by now opens later.
      QVERIFY(!QApplication::activePopupWidget());
      QCOMPARE(p.Area()->subWindowList().size(), 1);
      QCOMPARE(respuestas.Vistas().size(), cajas);
    }
  }

  // Any menu entry first closes the open child screen; with none open nothing is said.
  void cadaMenuCierraLaPantallaAbierta() {
    Principal p;
    p.show();
    RespuestasModales respuestas;
    p.AccionMenu(406);
    QCOMPARE(p.Area()->subWindowList().size(), 1);
    QCOMPARE(p.Area()->activeSubWindow()->widget()->objectName(), QStringLiteral("FAcercaDe"));
    p.AccionMenu(999);  // an entry no menu has: the about box still goes
    QTRY_COMPARE(p.Area()->subWindowList().size(), 0);
    p.AccionMenu(406);
    p.AccionMenu(406);
    QTRY_COMPARE(p.Area()->subWindowList().size(), 1);
    QCOMPARE(respuestas.Vistas().size(), 0);
  }

  // A child that keeps a change in progress stays, and the menu action waits for it.
  void unaPantallaQueNoSeCierraSeQueda() {
    Principal p;
    p.show();
    auto* hijo = new Hijo;
    hijo->Rechazar = true;
    p.MostrarHijo(hijo);
    p.AccionMenu(406);
    QCOMPARE(hijo->Cierres, 1);
    QCOMPARE(p.Area()->subWindowList().size(), 1);
    QCOMPARE(p.Area()->subWindowList().first()->widget(), hijo);
    // Closing the program also asks it; refusing keeps the program open.
    p.close();
    QVERIFY(p.isVisible());
    QVERIFY(Conexion.Abierta());
    hijo->Rechazar = false;
    p.close();
    QVERIFY(!p.isVisible());
    QVERIFY(!Conexion.Abierta());
  }

  void cerrarConLaConexionYaCerrada() {
    Principal p;
    p.show();
    Conexion.Cerrar();
    p.AccionMenu(5);
    QVERIFY(!p.isVisible());
    QVERIFY(!Conexion.Abierta());
  }

  // The window comes back where the user left it at the last close: a smaller place, or
  // maximised; the first time, the work area.
  void recuerdaSuSitio() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect sitio(area.left() + 40, area.top() + 30, area.width() / 2, area.height() / 2);
    {
      QMainWindow otra;  // a place left at an earlier close
      otra.setGeometry(sitio);
      QVERIFY(GrabarClaveReg(QStringLiteral("VentanaPrincipal"),
                             QString::fromLatin1(otra.saveGeometry().toBase64())));
    }
    QByteArray alCerrar;
    {
      Principal p;
      p.show();
      QVERIFY(QTest::qWaitForWindowExposed(&p));
      QCOMPARE(p.geometry(), sitio);
      QVERIFY(!p.isMaximized());
      p.showMaximized();
      QTRY_VERIFY(p.isMaximized());
      alCerrar = p.saveGeometry();
      p.close();
    }
    QCOMPARE(QByteArray::fromBase64(LeerClaveReg(QStringLiteral("VentanaPrincipal")).toLatin1()),
             alCerrar);
    QVERIFY(m_entorno->CrearBaseDatos());
    Principal p;
    p.show();
    QTRY_VERIFY(p.isMaximized());
  }

  // Help's entry for support opens the log's folder in the data folder, made when missing.
  void carpetaDeLosRegistros() {
    Principal p;
    p.show();
    RecibidorUrl recibidor;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recibidor, "Abrir");
    const auto quitar = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    auto* entrada = p.findChild<QAction*>(QStringLiteral("MAyuda_402"));
    QVERIFY(entrada);
    QCOMPARE(entrada->text().remove(QLatin1Char('&')), QStringLiteral("Carpeta de los registros"));
    entrada->trigger();
    const QString carpeta = m_entorno->Carpeta() + QStringLiteral("/share/Karvolenta/logs");
    QCOMPARE(recibidor.Abiertas, QList<QUrl>{QUrl::fromLocalFile(carpeta)});
    QVERIFY(QFileInfo(carpeta).isDir());
  }

  // Other top-level windows (the category screen, the help) go with the main window.
  void cerrarCierraLasOtrasVentanas() {
    Principal p;
    p.show();
    QWidget suelta;
    suelta.show();
    p.close();
    QVERIFY(!suelta.isVisible());
  }
};

QTEST_MAIN(TstPrincipal)
#include "tst_principal.moc"
