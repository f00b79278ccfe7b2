/*
 * Drives one table's maintenance screen from a Configuracion: it shows, adds, changes, deletes,
 * searches and browses records. Buttons and function keys lead to the same Rutina methods, and
 * ActivarBotones carries the screen from one state to the next. The tags of the add and change
 * buttons tell whether a press starts an entry (0) or accepts it (1). MostrarRegistro fills the
 * controls and keeps the key and the raw row, which GrabarRegistro later hands to the save for its
 * comparison. Configurar must run before the first show, because loading reads the configuration.
 * The virtual hooks at the end let a derived screen step into the cycle.
 */
#include "maintenance/PantallaMantenimiento.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>

#include "ui/ContextoAyuda.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "ui/MarcoPrincipal.h"
#include "data/ClaseCampo.h"
#include "data/Conversiones.h"
#include "ui/RutinasCampos.h"
#include "maintenance/GrabacionRegistro.h"
#include "maintenance/RutinasMantenimiento.h"
#include "search/CondicionesBusqueda.h"
#include "search/PBuscPrin.h"
#include "search/PantBuscar.h"

namespace {

const char* const kTag = "Tag";

QPushButton* CrearBoton(QWidget* padre, const QString& nombre, const QString& titulo) {
  auto* b = new QPushButton(titulo, padre);
  b->setObjectName(nombre);
  // Enter on a focused button presses it, as the screens' users expect.
  b->setAutoDefault(true);
  return b;
}

// The tag is kept as text in a dynamic property, so it must be read and written through this pair.
int LeerTag(const QPushButton* b) { return int(ValorNumero(b->property(kTag).toString())); }
void PonerTag(QPushButton* b, int tag) { b->setProperty(kTag, QString::number(tag)); }

// The count of a list (element 0), bounded by the names it really holds.
int Cuenta(const QStringList& lista) {
  // An empty list has to leave first, since the upper bound below would be -1.
  if (lista.isEmpty()) return 0;
  // The list "5", "A", "B" holds two names, so its count of 5 is cut to 2; a negative count
  // becomes 0. Loops from 1 to this count therefore never read past the list.
  return qBound(0, int(ValorNumero(lista.at(0))), int(lista.size()) - 1);
}

}  // namespace

PantallaMantenimiento::PantallaMantenimiento(QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f) {
  m_bAlta = CrearBoton(this, QStringLiteral("BAlta"), QStringLiteral("Alta(F5)"));
  m_bModificar = CrearBoton(this, QStringLiteral("BModificar"), QStringLiteral("Modificar(F6)"));
  m_bBaja = CrearBoton(this, QStringLiteral("BBaja"), QStringLiteral("Esborrar(F7)"));
  m_bBuscar = CrearBoton(this, QStringLiteral("BBuscar"), QStringLiteral("Buscar(F8)"));
  m_bConsulta = CrearBoton(this, QStringLiteral("BConsulta"), QStringLiteral("Consulta(F9)"));
  m_bSalir = CrearBoton(this, QStringLiteral("BSalir"), QStringLiteral("Sortir(ESC)"));
  m_bAnterior = CrearBoton(this, QStringLiteral("BAnterior"), QStringLiteral("<<"));
  m_bSiguiente = CrearBoton(this, QStringLiteral("BSiguiente"), QStringLiteral(">>"));
  PonerTag(m_bAlta, 0);
  PonerTag(m_bModificar, 0);
  // These buttons share one enabled state; AnadirBotonNavegacion adds a derived screen's own to
  // them.
  m_navegacion = {m_bConsulta, m_bAnterior, m_bSiguiente};
  // The exit button is left out, so the screen can be closed even before a state is set.
  for (QPushButton* b :
       {m_bAlta, m_bModificar, m_bBaja, m_bBuscar, m_bConsulta, m_bAnterior, m_bSiguiente})
    b->setEnabled(false);

  connect(m_bAlta, &QPushButton::clicked, this, &PantallaMantenimiento::RutinaAlta);
  connect(m_bModificar, &QPushButton::clicked, this, &PantallaMantenimiento::RutinaModificar);
  connect(m_bBaja, &QPushButton::clicked, this, &PantallaMantenimiento::RutinaBaja);
  connect(m_bBuscar, &QPushButton::clicked, this, &PantallaMantenimiento::RutinaBuscar);
  connect(m_bConsulta, &QPushButton::clicked, this, &PantallaMantenimiento::RutinaConsulta);
  connect(m_bSalir, &QPushButton::clicked, this, &PantallaMantenimiento::RutinaEscape);
  connect(m_bAnterior, &QPushButton::clicked, this, &PantallaMantenimiento::RegistroAnterior);
  connect(m_bSiguiente, &QPushButton::clicked, this, &PantallaMantenimiento::RegistroSiguiente);

  // The screen sees its keys before its controls do.
  qApp->installEventFilter(this);
}

