#include "app/Principal.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include "app/Ayuda.h"
#include "app/Bitacoras.h"
#include "base/Registro.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "ui/Mensajes.h"
#include "app/FAcercaDe.h"
#include "app/Mnemonicos.h"
#include "app/ModuloMain.h"
#include "maintenance/MCompactar.h"
#include "documents/Alternativos.h"
#include "documents/MDocumentos.h"
#include "documents/FOpciones.h"
#include "transfer/DTrabDoc.h"
#include "search/ConsDocumentos.h"
#include "search/ConsDocumentosModelo.h"
#include "data/TextosDocumentos.h"
#include "maintenance/MCategorias.h"
#include "app/MClaveArchivo.h"
#include "app/MComprobar.h"
#include "app/MExportar.h"
#include "app/MCopiaSeguridad.h"
#include "app/MReconocer.h"
#include "app/MTrasladar.h"
#include "app/Utilidades.h"
#include "recognition/RecuentoPendientes.h"

Principal* Principal::Instancia() {
  return qobject_cast<Principal*>(MarcoPrincipal::VentanaActual());
}

namespace {

// The main window's place and size at its last close.
const QString ClaveVentana = QStringLiteral("VentanaPrincipal");

}  // namespace

Principal::Principal(QWidget* parent) : QMainWindow(parent), m_area(new QMdiArea(this)) {
  Registrar(this, this);
  setObjectName(QStringLiteral("Principal"));
  setWindowTitle(QStringLiteral("KARVOLENTA 1.01"));
  m_area->setObjectName(QStringLiteral("AreaMDI"));
  m_area->setBackground(palette().brush(QPalette::Dark));
  setCentralWidget(m_area);
  CrearMenus();
  // The documents still waiting for their text, in the status bar while there are any.
  auto* pendientes = new QLabel(this);
  pendientes->setObjectName(QStringLiteral("NPendientesTexto"));
  statusBar()->addPermanentWidget(pendientes);
  statusBar()->hide();
  auto* recuento = new RecuentoPendientes(Conexion, this);
  connect(recuento, &RecuentoPendientes::Cambiado, this, [this, pendientes](qint64 n) {
    if (n > 0) pendientes->setText(Traduccion.SustMen(1, 26).arg(n));
    statusBar()->setVisible(n > 0);
  });
  recuento->Iniciar();
  // The document query counts the pages of the documents it lists where they are stored.
  PonerContadorPaginas(PaginasDocumento);
  // Where the user left it at the last close; the toolkit brings a place no screen shows any
  // more back onto one. The first time, the whole work area.
  const QByteArray guardada =
      QByteArray::fromBase64(LeerClaveReg(ClaveVentana).toLatin1());
  if (guardada.isEmpty() || !restoreGeometry(guardada)) AjustarAlAreaDeTrabajo();
  Traduccion.CargarIniciales(1, this);
  // After the captions, which would take the markers away again.
  PonerMnemonicos(menuBar());
  PonerContextoAyuda(this, AyudaPrincipal);
}

