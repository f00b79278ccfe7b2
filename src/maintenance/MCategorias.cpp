/*
 * Builds the window that adds, changes, deletes and looks up rows of the table Categorias, on top
 * of the record handling it inherits from PantallaMantenimiento. The constructor lays out two
 * entry fields, hands the base a configuration that ties them to table fields by name and
 * position, and installs handlers that mark each field right or wrong through PonerCampoCorrecto.
 * The window runs in two ways: one shared modeless instance opened from the menu, or a separate
 * modal one whose caller waits for the code of the category.
 */
#include "maintenance/MCategorias.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ContextoAyuda.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "data/ClaseCampo.h"
#include "ui/RutinasCampos.h"
#include "maintenance/RutinasMantenimiento.h"
#include "search/PBuscPrin.h"
#include "search/PeticionBusqueda.h"

namespace {

constexpr qint32 kPantalla = 201;
// Becomes null by itself when the window is destroyed, so the next opening from the menu builds a
// new one. The modal window of AltaDesdeDocumento is not kept here, and Abierta does not return
// it.
QPointer<MCategorias> abiertaDesdeMenu;

QString M(int literal) { return Traduccion.SustMen(kPantalla, literal); }

}  // namespace

MCategorias::MCategorias(bool VenirMDoc, QWidget* parent)
    : PantallaMantenimiento(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                        Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("MCategorias"));
  setWindowTitle(QStringLiteral("Manteniment de categories"));

  auto* frame1 = new QGroupBox(this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  auto* label8 = new QLabel(QStringLiteral("Codi categoria:"), frame1);
  label8->setObjectName(QStringLiteral("Label8"));
  m_tIdCategoria = new QLineEdit(frame1);
  m_tIdCategoria->setObjectName(QStringLiteral("TIdCategoria"));
  m_tIdCategoria->setMaxLength(11);
  m_tIdCategoria->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_tIdCategoria->setFixedWidth(fontMetrics().horizontalAdvance(QString(11, QLatin1Char('0'))) +
                                16);
  label8->setBuddy(m_tIdCategoria);
  auto* label1 = new QLabel(QStringLiteral("Descripció:"), frame1);
  label1->setObjectName(QStringLiteral("Label1"));
  m_tNombre = new QLineEdit(frame1);
  m_tNombre->setObjectName(QStringLiteral("TNombre"));
  m_tNombre->setMaxLength(LargoNombre);
  m_tNombre->setMinimumWidth(
      fontMetrics().horizontalAdvance(QString(LargoNombre, QLatin1Char('N'))) + 16);
  label1->setBuddy(m_tNombre);

  for (QPushButton* b : {BAnterior(), BSiguiente()})
    b->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral(">>")) + 28);

  auto* rejilla = new QGridLayout(frame1);
  rejilla->addWidget(label8, 0, 0);
  auto* filaCodigo = new QHBoxLayout;
  filaCodigo->addWidget(m_tIdCategoria);
  filaCodigo->addStretch(1);
  filaCodigo->addWidget(BAnterior());
  filaCodigo->addWidget(BSiguiente());
  rejilla->addLayout(filaCodigo, 0, 1);
  rejilla->addWidget(label1, 1, 0);
  rejilla->addWidget(m_tNombre, 1, 1);
  rejilla->setColumnStretch(1, 1);

  auto* botones = new QHBoxLayout;
  for (QPushButton* b : {BAlta(), BModificar(), BBaja(), BBuscar(), BConsulta()})
    botones->addWidget(b);
  botones->addStretch(1);
  botones->addWidget(BSalir());

  auto* capa = new QVBoxLayout(this);
  capa->addWidget(frame1);
  capa->addLayout(botones);
  // The window takes the size its layout asks for, which follows the field widths measured from
  // the font above.
  capa->setSizeConstraint(QLayout::SetFixedSize);

  // Each call places its second widget straight after its first, so the calls have to follow the
  // chain from start to end.
  setTabOrder(m_tIdCategoria, m_tNombre);
  setTabOrder(m_tNombre, BAlta());
  setTabOrder(BAlta(), BModificar());
  setTabOrder(BModificar(), BBaja());
  setTabOrder(BBaja(), BBuscar());
  setTabOrder(BBuscar(), BConsulta());
  setTabOrder(BConsulta(), BSalir());
  setTabOrder(BSalir(), BAnterior());
  setTabOrder(BAnterior(), BSiguiente());

  CampoEntrada::Instalar(
      m_tIdCategoria, 0, [this] { CodigoEnter(); }, [this] { CodigoSalir(); });
  CampoEntrada::Instalar(
      m_tNombre, 3, [this] { NombreEnter(); }, [this] { NombreSalir(); });

  Configuracion cfg;
  cfg.NumPantalla = kPantalla;
  cfg.ContextoAyuda = AyudaCategorias;
  cfg.NombreTabla = QStringLiteral("Categorias");
  cfg.CampoClave = QStringLiteral("IdCategoria");
  cfg.TipoClave = CampoNumero;
  // These lists carry their own count as text in the first place: "2", then two names. The entries
  // start at 1 and run in parallel, so position 1 is the code and position 2 the name in the
  // fields, controls, formats and titles alike, and in the calls to PonerCampoCorrecto. A new
  // field needs its entry at the same position in each, and the count raised.
  cfg.CamposTabla = {QStringLiteral("2"), QStringLiteral("IdCategoria"), QStringLiteral("Nombre")};
  // These texts must match the object names set above.
  cfg.ControlesCampo = {QStringLiteral("2"), QStringLiteral("TIdCategoria"),
                        QStringLiteral("TNombre")};
  cfg.FormatosCampo = {QStringLiteral("2"), QStringLiteral("0"), QStringLiteral(">")};
  cfg.CamposAlta = {QStringLiteral("2"), QStringLiteral("TIdCategoria"), QStringLiteral("TNombre")};
  // The code is left out because it is the key that finds the row being changed.
  cfg.CamposModificar = {QStringLiteral("1"), QStringLiteral("TNombre")};
  cfg.CamposLimpiar = {QStringLiteral("2"), QStringLiteral("TIdCategoria"),
                       QStringLiteral("TNombre")};
  cfg.NombresCampo = {QStringLiteral("2"), M(10), M(11)};
  cfg.Mensajes = {QStringLiteral("7"), M(12), M(13), M(14), M(15), M(16), M(17), M(18)};
  cfg.TextoErrorEn = M(20);
  cfg.TituloAceptar = M(23);
  cfg.TituloCancelar = M(24);
  Configurar(cfg);
  PonerSoloAlta(VenirMDoc);
  DeshabilitarControles(cfg.CamposAlta, this);
}