PantallaMantenimiento::~PantallaMantenimiento() = default;

// Must come before the first show: Cargar takes the table, the key and the control names from
// here.
void PantallaMantenimiento::Configurar(const Configuracion& cfg) {
  m_cfg = cfg;
  // Element 0 is unused, to match the lists whose names start at 1: three names give four flags,
  // of which 1 to 3 count.
  m_campoCorrecto = QList<bool>(Cuenta(m_cfg.NombresCampo) + 1, false);
  Traduccion.CargarIniciales(m_cfg.NumPantalla, this);
  // Read after the catalogue has been applied to the screen, because ActivarBotones puts these
  // captions back when an entry ends.
  m_tituloAlta = m_bAlta->text();
  m_tituloSalir = m_bSalir->text();
  setWindowTitle(TituloConAyuda(windowTitle()));
  PonerContextoAyuda(this, m_cfg.ContextoAyuda);
}

// A button added late takes the state of the consult button, which is switched together with the
// whole group.
void PantallaMantenimiento::AnadirBotonNavegacion(QPushButton* boton) {
  m_navegacion.append(boton);
  boton->setEnabled(m_bConsulta->isEnabled());
}

// Slots count from 1. One that is not configured gives an empty text instead of a read past the
// list.
QString PantallaMantenimiento::MensajeSlot(int slot) const {
  return slot >= 1 && slot < m_cfg.Mensajes.size() ? m_cfg.Mensajes.at(slot) : QString();
}

int PantallaMantenimiento::TagAlta() const { return LeerTag(m_bAlta); }
int PantallaMantenimiento::TagModificar() const { return LeerTag(m_bModificar); }

bool PantallaMantenimiento::CampoCorrecto(int i) const {
  return i >= 1 && i < m_campoCorrecto.size() && m_campoCorrecto.at(i);
}

// A number outside the configured fields is ignored here and reads as not correct in
// CampoCorrecto.
void PantallaMantenimiento::PonerCampoCorrecto(int i, bool correcto) {
  if (i >= 1 && i < m_campoCorrecto.size()) m_campoCorrecto[i] = correcto;
}

// ---------------------------------------------------------------------------------------------
// Controls

QWidget* PantallaMantenimiento::ControlPorNombre(const QString& nombre) const {
  // An empty name would match the first widget that has no object name.
  if (nombre.isEmpty()) return nullptr;
  // The dialogs this screen opens are its children too; their controls are not the screen's.
  for (QWidget* w : findChildren<QWidget*>())
    if (w->window() == window() && w->objectName().compare(nombre, Qt::CaseInsensitive) == 0)
      return w;
  return nullptr;
}

// Answers nullptr for a number out of range or a name that no control bears. ValorControl and
// PonerValorControl accept that: the first gives an empty text, the second does nothing.
QWidget* PantallaMantenimiento::ControlCampo(int i) const {
  if (i < 1 || i > Cuenta(m_cfg.ControlesCampo)) return nullptr;
  return ControlPorNombre(m_cfg.ControlesCampo.at(i));
}

// Fields and controls are paired by position, so the key's place among the table fields is also
// the place of its control. The shorter list sets the limit.
QWidget* PantallaMantenimiento::ControlClave() const {
  const int n = qMin(Cuenta(m_cfg.CamposTabla), Cuenta(m_cfg.ControlesCampo));
  for (int i = 1; i <= n; ++i)
    if (m_cfg.CamposTabla.at(i).compare(m_cfg.CampoClave, Qt::CaseInsensitive) == 0)
      return ControlCampo(i);
  return nullptr;
}

QString PantallaMantenimiento::ValorControl(QWidget* control) const {
  if (auto* t = qobject_cast<QLineEdit*>(control)) return t->text();
  if (auto* l = qobject_cast<QLabel*>(control)) return l->text();
  if (auto* c = qobject_cast<QComboBox*>(control)) return c->currentText();
  if (auto* b = qobject_cast<QAbstractButton*>(control)) return b->text();
  return {};
}

// A combo box can only show a text from its list: for another, findText gives -1 and nothing is
// left selected.
void PantallaMantenimiento::PonerValorControl(QWidget* control, const QString& texto) {
  if (auto* t = qobject_cast<QLineEdit*>(control))
    t->setText(texto);
  else if (auto* l = qobject_cast<QLabel*>(control))
    l->setText(texto);
  else if (auto* c = qobject_cast<QComboBox*>(control))
    c->setCurrentIndex(c->findText(texto));
  else if (auto* b = qobject_cast<QAbstractButton*>(control))
    b->setText(texto);
}