void Principal::CrearMenus() {
  QMenuBar* barra = menuBar();
  auto menu = [&](int indice, const QString& titulo) {
    QMenu* m = barra->addMenu(titulo);
    m->setObjectName(QStringLiteral("MPrincipal_%1").arg(indice));
    return m;
  };
  auto entrada = [&](QMenu* m, const QString& array, int id, const QString& titulo) {
    QAction* a = m->addAction(titulo);
    a->setObjectName(QStringLiteral("%1_%2").arg(array).arg(id));
    connect(a, &QAction::triggered, this, [this, id] { AccionMenu(id); });
    return a;
  };

  QMenu* documentos = menu(1, QStringLiteral("Documents"));
  entrada(documentos, QStringLiteral("MMDocumentos"), 101, QStringLiteral("Mantenimient "));
  entrada(documentos, QStringLiteral("MMDocumentos"), 102,
          QStringLiteral("Consulta per Categoria / Data"));
  QMenu* mantenimientos = menu(2, QStringLiteral("Mantenimients"));
  entrada(mantenimientos, QStringLiteral("MMantenimientos"), 201, QStringLiteral("Categorias"));
  QMenu* utilidades = menu(3, QStringLiteral("Utilitats"));
  entrada(utilidades, QStringLiteral("MUtilidades"), 301, QStringLiteral("Compactar Base de Dades"));
  entrada(utilidades, QStringLiteral("MUtilidades"), 302, QStringLiteral("Iniciar Volum Imatges"));
  entrada(utilidades, QStringLiteral("MUtilidades"), 303, QStringLiteral("Documents a CDROM"));
  entrada(utilidades, QStringLiteral("MUtilidades"), 304, QStringLiteral("Opcions"));
  entrada(utilidades, QStringLiteral("MUtilidades"), 305, QStringLiteral("Traslladar Arxiu"));
  entrada(utilidades, QStringLiteral("MUtilidades"), 306, QStringLiteral("Arxiu en Ús"));
  entrada(utilidades, QStringLiteral("MUtilidades"), 307, QStringLiteral("Reconèixer Textos"));
  entrada(utilidades, QStringLiteral("MUtilidades"), 308, QStringLiteral("Comprovar Arxiu"));
  entrada(utilidades, QStringLiteral("MUtilidades"), 309, QStringLiteral("Còpia de Seguretat"));
  entrada(utilidades, QStringLiteral("MUtilidades"), 310, QStringLiteral("Restaurar Còpia"));
  entrada(utilidades, QStringLiteral("MUtilidades"), 311, QStringLiteral("Clau de l'Arxiu"));
  entrada(utilidades, QStringLiteral("MUtilidades"), 312, QStringLiteral("Exportar arxiu"));
  QMenu* ayuda = menu(4, QStringLiteral("Ajuda"));
  entrada(ayuda, QStringLiteral("MAyuda"), 401, QStringLiteral("Ajuda"));
  entrada(ayuda, QStringLiteral("MAyuda"), 402, QStringLiteral("Carpeta dels registres"));
  QAction* separador = ayuda->addSeparator();
  separador->setObjectName(QStringLiteral("MAyuda_405"));
  entrada(ayuda, QStringLiteral("MAyuda"), 406, QStringLiteral("Sobre Karvolenta"));
  QAction* salir = barra->addAction(QStringLiteral("Sortir"));
  salir->setObjectName(QStringLiteral("MPrincipal_5"));
  connect(salir, &QAction::triggered, this, [this] { AccionMenu(5); });
}

void Principal::AjustarAlAreaDeTrabajo() {
  // The work area leaves out task bars wherever they stand. The size of the frame that the
  // window manager adds is known only once the window is shown, so the window is maximised,
  // which fits it frame included; the size given here is what it falls back to before that.
  if (QScreen* pantalla = QGuiApplication::primaryScreen()) {
    const QRect area = pantalla->availableGeometry();
    move(area.topLeft());
    resize(area.size());
  }
  setWindowState(windowState() | Qt::WindowMaximized);
}

void Principal::EncajarEnAreaDeTrabajo(bool tamanoNuevo) {
  QScreen* pantalla = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!pantalla || windowState() != Qt::WindowNoState || m_encajesPendientes <= 0) return;
  const QRect area = pantalla->availableGeometry();
  const QRect marco = frameGeometry();
  const QRect dentro = geometry();
  const QMargins bordes(dentro.left() - marco.left(), dentro.top() - marco.top(),
                        marco.right() - dentro.right(), marco.bottom() - dentro.bottom());
  const QRect encajada = area.marginsRemoved(bordes);
  if (dentro.size() == encajada.size()) {
    if (dentro.topLeft() != encajada.topLeft()) move(area.topLeft());
    // Only a size the window manager has given counts as the restored one.
    if (tamanoNuevo) m_encajesPendientes = 0;
    return;
  }
  --m_encajesPendientes;
  move(area.topLeft());
  resize(encajada.size());
}

void Principal::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange) return;
  const auto antes = static_cast<QWindowStateChangeEvent*>(e)->oldState();
  // Restored from maximised: the window comes back to the size it was given before it was
  // shown, whose frame stands out of the work area; now that the frame is known it is fitted.
  // The window manager hands the restored size and frame over after the state has changed, so
  // each size it gives is fitted until one fits, a few times at most: a window manager that
  // imposes a size of its own keeps it.
  if ((antes & Qt::WindowMaximized) && windowState() == Qt::WindowNoState) {
    m_encajesPendientes = 4;
    QTimer::singleShot(0, this, [this] { EncajarEnAreaDeTrabajo(false); });
  }
}

void Principal::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (m_encajesPendientes > 0) EncajarEnAreaDeTrabajo(true);
}

void Principal::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  // A frame of another size moves the inside of the window without resizing it.
  if (m_encajesPendientes > 0) EncajarEnAreaDeTrabajo(false);
}

