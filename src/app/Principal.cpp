#include "app/Principal.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>

#include "app/Ayuda.h"
#include "app/Errores.h"
#include "app/FAcercaDe.h"
#include "app/ModuloMain.h"
#include "data/MCompactar.h"
#include "documents/MDocumentos.h"
#include "documents/FOpciones.h"
#include "transfer/DTrabDoc.h"
#include "search/ConsDocumentos.h"
#include "maintenance/MCategorias.h"
#include "volumes/InicioVolumenes.h"

namespace {
QPointer<Principal> instancia;
}

Principal* Principal::Instancia() { return instancia; }

Principal::Principal(QWidget* parent) : QMainWindow(parent), m_area(new QMdiArea(this)) {
  instancia = this;
  setObjectName(QStringLiteral("Principal"));
  setWindowTitle(QStringLiteral("KARVOLENTA 1.01"));
  m_area->setObjectName(QStringLiteral("AreaMDI"));
  m_area->setBackground(palette().brush(QPalette::Dark));
  setCentralWidget(m_area);
  CrearMenus();
  AjustarAlAreaDeTrabajo();
  Traduccion.CargarIniciales(1, this);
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
  QMenu* ayuda = menu(4, QStringLiteral("Ajuda"));
  entrada(ayuda, QStringLiteral("MAyuda"), 401, QStringLiteral("Ajuda"));
  QAction* separador = ayuda->addSeparator();
  separador->setObjectName(QStringLiteral("MAyuda_405"));
  entrada(ayuda, QStringLiteral("MAyuda"), 406, QStringLiteral("Sobre Karvolenta"));
  QAction* salir = barra->addAction(QStringLiteral("Sortir"));
  salir->setObjectName(QStringLiteral("MPrincipal_5"));
  connect(salir, &QAction::triggered, this, [this] { AccionMenu(5); });
}

void Principal::AjustarAlAreaDeTrabajo() {
  // The work area leaves out task bars wherever they stand.
  if (QScreen* pantalla = QGuiApplication::primaryScreen()) {
    const QRect area = pantalla->availableGeometry();
    move(area.topLeft());
    resize(area.size());
  }
}

QMdiSubWindow* Principal::MostrarHijo(QWidget* pantalla) {
  QMdiSubWindow* sub = m_area->addSubWindow(pantalla);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  pantalla->show();
  m_area->setActiveSubWindow(sub);
  return sub;
}

bool DescargarForm(QWidget* form) {
  if (!form) return true;
  return form->close();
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
    case 102:
      MostrarHijo(new ConsDocumentos);
      break;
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
    case 401:
      LlamarAyuda(this, FicheroAyuda(), 0, 0);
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
  LlamarAyuda(this, FicheroAyuda(), 2, 0);
  e->accept();
  QCoreApplication::quit();
}