MCategorias* MCategorias::Abierta() { return abiertaDesdeMenu; }

MCategorias* MCategorias::AbrirDesdeMenu(QWidget* principal) {
  if (!abiertaDesdeMenu) {
    abiertaDesdeMenu = new MCategorias(false, principal);
    // Closing destroys the window instead of hiding it, which is what empties abiertaDesdeMenu.
    abiertaDesdeMenu->setAttribute(Qt::WA_DeleteOnClose);
  }
  MCategorias* p = abiertaDesdeMenu;
  p->showNormal();
  p->raise();
  p->activateWindow();
  return p;
}

QString MCategorias::AltaDesdeDocumento(QWidget* madre) {
  // A guarded pointer, because the window may be destroyed while the loop below runs; the code is
  // then returned empty.
  QPointer<MCategorias> pantalla = new MCategorias(true, madre ? madre->window() : nullptr);
  pantalla->setWindowModality(Qt::ApplicationModal);
  QEventLoop bucle;
  connect(pantalla, &PantallaMantenimiento::Oculta, &bucle, &QEventLoop::quit);
  connect(pantalla, &QObject::destroyed, &bucle, &QEventLoop::quit);
  pantalla->show();
  // A quit sent before exec is lost, so a window already hidden or gone by now would leave the
  // loop waiting for ever.
  if (pantalla && pantalla->isVisible()) bucle.exec();
  // Read before the delete, since the code lives in the window.
  const QString codigo = pantalla ? pantalla->IdReg() : QString();
  delete pantalla;
  return codigo;
}

