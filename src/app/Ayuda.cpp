#include "app/Ayuda.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include "app/ModuloMain.h"
#include "app/VentanaAyuda.h"

void IniciarRecursos() {
  // The resources live in the core library: naming their initialiser here links them into
  // every program that uses help, and registers them before anything asks for them.
  static const bool iniciados = [] {
    Q_INIT_RESOURCE(resources);
    return true;
  }();
  Q_UNUSED(iniciados);
}

namespace {

QString ficheroAyuda;
QPointer<VentanaAyuda> ventanaAyuda;

struct Pagina {
  int contexto;  // -1: a page of no screen
  const char* fichero;
};

// The contents, in reading order: the main window, the everyday screens, the utilities, and
// the dialogs that only appear on the way.
constexpr Pagina kPaginas[] = {
    {AyudaContenido, "contenido.html"},
    {AyudaPrincipal, "principal.html"},
    {-1, "teclas.html"},
    {AyudaDocumentos, "documentos.html"},
    {-1, "paginas.html"},
    {AyudaConsultaDocumentos, "consulta-documentos.html"},
    {AyudaCategorias, "categorias.html"},
    {AyudaBuscarRegistro, "buscar.html"},
    {AyudaBuscar, "consulta.html"},
    {AyudaSeleccionImpresora, "impresora.html"},
    {AyudaTraspaso, "cdrom.html"},
    {AyudaSeleccionDocumentos, "seleccion.html"},
    {AyudaCompactar, "compactar.html"},
    {AyudaTrasladar, "servidor.html"},
    {AyudaReconocer, "textos.html"},
    {AyudaComprobar, "comprobacion.html"},
    {AyudaExportar, "exportacion.html"},
    {AyudaClaveArchivo, "clave.html"},
    {-1, "volumenes.html"},
    {AyudaOpciones, "opciones.html"},
    {AyudaCarpetaPrincipal, "carpeta-principal.html"},
    {AyudaClaveNueva, "clave-nueva.html"},
    {AyudaClaveInicio, "clave-inicio.html"},
    {AyudaCarpetaImagenes, "carpeta-imagenes.html"},
};

qint16 IdiomaDeAyuda(const QString& fichero) {
  const qint16 idioma = IdiomaFicheroAyuda(fichero);
  if (idioma >= 0) return idioma;
  return Traduccion.Idioma() == 1 ? 1 : 0;
}

// Shows the help window over `form` the first time; afterwards where the user left it.
VentanaAyuda* AbrirVentana(QWidget* form, qint16 idioma) {
  IniciarRecursos();
  const bool nueva = !ventanaAyuda;
  if (nueva) {
    ventanaAyuda = new VentanaAyuda(idioma);
    if (QWidget* sobre = form ? form->window() : QApplication::activeWindow()) {
      const QRect g = sobre->frameGeometry();
      QRect r(QPoint(), ventanaAyuda->size());
      r.moveCenter(g.center());
      if (const QScreen* pantalla = sobre->screen())
        r.moveTopLeft(QPoint(qMax(r.left(), pantalla->availableGeometry().left()),
                             qMax(r.top(), pantalla->availableGeometry().top())));
      ventanaAyuda->move(r.topLeft());
    }
  } else {
    ventanaAyuda->PonerIdioma(idioma);
  }
  // A modal dialog blocks every window that is not its own; the help window asked from it is
  // made one of its windows, so that its links and buttons answer while the dialog waits.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == ventanaAyuda) modal = nullptr;
  ventanaAyuda->winId();
  if (QWindow* w = ventanaAyuda->windowHandle())
    w->setTransientParent(modal ? modal->window()->windowHandle() : nullptr);
  return ventanaAyuda;
}

void Mostrar(VentanaAyuda* v) {
  if (v->isMinimized())
    v->showNormal();
  else
    v->show();
  v->raise();
  v->activateWindow();
}

// The first window with a context from `w` upward. A window holding the multiple-document
// area answers for its active child screen first: F1 over the main window's menus or frame
// means the screen the user works in.
int ContextoDesde(QWidget* w) {
  QWidget* origen = w;
  for (; w; w = w->parentWidget()) {
    if (w->isWindow()) {
      if (auto* area = w->findChild<QMdiArea*>()) {
        QMdiSubWindow* sub = area->activeSubWindow();
        if (sub && !sub->isAncestorOf(origen) && sub != origen) {
          if (QWidget* pantalla = sub->widget(); TieneContextoAyuda(pantalla))
            return ContextoAyudaDe(pantalla);
          if (TieneContextoAyuda(sub)) return ContextoAyudaDe(sub);
        }
      }
    }
    if (TieneContextoAyuda(w)) return ContextoAyudaDe(w);
  }
  return AyudaContenido;
}

class FiltroTeclaAyuda : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* objeto, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* tecla = static_cast<QKeyEvent*>(e);
    if (tecla->key() != Qt::Key_F1 || (tecla->modifiers() & ~Qt::KeypadModifier)) return false;
    // One key press reaches the filter once per object it is offered to (the window that holds
    // the focus widget, then the widget and its parents); it is taken at the first, so the page
    // opens once.
    if (!tecla->isAutoRepeat()) {
      if (auto* desde = qobject_cast<QWidget*>(objeto))
        LlamarAyuda(desde, FicheroAyuda(), 1, ContextoDesde(desde));
      else
        LlamarAyuda(QApplication::activeWindow(), FicheroAyuda(), 1, ContextoAyudaActivo());
    }
    return true;
  }
};