// The hook comes after the configured controls are cleared, so a derived screen can clear or fill
// what is its own.
void PantallaMantenimiento::LimpiarCampos() {
  LimpiarControles(m_cfg.CamposLimpiar, this);
  CamposLimpiados();
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void PantallaMantenimiento::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Loading waits for the first show because by then the derived screen is built and configured,
  // and its hooks are reached. A later show keeps the record that was there.
  if (!m_cargada) {
    m_cargada = true;
    Cargar();
  }
  if (m_altaAlActivar) {
    // Activation is what starts the add; a window manager that never activates the window
    // still gets it once the window is up.
    QTimer::singleShot(0, this, &PantallaMantenimiento::AltaAlActivar);
  }
}

void PantallaMantenimiento::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && m_altaAlActivar)
    QTimer::singleShot(0, this, &PantallaMantenimiento::AltaAlActivar);
}

// Both the show and the activation may have queued this call. The first to run clears the flag, so
// the add starts once.
void PantallaMantenimiento::AltaAlActivar() {
  if (!m_altaAlActivar || !isVisible()) return;
  m_altaAlActivar = false;
  RutinaAlta();
}

void PantallaMantenimiento::Centrar() {
  // A child window of the main window stays where the work area puts it.
  if (!isWindow()) return;
  QRect sobre;
  if (QWidget* p = MarcoPrincipal::VentanaActual(); p && p != this)
    sobre = p->frameGeometry();
  else if (QScreen* s = screen())
    sobre = s->availableGeometry();
  // With neither a main window nor a screen to measure, the window stays where it is.
  if (sobre.isEmpty()) return;
  const QSize propio = frameGeometry().size().expandedTo(size());
  // Middle on middle: over a window at left 100 and 1000 wide, a screen 400 wide goes to 100 + 500
  // - 200 = 400.
  move(sobre.left() + sobre.width() / 2 - propio.width() / 2,
       sobre.top() + sobre.height() / 2 - propio.height() / 2);
}

// An add-only screen opens empty and leaves the add to its activation; otherwise the last record
// is shown with its fields locked. UltimoCodigo answers "-1" for a table without records.
void PantallaMantenimiento::Cargar() {
  Centrar();
  m_altaAlActivar = false;
  if (m_soloAlta) {
    // The opener reads an empty key as nothing added, so it must be empty from the start.
    m_idReg.clear();
    ActivarBotones(EstadoAbriendo, EstadoVacia);
    m_altaAlActivar = true;
    return;
  }
  m_idReg = UltimoCodigo(m_cfg.NombreTabla, m_cfg.CampoClave);
  LimpiarCampos();
  DeshabilitarControles(m_cfg.CamposAlta, this);
  if (m_idReg != QLatin1String("-1")) {
    m_tablaVacia = false;
    ActivarBotones(EstadoAbriendo, EstadoConsulta);
    MostrarRegistro(m_idReg);
    return;
  }
  ActivarBotones(EstadoAbriendo, EstadoVacia);
  // Remembered because a later add or cancel must know whether it leaves from, or returns to, the
  // empty state.
  m_tablaVacia = true;
  // Over the screen, once it is up.
  QTimer::singleShot(0, this,
                     [this] { Mensaje(MensajeSlot(1), QMessageBox::Information, MensajeSlot(6)); });
}

// Only an entry in progress asks AbandonarEntrada, and a refusal keeps the window open with what
// was typed.
void PantallaMantenimiento::closeEvent(QCloseEvent* e) {
  if ((TagModificar() == 1 || TagAlta() == 1) && !AbandonarEntrada()) {
    e->ignore();
    return;
  }
  CancelarAlCerrar(this);
  // The add-only mode ends with a close; the plain hide() that follows an add or a cancel does not
  // come through here.
  m_soloAlta = false;
  e->accept();
}

// A close and the hide() of the add-only mode both end here, so an opener can wait for this one
// signal.
void PantallaMantenimiento::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  emit Oculta();
}

// ---------------------------------------------------------------------------------------------
// Keys

bool PantallaMantenimiento::eventFilter(QObject* objeto, QEvent* evento) {
  // The filter sits on the application and sees the events of all its widgets; false lets them go
  // on to their target.
  if (evento->type() != QEvent::KeyPress || !objeto->isWidgetType()) return false;
  // The screen's own widgets: inside it and in its window (a dialog it opened is a window of
  // its own; the screen itself may be a child window of the main window).
  auto* w = static_cast<QWidget*>(objeto);
  if ((w != this && !isAncestorOf(w)) || w->window() != window()) return false;
  return TeclaPantalla(static_cast<QKeyEvent*>(evento));
}

