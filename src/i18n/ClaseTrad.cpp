/*
 * Holds the program's messages in one language, grouped by screen, and hands them out by number or
 * writes them as captions onto a window's controls and menus. IniIdioma chooses the language and
 * empties the store, then CargarIdioma fills it from the message table through InsMensaje. After
 * that SustMen looks up single texts and CargarIniciales goes through a screen's entries to set
 * its captions.
 */
#include "i18n/ClaseTrad.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidget>


namespace {
// Shared by all instances; while it is null, a missing control is logged with qWarning instead.
ClaseTrad::AvisoControl avisoControl = nullptr;
}  // namespace

void ClaseTrad::PonerAvisoControl(AvisoControl aviso) { avisoControl = aviso; }

const QString ClaseTrad::SinMensaje = QStringLiteral("!!!! SIN MENSAJE !!!! ");

// The store stays empty until CargarIdioma or InsMensaje fills it, and lookups give SinMensaje
// meanwhile.
void ClaseTrad::IniIdioma(qint16 Idioma) {
  m_idioma = Idioma;
  m_pantallas.clear();
}

void ClaseTrad::InsMensaje(qint32 IdPantalla, qint32 IdLiteral, const QString& Mensaje,
                           qint32 Inicial, const QString& NomControl, qint32 SubControl) {
  // Numbers are narrowed to 16 bits here and again in each lookup, so both sides compare the same
  // value.
  Entrada e{qint16(IdLiteral), Mensaje, qint16(Inicial), NomControl, qint16(SubControl)};
  for (auto& p : m_pantallas) {
    if (p.IdPantalla == qint16(IdPantalla)) {
      // Repeated numbers are kept: SustMen returns the first one, while CargarIniciales applies
      // them in order, so the last caption stays.
      p.Entradas.append(std::move(e));
      return;
    }
  }
  m_pantallas.append({qint16(IdPantalla), {std::move(e)}});
}

// The pointer refers into m_pantallas, so it must not be kept across IniIdioma or InsMensaje.
const ClaseTrad::Pantalla* ClaseTrad::BuscarPantalla(qint32 IdPantalla) const {
  for (const auto& p : m_pantallas)
    if (p.IdPantalla == qint16(IdPantalla)) return &p;
  return nullptr;
}

// The text comes back as stored, with marks such as %1 for the caller to fill with arg. An unknown
// screen or number gives the visible SinMensaje and not an empty text.
QString ClaseTrad::SustMen(qint32 IdPantalla, qint32 IdLiteral, const QStringList&) const {
  const Pantalla* p = BuscarPantalla(IdPantalla);
  if (!p) return SinMensaje;
  for (const auto& e : p->Entradas)
    if (e.IdLiteral == qint16(IdLiteral)) return e.Mensaje;
  return SinMensaje;
}

QString ClaseTrad::FicheroHelp() const {
  switch (m_idioma) {
    case 0: return QStringLiteral("KarvolentaCat.hlp");
    case 1: return QStringLiteral("KarvolentaCast.hlp");
    default: return {};
  }
}

namespace {

QWidget* ControlPorNombre(QWidget* pant, const QString& nombre) {
  // Searches nested children too, so a control inside a frame is found; the first match wins.
  const auto hijos = pant->findChildren<QWidget*>();
  for (QWidget* w : hijos)
    if (w->objectName().compare(nombre, Qt::CaseInsensitive) == 0) return w;
  return nullptr;
}

// Check boxes, labels, command buttons and frames take a caption; other kinds keep theirs.
bool PonerTitulo(QWidget* w, const QString& texto) {
  if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(texto);
  } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
    b->setText(texto);
  } else if (auto* b2 = qobject_cast<QPushButton*>(w)) {
    b2->setText(texto);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(texto);
  }
  return true;
}

// A menu element `NomControl`(SubControl) is the action, or the submenu, named
// NomControl_SubControl.
void PonerTituloMenu(QWidget* pant, const QString& array, int indice, const QString& texto) {
  // Array "Menu" with index 3 looks for "Menu_3". Every action and submenu with that name gets the
  // text.
  const QString nombre = array + QLatin1Char('_') + QString::number(indice);
  for (QAction* a : pant->findChildren<QAction*>()) {
    if (a->objectName().compare(nombre, Qt::CaseInsensitive) == 0) a->setText(texto);
  }
  for (QMenu* m : pant->findChildren<QMenu*>()) {
    if (m->objectName().compare(nombre, Qt::CaseInsensitive) == 0) m->setTitle(texto);
  }
}

}  // namespace

bool ClaseTrad::CargarIniciales(qint32 IdPantalla, QWidget* Pant) const {
  const Pantalla* p = BuscarPantalla(IdPantalla);
  // A screen without messages, or no window, is not an error: there is nothing to caption.
  if (!p || !Pant) return true;
  for (const auto& e : p->Entradas) {
    // 1 is a caption for a control, 2 one for a menu element; entries with another value are only
    // reached through SustMen.
    switch (e.Inicial) {
      case 1:
        // "ME" stands for the window itself.
        if (e.NomControl == QLatin1String("ME")) {
          Pant->setWindowTitle(e.Mensaje);
        } else if (QWidget* w = ControlPorNombre(Pant, e.NomControl)) {
          PonerTitulo(w, e.Mensaje);
        } else {
          // A caption for a control the form lacks is reported and the rest still applied.
          if (avisoControl)
            avisoControl(e.NomControl, Pant->objectName());
          else
            qWarning("No control %s in %s", qUtf8Printable(e.NomControl),
                     qUtf8Printable(Pant->objectName()));
        }
        break;
      case 2:
        PonerTituloMenu(Pant, e.NomControl, e.SubControl, e.Mensaje);
        break;
      default:
        break;
    }
  }
  return true;
}

void ClaseTrad::CargarIdioma() {
  // Any other language loads nothing, so each lookup gives SinMensaje.
  if (m_idioma != 0 && m_idioma != 1) return;
  const QList<FilaMensaje> filas = FilasMensajes();
  for (qint16 pantalla : OrdenPantallas()) {
    QList<FilaMensaje> dePantalla;
    for (const auto& f : filas)
      if (f.IdPantalla == pantalla) dePantalla.append(f);
    // Stable, so rows with the same number keep the table's order, which decides the one SustMen
    // finds.
    std::stable_sort(dePantalla.begin(), dePantalla.end(),
                     [](const FilaMensaje& a, const FilaMensaje& b) { return a.IdLiteral < b.IdLiteral; });
    for (const auto& f : dePantalla) {
      const char8_t* texto = m_idioma == 0 ? f.Catalan : f.Castellano;
      // A row without text in this language is left out, and its number then counts as unknown.
      if (!texto) continue;
      InsMensaje(f.IdPantalla, f.IdLiteral, QString::fromUtf8(reinterpret_cast<const char*>(texto)),
                 f.Inicial, QString::fromLatin1(f.NomControl), f.SubControl);
    }
  }
}