QPointer<FiltroTeclaAyuda> filtroTecla;

}  // namespace

void PonerFicheroAyuda(const QString& fichero) { ficheroAyuda = fichero; }
QString FicheroAyuda() { return ficheroAyuda; }

qint16 IdiomaFicheroAyuda(const QString& fichero) {
  // The name may come with a folder of either platform's separators.
  QString nombre = fichero;
  nombre.replace(QLatin1Char('\\'), QLatin1Char('/'));
  nombre = QFileInfo(nombre).fileName();
  if (nombre.compare(QLatin1String("KarvolentaCat.hlp"), Qt::CaseInsensitive) == 0) return 0;
  if (nombre.compare(QLatin1String("KarvolentaCast.hlp"), Qt::CaseInsensitive) == 0) return 1;
  return -1;
}

QList<int> ContextosAyuda() {
  QList<int> contextos;
  for (const Pagina& p : kPaginas)
    if (p.contexto >= 0) contextos.append(p.contexto);
  return contextos;
}

QStringList PaginasAyuda() {
  QStringList paginas;
  for (const Pagina& p : kPaginas) paginas.append(QString::fromLatin1(p.fichero));
  return paginas;
}

QString PaginaDeContexto(int contexto) {
  for (const Pagina& p : kPaginas)
    if (p.contexto == contexto && contexto >= 0) return QString::fromLatin1(p.fichero);
  return QString::fromLatin1(kPaginas[0].fichero);
}

int ContextoDePagina(const QString& pagina) {
  for (const Pagina& p : kPaginas)
    if (pagina == QLatin1String(p.fichero)) return p.contexto;
  return -1;
}

QString RutaPaginaAyuda(qint16 idioma, const QString& pagina) {
  return (idioma == 1 ? QStringLiteral(":/help/es/") : QStringLiteral(":/help/ca/")) + pagina;
}

VentanaAyuda* VentanaAyudaAbierta() { return ventanaAyuda; }

void LlamarAyuda(QWidget* form, const QString& fichero, qint16 comando, qint32 datos) {
  switch (comando) {
    case 0:
    case 1: {
      VentanaAyuda* v = AbrirVentana(form, IdiomaDeAyuda(fichero));
      v->MostrarPagina(PaginaDeContexto(comando == 0 ? int(AyudaContenido) : int(datos)));
      Mostrar(v);
      break;
    }
    case 2:
      if (ventanaAyuda) {
        VentanaAyuda* v = ventanaAyuda;
        ventanaAyuda.clear();
        v->close();
        v->deleteLater();
      }
      break;
    default:
      break;
  }
}

int ContextoAyudaActivo() {
  QWidget* desde = QApplication::focusWidget();
  if (!desde) desde = QApplication::activeModalWidget();
  if (!desde) desde = QApplication::activeWindow();
  return ContextoDesde(desde);
}

void InstalarTeclaAyuda() {
  IniciarRecursos();
  if (filtroTecla || !qApp) return;
  filtroTecla = new FiltroTeclaAyuda(qApp);
  qApp->installEventFilter(filtroTecla);
}