// ---------------------------------------------------------------------------------------------
// Fields

bool MCategorias::CodigoCorrecto(bool avisar) {
  const QString texto = m_tIdCategoria->text();
  bool esClave = false;
  // Just the flag matters here; the value is dropped. A lone "-" stops at this step and the table
  // is not consulted.
  ValorClave(texto, 0, &esClave);
  if (!esClave) {
    // A pasted text or a lone "-": no key the table could hold.
    if (avisar)
      Mensaje(TextoIdioma(QStringLiteral("El codi de categoria ha de ser un número enter"),
                          QStringLiteral("El código de categoría tiene que ser un número entero")),
              QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return false;
  }
  // TagAlta goes along because what is asked of the code depends on the operation under way.
  if (!ExisteCodigo(NombreTabla(), CampoClave(), qint16(TagAlta()), texto, 0)) {
    if (avisar) Mensaje(M(21), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return false;
  }
  return true;
}

void MCategorias::CodigoEnter() {
  // An empty code is accepted before CodigoCorrecto sees it, as that would refuse it as no number.
  if (m_tIdCategoria->text().isEmpty() || CodigoCorrecto(true)) {
    PonerCampoCorrecto(1, true);
    m_tNombre->setFocus(Qt::OtherFocusReason);
    return;
  }
  PonerCampoCorrecto(1, false);
  m_tIdCategoria->setFocus(Qt::OtherFocusReason);
  SeleccionarTexto(m_tIdCategoria);
}

void MCategorias::CodigoSalir() {
  // Empty: the counters give the code when the record is saved.
  PonerCampoCorrecto(1, m_tIdCategoria->text().isEmpty() || CodigoCorrecto(false));
}

void MCategorias::NombreEnter() {
  if (!m_tNombre->text().isEmpty()) {
    PonerCampoCorrecto(2, true);
    // The enabled button tells which operation is under way. It gets the focus but is not pressed,
    // so saving takes one more key.
    if (BAlta()->isEnabled())
      BAlta()->setFocus(Qt::OtherFocusReason);
    else
      BModificar()->setFocus(Qt::OtherFocusReason);
    return;
  }
  Mensaje(M(22), QMessageBox::Critical, Traduccion.SustMen(0, 3));
  PonerCampoCorrecto(2, false);
}

void MCategorias::NombreSalir() { PonerCampoCorrecto(2, !m_tNombre->text().isEmpty()); }

// ---------------------------------------------------------------------------------------------
// Find and query

void MCategorias::PrepararBusqueda(OpcionesBuscPrin& opciones) {
  opciones.TitForm = M(19);
  // The titles are the same texts, 10 and 11, that the configuration gives the two fields.
  opciones.AnadirOpcion(QStringLiteral("IdCategoria"), M(10), CampoNumero);
  opciones.AnadirOpcion(QStringLiteral("Nombre"), M(11), CampoTexto);
  opciones.NomTabla = QStringLiteral("Categorias");
  opciones.CampoSel = QStringLiteral("IdCategoria");
  opciones.TipoSel = QStringLiteral("0");
}

void MCategorias::PrepararConsulta(PeticionBusqueda& peticion) {
  // The whole request is replaced, so anything the caller had set in it is lost. Unlike the search
  // above, it offers the name as its one criterion.
  peticion = PeticionUnCriterio(
      M(19), QStringLiteral("Categorias"), QStringLiteral("IdCategoria"), 5,
      {.Campo = QStringLiteral("Nombre"), .Tipo = CampoTexto, .Titulo = M(11), .Largo = 40});
}
