/*
 * Runs a find dialog that drives the calling screen's recordset instead of holding results of its
 * own. Buscar closes that recordset and reopens it on the keys that match, MostrarActual has the
 * screen show the current one, and BuscarSiguiente and BuscarAnterior step through the rest. A tag
 * on the Aceptar button decides whether pressing it searches ("0") or keeps the match and closes
 * ("1"). Every closing passes through done, which takes the screen back to its first record unless
 * Aceptar has cleared m_restaurarAlSalir.
 */
#include "search/PBuscPrin.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/ContextoAyuda.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "data/Conversiones.h"
#include "data/ConjuntoRegistros.h"
#include "ui/RutinasCampos.h"
#include "search/CondicionesBusqueda.h"

namespace {

// Dynamic property of the Aceptar button that holds the search state, so the button must exist
// before PonerTag is called.
const char* const kTag = "Tag";
// A caller taller than 6000 twips gets the dialog over its lower edge instead of below it.
constexpr int kAltoMadreGrande = 400;

QPushButton* CrearBoton(QWidget* padre, const QString& nombre, const QString& titulo) {
  auto* b = new QPushButton(titulo, padre);
  b->setObjectName(nombre);
  b->setAutoDefault(true);
  return b;
}

void Aviso(const QString& texto) { Mensaje(texto, QMessageBox::Critical, QStringLiteral("Error")); }

}  // namespace