bool PantallaMantenimiento::TeclaPantalla(QKeyEvent* k) {
  // Combinations such as Ctrl+F5 go on to the control that has the focus. True as the answer means
  // that the key is used up.
  if (k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return false;
  QPushButton* boton = nullptr;
  void (PantallaMantenimiento::*accion)() = nullptr;
  switch (k->key()) {
    case Qt::Key_Escape:
      boton = m_bSalir;
      accion = &PantallaMantenimiento::RutinaEscape;
      break;
    case Qt::Key_F5:
      boton = m_bAlta;
      accion = &PantallaMantenimiento::RutinaAlta;
      break;
    case Qt::Key_F6:
      boton = m_bModificar;
      accion = &PantallaMantenimiento::RutinaModificar;
      break;
    case Qt::Key_F7:
      boton = m_bBaja;
      accion = &PantallaMantenimiento::RutinaBaja;
      break;
    case Qt::Key_F8:
      boton = m_bBuscar;
      accion = &PantallaMantenimiento::RutinaBuscar;
      break;
    case Qt::Key_F9:
      boton = m_bConsulta;
      accion = &PantallaMantenimiento::RutinaConsulta;
      break;
    default:
      return false;
  }
  // A held key would add and accept, or open and close, over and over.
  if (k->isAutoRepeat() || m_enAccion) return true;
  // The key of a disabled button is swallowed, so the focused control does not act on it instead.
  if (!boton->isEnabled()) return true;
  QPointer<PantallaMantenimiento> viva(this);
  // The event processing below, and the boxes an action opens, can bring further keys here; while
  // this flag is set they are dropped.
  QScopedValueRollback<bool> ocupada(m_enAccion, true);
  // The field being left validates (and sets its flag) before the action looks at it.
  if (!(boton == m_bConsulta && m_cfg.ConsultaSinFoco)) {
    boton->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
  }
  if (viva) (this->*accion)();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Buttons and states

void PantallaMantenimiento::ActivarBotones(int ViejoEstado, int NuevoEstado) {
  // The whole change comes as data from TransicionBotones, and this method only applies it. A
  // negative tag means that the button keeps the one it has.
  const CambioBotones c = TransicionBotones(ViejoEstado, NuevoEstado);
  if (c.TagAlta >= 0) PonerTag(m_bAlta, c.TagAlta);
  if (c.TagModificar >= 0) PonerTag(m_bModificar, c.TagModificar);
  switch (c.TitulosBotones) {
    case CambioBotones::Titulos::Aceptar:
      m_bAlta->setText(m_cfg.TituloAceptar);
      break;
    case CambioBotones::Titulos::AceptarCancelar:
      m_bAlta->setText(m_cfg.TituloAceptar);
      m_bSalir->setText(m_cfg.TituloCancelar);
      break;
    case CambioBotones::Titulos::Restaurar:
      m_bAlta->setText(m_tituloAlta);
      m_bSalir->setText(m_tituloSalir);
      break;
    case CambioBotones::Titulos::Iguales:
      break;
  }
  m_bAlta->setEnabled(c.Alta);
  m_bModificar->setEnabled(c.Modificar);
  m_bBaja->setEnabled(c.Baja);
  m_bBuscar->setEnabled(c.Buscar);
  for (QPushButton* b : m_navegacion) b->setEnabled(c.Navegar);
  // The exit button works in every state, as it is also the way to cancel an entry.
  m_bSalir->setEnabled(true);
  // The focus comes after the enabling because a disabled button cannot take it.
  if (c.FocoAlta) m_bAlta->setFocus(Qt::OtherFocusReason);
  // A pair of states the table does not know still sets the buttons, but the recorded state stays
  // as it was.
  if (c.Conocida) m_estado = NuevoEstado;
  EstadoCambiado(ViejoEstado, NuevoEstado);
}

// ---------------------------------------------------------------------------------------------
// Showing and saving

bool PantallaMantenimiento::MostrarRegistro(const QString& CodReg) {
  // Reads the row for a key and fills the screen from it. The key, the controls and the kept row
  // change only once the row is found, so after a false the previous record is still the one
  // shown.
  bool ok = false;
  const QVariant clave = ValorClave(CodReg, m_cfg.TipoClave, &ok);
  auto noExiste = [this] {
    Mensaje(MensajeSlot(5), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return false;
  };
  if (!ok) return noExiste();
  // The key's value is bound as a parameter, but names cannot be; they become part of the
  // statement's text and so must first pass as plain names.
  if (!EsNombreSql(m_cfg.NombreTabla) || !EsNombreSql(m_cfg.CampoClave)) return noExiste();
  bd::Consulta fila = Conexion.Seleccionar(QStringLiteral("select * from ") + m_cfg.NombreTabla +
                                               QStringLiteral(" where ") + m_cfg.CampoClave +
                                               QStringLiteral(" = ?"),
                                           {clave});
  // A statement that failed is told apart from one that found no row: the first reports the
  // engine's errors, the second says that the record does not exist.
  if (!fila.Valida()) {
    MostrarErrores();
    Conexion.LimpiarErrores();
    return false;
  }
  if (fila.Fin()) return noExiste();
  // A number typed as "007" is the key 7.
  m_idReg = (m_cfg.TipoClave == CampoFecha || m_cfg.TipoClave == CampoTexto)
                ? CodReg
                : QString::number(clave.toLongLong());
  const int n = Cuenta(m_cfg.ControlesCampo);
  for (int i = 1; i <= n; ++i) {
    // Where a field or format list is shorter than the list of controls, an empty text stands in
    // for the missing entry.
    const QString campo = i < m_cfg.CamposTabla.size() ? m_cfg.CamposTabla.at(i) : QString();
    const QString formato = i < m_cfg.FormatosCampo.size() ? m_cfg.FormatosCampo.at(i) : QString();
    PonerValorControl(ControlCampo(i), FormatearCampo(CampoATexto(fila.Campo(campo)), formato));
  }
  // Every field is kept unformatted and in the table's order, including those with no control. A
  // change is saved only over this same row, so it must come from the read that filled the screen.
  m_filaMostrada.clear();
  for (int i = 0; i < fila.NumCampos(); ++i) m_filaMostrada.append(fila.Valor(i));
  // The hook runs while the query is still open, so a derived screen can read more fields from it.
  RegistroMostrado(fila);
  fila.Cerrar();
  return true;
}

// Always answers false, so a caller can return it directly. With informar false the cause is not
// shown, because the user has already been told it.
bool PantallaMantenimiento::FalloGrabacion(bool informar) {
  // The save has undone its transaction already; the failed statement's errors stay in the
  // list for the report.
  if (informar) MostrarErrores();
  Mensaje(MensajeSlot(2), QMessageBox::Critical, Traduccion.SustMen(0, 3));
  Conexion.LimpiarErrores();
  return false;
}

// Gathers the texts on the screen, lets GrabacionRegistro write them and turns its answer into the
// message for the user. True means stored; what the screen shows after a false is decided by the
// caller.
bool PantallaMantenimiento::GrabarRegistro(int TipoOper) {
  // Cleared on each save, or RutinaModificar could take an earlier loss of a record for this
  // one's.
  m_registroBorrado = false;
  const int n = qMin(Cuenta(m_cfg.ControlesCampo), Cuenta(m_cfg.CamposTabla));
  DatosGrabacion datos;
  datos.TipoOper = TipoOper;
  datos.Tabla = m_cfg.NombreTabla;
  datos.CampoClave = m_cfg.CampoClave;
  datos.TipoClave = m_cfg.TipoClave;
  // Drops the count at the front: from "3", "A", "B", "C" with n = 3 come A, B and C, in step with
  // the texts appended below.
  datos.Campos = m_cfg.CamposTabla.mid(1, n);
  for (int i = 1; i <= n; ++i) datos.Textos.append(ValorControl(ControlCampo(i)));
  // A new record takes the key as it stands in its control, and an empty one has a number drawn. A
  // change uses the key of the record shown, so altering the control cannot send it to another
  // row.
  datos.TextoClave = TipoOper == 0 ? ValorControl(ControlClave()) : m_idReg;
  datos.FilaMostrada = m_filaMostrada;

  GrabacionRegistro grabacion(std::move(datos));
  grabacion.PonerInicio([this, TipoOper] { return IniciarGrabacion(TipoOper); });
  grabacion.PonerComplemento(
      [this, TipoOper](QVariantMap& valores) { return CompletarGrabacion(TipoOper, valores); });
  // A drawn number is spent: the screen shows it from then on, whatever the save does next.
  grabacion.PonerContador(
      [](const QString& tabla, bool* ocupado) { return SiguienteContador(tabla, ocupado); });
  // The number stays in m_idReg even if the save then fails, which is why RutinaAlta has to
  // replace or clear it.
  grabacion.PonerAvisoClave([this](const QString& clave) {
    PonerValorControl(ControlClave(), clave);
    m_idReg = clave;
  });
  // Every box comes after Grabar: by then the save holds no lock.
  const ResultadoGrabacion r = grabacion.Grabar();
  switch (r.Estado) {
    case EstadoGrabacion::Grabado:
      // The key comes back in the form a screen shows, so it replaces whatever was typed.
      m_idReg = r.Clave;
      GrabacionConfirmada(TipoOper);
      return true;
    case EstadoGrabacion::Fallida:
      return FalloGrabacion(true);
    case EstadoGrabacion::ContadorFallido:
      return FalloGrabacion(false);
    case EstadoGrabacion::ContadorOcupado:
      return ContadorOcupado(TipoOper);
    case EstadoGrabacion::InicioRechazado:
      return false;
    case EstadoGrabacion::RegistroOcupado:
      return RegistroOcupado(TipoOper);
    case EstadoGrabacion::RegistroBorrado:
      // Tells RutinaModificar that there is no stored record to return to.
      m_registroBorrado = true;
      Mensaje(MensajeSlot(7), QMessageBox::Critical, Traduccion.SustMen(0, 3));
      Conexion.LimpiarErrores();
      return false;
    case EstadoGrabacion::RegistroCambiado:
      Mensaje(TextoIdioma(QStringLiteral("Un altre usuari ha canviat aquest registre mentre el "
                                         "modificava. Es mostra tal com està desat ara: torni a "
                                         "fer-hi els seus canvis."),
                          QStringLiteral("Otro usuario ha cambiado este registro mientras lo "
                                         "modificaba. Se muestra tal como está guardado ahora: "
                                         "vuelva a hacer sus cambios.")),
              QMessageBox::Warning, MensajeSlot(6));
      Conexion.LimpiarErrores();
      // The message promises the stored values; the false makes RutinaModificar read the record
      // again and show them.
      return false;
  }
  // Each state has its case above, so only a value outside the enum gets here, and it counts as a
  // failure.
  return FalloGrabacion(true);
}

// Stops at the first field whose flag is not set and names it, so the user gets one box at a time.
// The flags are set elsewhere, when the fields are validated.
bool PantallaMantenimiento::CorrectoRegistro() {
  for (int i = 1; i < m_campoCorrecto.size(); ++i) {
    if (m_campoCorrecto.at(i)) continue;
    const QString nombre = i < m_cfg.NombresCampo.size() ? m_cfg.NombresCampo.at(i) : QString();
    Mensaje(m_cfg.TextoErrorEn + QLatin1Char(' ') + nombre, QMessageBox::Critical,
            Traduccion.SustMen(0, 3));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Actions

void PantallaMantenimiento::MostrarUltimo(int desde) {
  // Used when the shown record is gone or an add was cancelled. If nothing is left in the table,
  // the screen is cleared and goes to the empty state; desde is the state the buttons leave.
  m_idReg = UltimoCodigo(m_cfg.NombreTabla, m_cfg.CampoClave);
  if (m_idReg != QLatin1String("-1")) {
    m_tablaVacia = false;
    ActivarBotones(desde, EstadoConsulta);
    MostrarRegistro(m_idReg);
    return;
  }
  Mensaje(MensajeSlot(4), QMessageBox::Critical, Traduccion.SustMen(0, 3));
  m_tablaVacia = true;
  LimpiarCampos();
  ActivarBotones(desde, EstadoVacia);
}

// The first press opens the entry, the second accepts it. A field that is not correct leaves the
// entry open with its texts untouched.
void PantallaMantenimiento::RutinaAlta() {
  if (TagAlta() == 0) {
    AltaRegistro();
    return;
  }
  if (!CorrectoRegistro()) return;
  if (GrabarRegistro(0)) {
    ActivarBotones(EstadoAlta, EstadoConsulta);
    m_tablaVacia = false;
    // The key is taken from its control, where a drawn number was also written, and the record is
    // read back as stored.
    MostrarRegistro(ValorControl(ControlClave()));
  } else if (ReintentarGrabacion(0)) {
    // The hook has kept the entry alive: the fields stay enabled and the button still accepts.
    return;
  } else if (m_soloAlta) {
    // Nothing was added: the opener must not take a number drawn for a failed save.
    m_idReg.clear();
  } else {
    // The failed entry is given up, and the last stored record takes its place.
    m_idReg = UltimoCodigo(m_cfg.NombreTabla, m_cfg.CampoClave);
    if (m_idReg != QLatin1String("-1")) {
      ActivarBotones(EstadoAlta, EstadoConsulta);
      MostrarRegistro(m_idReg);
    } else {
      LimpiarCampos();
      m_tablaVacia = true;
      Mensaje(MensajeSlot(1), QMessageBox::Critical, Traduccion.SustMen(0, 3));
      ActivarBotones(EstadoAlta, EstadoVacia);
    }
  }
  DeshabilitarControles(m_cfg.CamposAlta, this);
  // Hidden, not closed: the opener then finds the new key in m_idReg, or an empty text if nothing
  // was added.
  if (m_soloAlta) hide();
}

// Starts an empty entry. No field counts as correct until it has been validated, so accepting at
// once is refused when the screen has configured fields.
void PantallaMantenimiento::AltaRegistro() {
  for (int i = 1; i < m_campoCorrecto.size(); ++i) m_campoCorrecto[i] = false;
  LimpiarCampos();
  ActivarBotones(m_tablaVacia ? EstadoVacia : EstadoConsulta, EstadoAlta);
  HabilitarControles(m_cfg.CamposAlta, this);
  QWidget* primero = nullptr;
  if (m_soloAlta) {
    // In this mode the first field counts as correct without a visit, and the focus goes straight
    // to the first field that a change may edit.
    PonerCampoCorrecto(1, true);
    if (Cuenta(m_cfg.CamposModificar) >= 1) primero = ControlPorNombre(m_cfg.CamposModificar.at(1));
  } else if (Cuenta(m_cfg.CamposAlta) >= 1) {
    primero = ControlPorNombre(m_cfg.CamposAlta.at(1));
  }
  if (primero) primero->setFocus(Qt::OtherFocusReason);
}

// Works in two presses like RutinaAlta, but after a failure it returns to the stored record and
// not to the last one.
void PantallaMantenimiento::RutinaModificar() {
  if (TagModificar() == 0) {
    ModificarRegistro();
    return;
  }
  if (!CorrectoRegistro()) return;
  const bool grabado = GrabarRegistro(1);
  if (!grabado && ReintentarGrabacion(1)) return;
  if (!grabado && m_registroBorrado) {
    // There is nothing left to show or to change.
    DeshabilitarControles(m_cfg.CamposAlta, this);
    // The change is closed first, which takes the screen out of its entry state; MostrarUltimo
    // then goes on as it does after a deletion.
    ActivarBotones(EstadoModificar, EstadoConsulta);
    MostrarUltimo(EstadoBorrado);
    return;
  }
  // After a failed save the stored record comes back and the changes are gone.
  if (MostrarRegistro(m_idReg) && !grabado && m_cfg.ModificarTrasFallo) {
    // The change can be made again over what is stored now, which is valid as it stands.
    for (int i = 1; i < m_campoCorrecto.size(); ++i) m_campoCorrecto[i] = true;
    // The buttons are not switched, so the screen stays in the change. MostrarRegistro has also
    // renewed the kept row, so the next accept is compared with what is stored now.
    return;
  }
  ActivarBotones(EstadoModificar, EstadoConsulta);
  DeshabilitarControles(m_cfg.CamposAlta, this);
}

void PantallaMantenimiento::ModificarRegistro() {
  ActivarBotones(EstadoConsulta, EstadoModificar);
  HabilitarControles(m_cfg.CamposModificar, this);
  // The values come from the stored record, so a field the user never visits must not block the
  // save.
  for (int i = 1; i < m_campoCorrecto.size(); ++i) m_campoCorrecto[i] = true;
  if (Cuenta(m_cfg.CamposModificar) >= 1)
    if (QWidget* primero = ControlPorNombre(m_cfg.CamposModificar.at(1)))
      primero->setFocus(Qt::OtherFocusReason);
}

// Cancel is the default button, so Enter pressed without thinking deletes nothing.
void PantallaMantenimiento::RutinaBaja() {
  if (Mensaje(MensajeSlot(3), QMessageBox::Information, Traduccion.SustMen(0, 7),
              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
    return;
  bool ok = false;
  const QVariant clave = ValorClave(m_idReg, m_cfg.TipoClave, &ok);
  if (!ok || !EsNombreSql(m_cfg.NombreTabla) || !EsNombreSql(m_cfg.CampoClave)) {
    Mensaje(MensajeSlot(5), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }
  // The hook runs before the record is deleted, and its false stops the deletion without a further
  // message from here.
  if (!BorrarAdicional()) return;
  if (!Conexion.Ejecutar(QStringLiteral("delete from ") + m_cfg.NombreTabla +
                             QStringLiteral(" where ") + m_cfg.CampoClave + QStringLiteral(" = ?"),
                         {clave})) {
    MostrarErrores();
    Conexion.LimpiarErrores();
    return;
  }
  // The deleted record cannot stay on the screen, so the last one left is shown, or the empty
  // state.
  MostrarUltimo(EstadoBorrado);
}

void PantallaMantenimiento::RutinaBuscar() {
  bool ok = false;
  const QVariant clave = ValorClave(m_idReg, m_cfg.TipoClave, &ok);
  if (!ok || !EsNombreSql(m_cfg.NombreTabla) || !EsNombreSql(m_cfg.CampoClave)) return;
  // The shown record is opened in m_reg and stays open for as long as the dialog runs.
  if (!m_reg.Abrir(QStringLiteral("select * from ") + m_cfg.NombreTabla +
                       QStringLiteral(" where ") + m_cfg.CampoClave + QStringLiteral(" = ?"),
                   {clave})) {
    MostrarErrores();
    Conexion.LimpiarErrores();
    return;
  }
  OpcionesBuscPrin opciones;
  opciones.FormMadre = this;
  opciones.NomTabla = m_cfg.NombreTabla;
  opciones.CampoSel = m_cfg.CampoClave;
  PrepararBusqueda(opciones);
  {
    // The inner block destroys the dialog before m_reg is closed, so it never outlives the open
    // record.
    PBuscPrin dialogo(opciones, this);
    dialogo.exec();
  }
  m_reg.Cerrar();
}

void PantallaMantenimiento::RutinaConsulta() {
  // The search request is shared, so what an earlier search left in it is cleared before this
  // screen fills it.
  Busqueda.Reiniciar();
  PrepararConsulta(Busqueda);
  const QString clave = PantBuscar::Elegir(this, Busqueda);
  // MostrarRegistro makes the chosen key the shown one only when the record is still there.
  if (clave != QLatin1String("-1")) MostrarRegistro(clave);
}

// Acts on the innermost thing open: a change is undone, else an add is cancelled, else the screen
// closes. A refusal from AbandonarEntrada leaves everything as it is.
void PantallaMantenimiento::RutinaEscape() {
  if ((TagModificar() == 1 || TagAlta() == 1) && !AbandonarEntrada()) return;
  if (TagModificar() == 1) {
    LimpiarCampos();
    // Undoing means reading the record again; the typed texts are kept nowhere.
    MostrarRegistro(m_idReg);
    DeshabilitarControles(m_cfg.CamposAlta, this);
    ActivarBotones(EstadoModificar, EstadoConsulta);
    return;
  }
  if (TagAlta() == 1) {
    if (m_soloAlta) {
      // An empty key tells the opener that the user cancelled.
      m_idReg.clear();
      hide();
      return;
    }
    LimpiarCampos();
    DeshabilitarControles(m_cfg.CamposAlta, this);
    ActivarBotones(EstadoAlta, m_tablaVacia ? EstadoVacia : EstadoConsulta);
    // The record shown before the add is not remembered, so the last one appears. In a table still
    // empty, this call gives its message and sets the empty state again.
    MostrarUltimo(EstadoBorrado);
    return;
  }
  // No entry is open at this point, so closeEvent does not ask AbandonarEntrada a second time.
  close();
}

// Moves from the key now in the control, not from m_idReg; the argument 0 asks for the previous
// record and 1 for the next.
void PantallaMantenimiento::RegistroAnterior() {
  NavegarRegistro(ValorControl(ControlClave()), m_cfg.CampoClave, m_cfg.NombreTabla,
                  m_cfg.TipoClave, 0, this);
}

void PantallaMantenimiento::RegistroSiguiente() {
  NavegarRegistro(ValorControl(ControlClave()), m_cfg.CampoClave, m_cfg.NombreTabla,
                  m_cfg.TipoClave, 1, this);
}

// ---------------------------------------------------------------------------------------------
// Hooks: the shared cycle's own behaviour

void PantallaMantenimiento::PrepararBusqueda(OpcionesBuscPrin&) {}
void PantallaMantenimiento::PrepararConsulta(PeticionBusqueda&) {}
void PantallaMantenimiento::GrabacionConfirmada(int) {}
// Runs inside the save. A derived screen that opens its own transaction must answer false when it
// fails, leaving the error list empty if it has already told the user.
bool PantallaMantenimiento::IniciarGrabacion(int) { return Conexion.IniciarTransaccion(); }
// True lets the save go on with the values as they are; false makes it fail.
bool PantallaMantenimiento::CompletarGrabacion(int, QVariantMap&) { return true; }
// True gives the entry up without a question; a derived screen can ask and answer false to keep
// it.
bool PantallaMantenimiento::AbandonarEntrada() { return true; }
bool PantallaMantenimiento::BorrarAdicional() { return true; }
void PantallaMantenimiento::RegistroMostrado(const bd::Consulta&) {}
void PantallaMantenimiento::CamposLimpiados() {}
void PantallaMantenimiento::EstadoCambiado(int, int) {}
// False ends the entry after a failed save. True means that the screen keeps it open, and the
// callers then leave buttons and fields alone.
bool PantallaMantenimiento::ReintentarGrabacion(int) { return false; }
// The save has cleared the engine's errors in this case, so a run-time error is recorded here to
// give FalloGrabacion something to report.
bool PantallaMantenimiento::RegistroOcupado(int) {
  PonerErrorEjecucion(ErrorBaseDatos,
                      TextoIdioma(QStringLiteral("Un altre usuari està desant aquest registre; "
                                                 "torni-ho a provar."),
                                  QStringLiteral("Otro usuario está guardando este registro; "
                                                 "vuelva a intentarlo.")));
  return FalloGrabacion(true);
}

// Nothing was recorded for a busy counter, so the report is made here. The table's name goes in
// after the language is chosen, so both texts need the %1.
bool PantallaMantenimiento::ContadorOcupado(int) {
  PonerErrorEjecucion(ErrorBaseDatos,
                      TextoIdioma(QStringLiteral("Un altre usuari està fent servir el comptador "
                                                 "de la taula %1; torni-ho a provar."),
                                  QStringLiteral("Otro usuario está usando el contador de la "
                                                 "tabla %1; vuelva a intentarlo."))
                          .arg(m_cfg.NombreTabla));
  return FalloGrabacion(true);
}