void Principal::keyPressEvent(QKeyEvent* e) {
  // The key reaches the frame only when the child screen that holds the focus has no use for
  // it (the document screen prints with F10): then it leads into the menus.
  if (e->key() == Qt::Key_F10 && !(e->modifiers() & ~Qt::KeypadModifier)) {
    AbrirMenus();
    return;
  }
  QMainWindow::keyPressEvent(e);
}

void Principal::AbrirMenus() {
  QMenuBar* barra = menuBar();
  for (QAction* a : barra->actions()) {
    if (a->isSeparator() || !a->isVisible() || !a->isEnabled()) continue;
    barra->setActiveAction(a);
    // The first entry lit, so that Enter opens it as the arrows move on.
    if (QMenu* menu = a->menu()) {
      for (QAction* entrada : menu->actions()) {
        if (entrada->isSeparator() || !entrada->isVisible() || !entrada->isEnabled()) continue;
        menu->setActiveAction(entrada);
        break;
      }
    }
    return;
  }
}

QMdiSubWindow* Principal::MostrarHijo(QWidget* pantalla) {
  QMdiSubWindow* sub = m_area->addSubWindow(pantalla);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  pantalla->show();
  m_area->setActiveSubWindow(sub);
  return sub;
}

void Principal::AccionMenu(int id) {
  if (id == 5) {
    close();
    return;
  }
  if (QMdiSubWindow* activa = m_area->activeSubWindow()) {
    if (!DescargarForm(activa)) return;
  }
  switch (id) {
    case 101:
      MDocumentos::Abrir();
      break;
    case 102: {
      auto* consulta = new ConsDocumentos;
      // The document screen opens on the document, the query staying open.
      connect(consulta, &ConsDocumentos::AbrirDocumento, this,
              [](const QString& codigo, const QString& texto) {
                MDocumentos::AbrirDesdeConsulta(codigo, PalabrasBusqueda(texto));
              });
      MostrarHijo(consulta);
      break;
    }
    case 201:
      MCategorias::AbrirDesdeMenu(this);
      break;
    case 301:
      MostrarHijo(new MCompactar);
      break;
    case 302:
      IniciarVolumenes(0);
      break;
    case 303: {
      auto* seleccion = new DTrabDoc;
      seleccion->SelecOper(OperacionTraspasoCDROM);
      MostrarHijo(seleccion);
      break;
    }
    case 304:
      MostrarOpciones(this);
      break;
    case 305:
      MostrarHijo(new MTrasladar);
      break;
    case 306:
      MostrarArchivoEnUso();
      break;
    case 307:
      MostrarHijo(new MReconocer);
      break;
    case 308:
      MostrarHijo(new MComprobar);
      break;
    case 309:
      MostrarHijo(new MCopiaSeguridad(false));
      break;
    case 310:
      MostrarHijo(new MCopiaSeguridad(true));
      break;
    case 311:
      MostrarHijo(new MClaveArchivo);
      break;
    case 312:
      MostrarHijo(new MExportar);
      break;
    case 401:
      LlamarAyuda(this, FicheroAyuda(), 0, 0);
      break;
    case 402:
      // The log's folder, for support to ask for its files.
      if (!MostrarCarpetaBitacora())
        Mensaje(Traduccion.SustMen(1, 29).arg(QDir::toNativeSeparators(CarpetaBitacoraPrograma())),
                QMessageBox::Information, Traduccion.SustMen(1, 28));
      break;
    case 406:
      MostrarHijo(new FAcercaDe);
      break;
    default:
      // Screens that this build does not carry yet.
      break;
  }
}

void Principal::closeEvent(QCloseEvent* e) {
  // Child screens first: a change in progress gets its chance to be kept.
  m_area->closeAllSubWindows();
  if (!m_area->subWindowList().isEmpty()) {
    e->ignore();
    return;
  }
  // The other windows (the category screen) may still read the database while they close.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != this && w->isVisible() && !qobject_cast<QMenu*>(w)) w->close();
  }
  if (Conexion.Abierta()) Conexion.Cerrar();
  // A failure only costs the place at the next start.
  GrabarClaveReg(ClaveVentana, QString::fromLatin1(saveGeometry().toBase64()));
  LimpiarErrorEjecucion();
  LlamarAyuda(this, FicheroAyuda(), 2, 0);
  e->accept();
  QCoreApplication::quit();
}