// Signals are connected last, so filling the list and setting its index trigger nothing;
// OpcionElegida is called once by hand to set the key filter and the button for the first option.
// It uses m_entrada, which therefore has to be installed before that call.
PBuscPrin::PBuscPrin(const OpcionesBuscPrin& opciones, QWidget* parent)
    : QDialog(parent), m_op(opciones) {
  setObjectName(QStringLiteral("PBuscPrin"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setModal(true);

  // Fixed captions: the dialog never took its texts from the catalogue.
  m_label1 = new QLabel(QStringLiteral("Texto a buscar:"), this);
  m_label1->setObjectName(QStringLiteral("Label1"));
  m_tBusqueda = new QLineEdit(this);
  m_tBusqueda->setObjectName(QStringLiteral("TBusqueda"));
  m_label1->setBuddy(m_tBusqueda);
  m_label2 = new QLabel(QStringLiteral("Buscar por:"), this);
  m_label2->setObjectName(QStringLiteral("Label2"));
  m_cCampoBusc = new QComboBox(this);
  m_cCampoBusc->setObjectName(QStringLiteral("CCampoBusc"));
  m_cCampoBusc->setEditable(false);
  m_label2->setBuddy(m_cCampoBusc);

  m_bAceptar = CrearBoton(this, QStringLiteral("BAceptar"), QStringLiteral("Aceptar"));
  m_bCancelar = CrearBoton(this, QStringLiteral("BCancelar"), QStringLiteral("Cancelar(ESC)"));
  m_bSiguiente =
      CrearBoton(this, QStringLiteral("BSiguiente"), QStringLiteral("Buscar Seguent >>"));
  m_bAnterior = CrearBoton(this, QStringLiteral("BAnterior"), QStringLiteral("<< Buscar Anterior"));
  m_bAceptar->setEnabled(false);
  // Hidden buttons keep their place, so the dialog does not change size after a match.
  for (QPushButton* b : {m_bSiguiente, m_bAnterior}) {
    QSizePolicy p = b->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    b->setSizePolicy(p);
    b->hide();
  }

  auto* campos = new QGridLayout;
  campos->addWidget(m_label1, 0, 0);
  campos->addWidget(m_tBusqueda, 0, 1);
  campos->addWidget(m_label2, 1, 0);
  campos->addWidget(m_cCampoBusc, 1, 1);
  campos->setColumnStretch(1, 1);
  auto* botones = new QHBoxLayout;
  botones->addWidget(m_bAnterior);
  botones->addWidget(m_bSiguiente);
  botones->addStretch(1);
  botones->addWidget(m_bAceptar);
  botones->addWidget(m_bCancelar);
  auto* capa = new QVBoxLayout(this);
  capa->addLayout(campos);
  capa->addLayout(botones);
  // The layout fixes the dialog to its size hint, so the width of the text box, room for 30
  // letters N, is what sets how wide the dialog gets.
  capa->setSizeConstraint(QLayout::SetFixedSize);
  m_tBusqueda->setMinimumWidth(fontMetrics().horizontalAdvance(QString(30, QLatin1Char('N'))));

  setTabOrder(m_tBusqueda, m_cCampoBusc);
  setTabOrder(m_cCampoBusc, m_bAnterior);
  setTabOrder(m_bAnterior, m_bSiguiente);
  setTabOrder(m_bSiguiente, m_bAceptar);
  setTabOrder(m_bAceptar, m_bCancelar);

  // Loading.
  PonerTag(QStringLiteral("0"));
  m_restaurarAlSalir = true;
  setWindowTitle(m_op.TitForm);
  PonerContextoAyuda(this, AyudaBuscarRegistro);
  // The key must be read now: the first search replaces the recordset, and VolverAlRegistro needs
  // this value to find the record again.
  if (m_op.FormMadre) m_antId = CampoATexto(m_op.FormMadre->Reg().Campo(m_op.CampoSel));
  for (int i = 0; i < m_op.NumOpc(); ++i)
    m_cCampoBusc->addItem(i < m_op.TitCamp.size() ? m_op.TitCamp.at(i) : m_op.Campos.at(i));
  m_entrada = CampoEntrada::Instalar(m_tBusqueda, 3, [this] { TextoEnter(); });
  m_tBusqueda->installEventFilter(this);
  m_cCampoBusc->setCurrentIndex(m_op.NumOpc() > 0 ? 0 : -1);
  OpcionElegida();

  connect(m_cCampoBusc, &QComboBox::currentIndexChanged, this, &PBuscPrin::OpcionElegida);
  connect(m_tBusqueda, &QLineEdit::textChanged, this, [this](const QString& texto) {
    // The text is there to be searched for: no Enter needed before "Aceptar" can be pressed.
    m_bAceptar->setEnabled(!texto.isEmpty() && m_cCampoBusc->currentIndex() >= 0);
  });
  connect(m_bAceptar, &QPushButton::clicked, this, &PBuscPrin::Aceptar);
  connect(m_bCancelar, &QPushButton::clicked, this, &PBuscPrin::reject);
  connect(m_bSiguiente, &QPushButton::clicked, this, &PBuscPrin::BuscarSiguiente);
  connect(m_bAnterior, &QPushButton::clicked, this, &PBuscPrin::BuscarAnterior);
}

QString PBuscPrin::TagAceptar() const { return m_bAceptar->property(kTag).toString(); }
void PBuscPrin::PonerTag(const QString& tag) { m_bAceptar->setProperty(kTag, tag); }

// Placed on the first showing only, so a dialog that is hidden and shown again stays where the
// user moved it.
void PBuscPrin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_colocado) return;
  m_colocado = true;
  Colocar();
  m_tBusqueda->setFocus(Qt::OtherFocusReason);
}

// Centres the dialog across the calling screen. A screen at top 100 and 500 high exceeds the
// limit, so a dialog 150 high goes to 100 + 500 - 150 = 450, over the lower edge; a screen 300
// high puts it at 400, just below.
void PBuscPrin::Colocar() {
  QWidget* madre = m_op.FormMadre ? m_op.FormMadre->VentanaMadre() : nullptr;
  if (!madre) return;
  // A child window's own geometry is relative to its parent, so its corner is mapped to desktop
  // coordinates, which move needs here.
  const QRect area = madre->isWindow() ? madre->frameGeometry()
                                       : QRect(madre->mapToGlobal(QPoint(0, 0)), madre->size());
  const QSize propio = frameGeometry().size().expandedTo(sizeHint());
  int izquierda = area.left() + area.width() / 2 - propio.width() / 2;
  int arriba = area.height() > kAltoMadreGrande ? area.top() + area.height() - propio.height()
                                                : area.top() + area.height();
  // Below a screen that stands low the dialog would leave the desktop.
  if (QScreen* s = madre->screen()) {
    const QRect zona = s->availableGeometry();
    // The inner qMax keeps the upper bound from falling under the lower one when the dialog is
    // larger than the screen; it then starts at the left or top edge.
    izquierda = qBound(zona.left(), izquierda, qMax(zona.left(), zona.right() - propio.width()));
    arriba = qBound(zona.top(), arriba, qMax(zona.top(), zona.bottom() - propio.height()));
  }
  move(izquierda, arriba);
}

// Entering the text box drops the held match, so the next Aceptar searches again. The event still
// goes on to the base class, and the box takes the focus as usual.
bool PBuscPrin::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == m_tBusqueda && evento->type() == QEvent::FocusIn) {
    // Back from a message box or a menu is not the user coming to type a new text.
    const auto razon = static_cast<QFocusEvent*>(evento)->reason();
    if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason)
      PonerTag(QStringLiteral("0"));
  }
  return QDialog::eventFilter(objeto, evento);
}

// A match found by another field no longer counts, so the tag returns to "0". With no option
// chosen the index is -1: Aceptar stays disabled and the key filter is left as it was.
void PBuscPrin::OpcionElegida() {
  PonerTag(QStringLiteral("0"));
  const int i = m_cCampoBusc->currentIndex();
  m_bAceptar->setEnabled(!m_tBusqueda->text().isEmpty() && i >= 0);
  if (i >= 0 && i < m_op.Tipos.size()) m_entrada->PonerModo(m_op.Tipos.at(i));
}

// Enter only moves the focus, to Aceptar when there is a text and to Cancelar when there is none;
// the search itself waits for the button.
void PBuscPrin::TextoEnter() {
  if (!m_tBusqueda->text().isEmpty()) {
    m_bAceptar->setEnabled(true);
    m_bAceptar->setFocus(Qt::OtherFocusReason);
  } else {
    m_bCancelar->setFocus(Qt::OtherFocusReason);
  }
}

// Escape with Shift, Ctrl or Alt is accepted and ignored. Passing it on would let QDialog handle
// the key itself.
void PBuscPrin::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    if (!(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) reject();
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

// The flag must be cleared before accept, because accept calls done, which reads it to decide
// whether to go back to the first record.
void PBuscPrin::Aceptar() {
  if (TagAceptar() == QLatin1String("1")) {
    m_restaurarAlSalir = false;
    accept();
    return;
  }
  if (!m_tBusqueda->text().isEmpty()) Buscar();
}

// Field 0 is the key because the select in Buscar lists CampoSel alone. False means the recordset
// stands on no row, and the screen is left as it is.
bool PBuscPrin::MostrarActual() {
  MadreBusqueda* madre = m_op.FormMadre;
  if (!madre || !madre->Reg().HayActual()) return false;
  madre->MostrarRegistro(CampoATexto(madre->Reg().Campo(0)));
  return true;
}

void PBuscPrin::Buscar() {
  const int i = m_cCampoBusc->currentIndex();
  if (i < 0 || i >= m_op.NumOpc()) {
    Aviso(QStringLiteral("Ha d'indicar un camp per buscar"));
    return;
  }
  MadreBusqueda* madre = m_op.FormMadre;
  if (!madre) return;
  const QString& campo = m_op.Campos.at(i);
  // An option without an entry in Tipos is searched as text.
  const qint16 tipo = i < m_op.Tipos.size() ? m_op.Tipos.at(i) : qint16(CampoTexto);
  // These three names are joined into the statement's text, as in "select Codigo from Clientes
  // where ...", so they are checked first; the condition's values travel apart as parameters.
  if (!EsNombreSql(campo) || !EsNombreSql(m_op.NomTabla) || !EsNombreSql(m_op.CampoSel)) {
    PonerErrorEjecucion(
        ErrorArgumentoInvalido,
        TextoIdioma(QStringLiteral("Nom de taula o de camp no vàlid: %1"),
                    QStringLiteral("Nombre de tabla o de campo no válido: %1"))
            .arg(QStringList{m_op.NomTabla, m_op.CampoSel, campo}.join(QStringLiteral(", "))));
    MostrarErrores();
    return;
  }
  Condicion fija;
  fija.Texto = m_op.CondAdic;
  fija.Parametros = m_op.CondAdicParametros;
  const Condicion condicion = PartAnd(fija, ComponerCond(campo, tipo, m_tBusqueda->text()));

  ConjuntoRegistros& reg = madre->Reg();
  // Closed before the condition is looked at, so an impossible one, which opens nothing, leads to
  // the no-match message and not to rows of an earlier search.
  reg.Cerrar();
  // A value that is no number (or no date) for a numeric (or date) option matches nothing.
  if (!condicion.Imposible) {
    const QString sql = QStringLiteral("select ") + m_op.CampoSel + QStringLiteral(" from ") +
                        m_op.NomTabla + QStringLiteral(" where ") + condicion.Texto;
    if (!reg.Abrir(sql, condicion.Parametros)) {
      MostrarErrores();
      Conexion.LimpiarErrores();
      return;
    }
  }
  if (!reg.HayActual()) {
    Aviso(QStringLiteral("Registre no trobat,no hi ha coincidencies"));
    return;
  }
  MostrarActual();
  m_bAnterior->show();
  m_bSiguiente->show();
  m_bSiguiente->setFocus(Qt::OtherFocusReason);
  // Reached only with a match on screen; the earlier exits leave the tag as it was, so Aceptar
  // cannot close on a failed search.
  PonerTag(QStringLiteral("1"));
}

void PBuscPrin::BuscarSiguiente() {
  MadreBusqueda* madre = m_op.FormMadre;
  if (!madre) return;
  ConjuntoRegistros& reg = madre->Reg();
  // The step is skipped once past the end, so repeated presses do not move further. From there one
  // step back is the last match again.
  if (!reg.DespuesDelUltimo()) reg.Siguiente();
  if (MostrarActual()) return;
  m_bAceptar->setFocus(Qt::OtherFocusReason);
  // With the matches run out, Aceptar searches again from the first one instead of closing.
  PonerTag(QStringLiteral("0"));
  Aviso(QStringLiteral("No hi ha mes registres"));
}

void PBuscPrin::BuscarAnterior() {
  MadreBusqueda* madre = m_op.FormMadre;
  if (!madre) return;
  ConjuntoRegistros& reg = madre->Reg();
  // Mirrors BuscarSiguiente: before the first match no further step is taken, and the screen keeps
  // the record it last showed.
  if (!reg.AntesDelPrimero()) reg.Anterior();
  if (MostrarActual()) return;
  m_bAceptar->setFocus(Qt::OtherFocusReason);
  PonerTag(QStringLiteral("0"));
  Aviso(QStringLiteral("Primer registre seleccionat"));
}

void PBuscPrin::VolverAlRegistro() {
  // Only the main window's active child screen goes back; the category screen, a window of
  // its own, keeps the record shown last.
  MadreBusqueda* madre = m_op.FormMadre;
  if (!madre) return;
  // A screen inside the main window's area has a QMdiSubWindow as its parent widget; for one that
  // has not, the cast gives null and nothing is restored.
  auto* sub = qobject_cast<QMdiSubWindow*>(madre->VentanaMadre()->parentWidget());
  if (!sub || !sub->mdiArea() || sub->mdiArea()->activeSubWindow() != sub) return;
  ConjuntoRegistros& reg = madre->Reg();
  reg.Cerrar();
  const Condicion condicion =
      ComponerCond(m_op.CampoSel, qint16(ValorNumero(m_op.TipoSel)), m_antId);
  if (condicion.Imposible || !EsNombreSql(m_op.NomTabla) || !EsNombreSql(m_op.CampoSel)) {
    Aviso(QStringLiteral("Error al tornar al registre"));
    return;
  }
  if (!reg.Abrir(QStringLiteral("select * from ") + m_op.NomTabla + QStringLiteral(" where ") +
                     condicion.Texto,
                 condicion.Parametros)) {
    // A failure here is left alone: the screen keeps what it shows.
    Conexion.LimpiarErrores();
    return;
  }
  // This select brings whole rows, so the key need not be field 0 and is read by name, unlike in
  // MostrarActual.
  if (reg.HayActual())
    madre->MostrarRegistro(CampoATexto(reg.Campo(m_op.CampoSel)));
  else
    Aviso(QStringLiteral("Error al tornar al registre"));
}

// Accept, reject and the window's close button all end here. The record is restored before the
// base class hides the dialog, even when the user cancels without having searched.
void PBuscPrin::done(int resultado) {
  if (m_restaurarAlSalir) VolverAlRegistro();
  QDialog::done(resultado);
}
