/*
 * Lets the user filter a table by typed criteria and pick one row, working directly on the
 * caller's PeticionBusqueda. Preparar turns the request into fields and a grid header. Buscar
 * joins the typed values into one condition and runs a ConsultaBusqueda, whose callbacks feed the
 * rows to the model and pump window events, so that m_parar can be set halfway. Accepting and
 * rejecting both end in done, which settles ClaveElegida and empties the typed values. Elegir can
 * therefore read the answer as soon as exec returns.
 */
#include "search/PantBuscar.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/ContextoAyuda.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "ui/RutinasCampos.h"
#include "search/CondicionesBusqueda.h"
#include "search/ConsultaBusqueda.h"
#include "search/ModeloResultados.h"

// The default request of the constructor and of Elegir. Callers that rely on the default share
// this one object, so each must fill it before showing the screen.
PeticionBusqueda Busqueda;

namespace {

// Screen number under which Traduccion looks up the captions and messages used here.
constexpr int kPantalla = 5;
// 600 and 500 twips from the top left, 8790 wide and 6060 high (15 twips a pixel).
constexpr int kIzquierda = 40;
// 500 / 15 is 33.3, cut to 33.
constexpr int kArriba = 33;
constexpr int kAncho = 586;
constexpr int kAlto = 404;

const char* const kTag = "Tag";

// Gives exactly `largo` characters: a longer text is cut and a shorter one padded on the right.
// "Nombre" becomes "Nomb" at 4 and gains four spaces at 10. A negative length counts as 0 and
// gives an empty text.
QString Rellenar(const QString& texto, int largo) {
  const int n = qMax(0, largo);
  return texto.left(n).leftJustified(n, QLatin1Char(' '));
}

}  // namespace

// The request is held by reference and written to until the screen closes, so it must outlive the
// dialog. Only the parts that do not depend on the request are built here; Preparar does the rest.
PantBuscar::PantBuscar(PeticionBusqueda& peticion, QWidget* parent)
    : QDialog(parent), m_peticion(peticion) {
  setObjectName(QStringLiteral("PantBuscar"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);
  setModal(true);

  m_fCriterios = new QGroupBox(this);
  m_fCriterios->setObjectName(QStringLiteral("FCriterios"));
  auto* rejillaCriterios = new QGridLayout(m_fCriterios);
  for (int i = 0; i < PeticionBusqueda::CriteriosEnPantalla; ++i) {
    auto* etiqueta = new QLabel(m_fCriterios);
    etiqueta->setObjectName(QStringLiteral("NCriterio_%1").arg(i));
    auto* campo = new QLineEdit(m_fCriterios);
    campo->setObjectName(QStringLiteral("TCriterio_%1").arg(i));
    etiqueta->setBuddy(campo);
    etiqueta->hide();
    campo->hide();
    rejillaCriterios->addWidget(etiqueta, i, 0);
    rejillaCriterios->addWidget(campo, i, 1);
    // The mode given here is provisional: Preparar replaces it with the Tipo of the criterion. The
    // callbacks take `i` by value because they run long after this loop has ended.
    CampoEntrada::Instalar(
        campo, 3, [this, i] { CriterioEnter(i); }, [this, i] { CriterioSalir(i); });
    m_nCriterio.append(etiqueta);
    m_tCriterio.append(campo);
  }
  m_bBuscar = new QPushButton(QStringLiteral("Buscar"), m_fCriterios);
  m_bBuscar->setObjectName(QStringLiteral("BBuscar"));
  m_bBuscar->setAutoDefault(false);
  rejillaCriterios->addWidget(m_bBuscar, 0, 2, Qt::AlignTop);
  rejillaCriterios->setColumnStretch(1, 1);

  m_label1 = new QLabel(this);
  m_label1->setObjectName(QStringLiteral("Label1"));

  m_modelo = new ModeloResultados(this);
  m_fgResultados = new QTableView(this);
  m_fgResultados->setObjectName(QStringLiteral("FgResultados"));
  m_fgResultados->setModel(m_modelo);
  m_fgResultados->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_fgResultados->setSelectionMode(QAbstractItemView::SingleSelection);
  m_fgResultados->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_fgResultados->setWordWrap(false);
  m_fgResultados->setTabKeyNavigation(false);
  m_fgResultados->verticalHeader()->hide();
  // Every row the same height: the view never measures the rows of a long list.
  m_fgResultados->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_fgResultados->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  m_fgResultados->horizontalHeader()->setStretchLastSection(true);
  m_fgResultados->horizontalHeader()->setSectionsClickable(false);
  // eventFilter needs this to see Enter on the grid.
  m_fgResultados->installEventFilter(this);
  m_label1->setBuddy(m_fgResultados);

  m_nLeyenda = new QLabel(this);
  m_nLeyenda->setObjectName(QStringLiteral("NLeyenda"));
  m_nReg = new QLabel(this);
  m_nReg->setObjectName(QStringLiteral("NReg"));
  // Room for the widest usual text is kept from the start, so the footer does not shift as the
  // digits grow.
  m_nReg->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
  m_nLeyenda->hide();
  m_nReg->hide();
  m_bSalir = new QPushButton(this);
  m_bSalir->setObjectName(QStringLiteral("BSalir"));
  m_bSalir->setAutoDefault(false);
  // The tag tells Salir what the button means at the moment: "0" closes the screen, "1" stops the
  // search. MostrarProgreso switches it.
  m_bSalir->setProperty(kTag, QStringLiteral("0"));

  auto* pie = new QHBoxLayout;
  pie->addWidget(m_nLeyenda);
  pie->addWidget(m_nReg);
  pie->addStretch(1);
  pie->addWidget(m_bSalir);

  auto* capa = new QVBoxLayout(this);
  capa->addWidget(m_fCriterios);
  capa->addWidget(m_label1);
  capa->addWidget(m_fgResultados, 1);
  capa->addLayout(pie);

  // Loading: captions of the catalogue, placed and sized as the screen always was.
  Traduccion.CargarIniciales(kPantalla, this);
  PonerContextoAyuda(this, AyudaBuscar);
  QRect zona(0, 0, 1024, 768);
  if (QScreen* s = QGuiApplication::primaryScreen()) zona = s->availableGeometry();
  // The offsets count from the usable area of the primary screen, which leaves out task bars;
  // without a screen a 1024 by 768 area is assumed. The minimum size below comes to 390 by 269
  // pixels.
  setGeometry(zona.left() + kIzquierda, zona.top() + kArriba, kAncho, kAlto);
  setMinimumSize(kAncho * 2 / 3, kAlto * 2 / 3);

  // These fixed indices rely on CriteriosEnPantalla being at least 4.
  setTabOrder(m_tCriterio.at(0), m_tCriterio.at(1));
  setTabOrder(m_tCriterio.at(1), m_tCriterio.at(2));
  setTabOrder(m_tCriterio.at(2), m_tCriterio.at(3));
  setTabOrder(m_tCriterio.at(3), m_bBuscar);
  setTabOrder(m_bBuscar, m_fgResultados);
  setTabOrder(m_fgResultados, m_bSalir);

  // Enter on a focused button presses it, as everywhere in the program. The buttons are not
  // the dialog's default: Enter in a criterion moves to "Buscar" and must not search at once.
  m_bBuscar->installEventFilter(this);
  m_bSalir->installEventFilter(this);

  connect(m_bBuscar, &QPushButton::clicked, this, &PantBuscar::Buscar);
  connect(m_bSalir, &QPushButton::clicked, this, &PantBuscar::Salir);
  connect(m_fgResultados, &QTableView::doubleClicked, this,
          [this](const QModelIndex& i) { ElegirFila(i.row()); });
}

QString PantBuscar::Elegir(QWidget* parent, PeticionBusqueda& peticion) {
  PantBuscar pantalla(peticion, parent);
  pantalla.exec();
  return peticion.ClaveElegida;
}

// The dialog can be shown more than once, but the fields are filled and the first focus is set
// only while m_primeraVez still holds.
void PantBuscar::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!m_primeraVez) return;
  Preparar();
  QWidget* primero = m_tCriterio.at(0)->isVisibleTo(this) ? static_cast<QWidget*>(m_tCriterio.at(0))
                                                          : static_cast<QWidget*>(m_bBuscar);
  primero->setFocus(Qt::OtherFocusReason);
}

// Both showEvent and Buscar call this, whichever comes first. The flag drops before any work, so a
// later call cannot wipe values already typed.
void PantBuscar::Preparar() {
  if (!m_primeraVez) return;
  m_primeraVez = false;
  setWindowTitle(m_peticion.TituloBusqueda);
  // The counts come from the caller and are clamped to the fields and records that exist:
  // NumCriterios 7 is treated as 4, and a negative count as 0.
  const int criterios =
      qBound(0, int(m_peticion.NumCriterios), PeticionBusqueda::CriteriosEnPantalla);
  const int columnas = qBound(0, int(m_peticion.NumColumnas), PeticionBusqueda::MaxColumnas);

  // The key column is right-aligned by its ">" mark. An AnchoClave of 10 adds four spaces after
  // the caption; at 6 or less nothing is added and the caption alone sets the width.
  QString cabecera = QStringLiteral(">Indice.");
  if (m_peticion.AnchoClave > 6) cabecera += QString(m_peticion.AnchoClave - 6, QLatin1Char(' '));
  for (int i = 0; i < criterios; ++i) {
    // Visible is not looked at here: a hidden criterion still gets its column in the grid. The
    // order, key, criteria and then extra columns, is the order in which the cells of a row must
    // arrive.
    const CriterioBusqueda& c = m_peticion.Criterios.at(size_t(i));
    cabecera += QLatin1Char('\t');
    cabecera += c.Tipo == CampoNumero ? QLatin1Char('>') : QLatin1Char('<');
    cabecera += Rellenar(c.Titulo, c.Largo);
  }
  for (int j = 0; j < columnas; ++j) {
    const ColumnaBusqueda& c = m_peticion.Columnas.at(size_t(j));
    cabecera += QLatin1Char('\t');
    cabecera += c.Tipo == CampoNumero ? QLatin1Char('>') : QLatin1Char('<');
    cabecera += Rellenar(c.Titulo, c.Largo);
  }
  m_cabecera = cabecera;
  // The model must know the columns before AjustarColumnas can measure them.
  IniFlex();
  AjustarColumnas();

  for (int i = 0; i < PeticionBusqueda::CriteriosEnPantalla; ++i) {
    const bool enUso = i < criterios;
    const CriterioBusqueda& c = m_peticion.Criterios.at(size_t(i));
    const bool visible = enUso && c.Visible;
    m_tCriterio.at(i)->setVisible(visible);
    m_nCriterio.at(i)->setVisible(visible);
    if (!visible) continue;
    m_tCriterio.at(i)->setEnabled(true);
    m_tCriterio.at(i)->clear();
    m_nCriterio.at(i)->setText(c.Titulo.left(20) + QLatin1Char(':'));
    // The CampoEntrada installed by the constructor is looked up as a child of the line edit; its
    // key filter now follows the type of the criterion.
    if (auto* campo = m_tCriterio.at(i)->findChild<CampoEntrada*>()) campo->PonerModo(c.Tipo);
  }
}

void PantBuscar::IniFlex() { m_modelo->Iniciar(m_cabecera); }

void PantBuscar::AjustarColumnas() {
  // Each column is as wide as its padded caption, and at least as wide as the characters it
  // lists.
  QHeaderView* cabecera = m_fgResultados->horizontalHeader();
  const QFontMetrics medidas(cabecera->font());
  const QFontMetrics medidasCeldas(m_fgResultados->font());
  // The margin covers both sides of the cell. With a header margin of 4 it is 2 * (4 + 2) = 12, so
  // a caption 55 pixels wide with 10 characters of 7 pixels gives max(55, 70) + 12 = 82.
  const int margen = 2 * (style()->pixelMetric(QStyle::PM_HeaderMargin) + 2);
  const QList<ColumnaCabecera>& columnas = m_modelo->Columnas();
  for (int i = 0; i < columnas.size(); ++i) {
    const QString& titulo = columnas.at(i).Titulo;
    const int porTitulo = medidas.horizontalAdvance(titulo);
    const int porCaracteres = int(titulo.size()) * medidasCeldas.averageCharWidth();
    cabecera->resizeSection(i, qMax(porTitulo, porCaracteres) + margen);
  }
}

// Enter stores the value and moves on. With two criteria in use, Enter in field 0 goes to field 1
// and Enter in field 1 goes to the button. A hidden next field also ends the walk.
void PantBuscar::CriterioEnter(int i) {
  m_peticion.Criterios.at(size_t(i)).Valor = m_tCriterio.at(i)->text();
  const int criterios =
      qBound(0, int(m_peticion.NumCriterios), PeticionBusqueda::CriteriosEnPantalla);
  const bool ultimo = i + 1 >= criterios || !m_tCriterio.at(i + 1)->isVisibleTo(this);
  if (ultimo)
    m_bBuscar->setFocus(Qt::OtherFocusReason);
  else
    m_tCriterio.at(i + 1)->setFocus(Qt::OtherFocusReason);
}

void PantBuscar::CriterioSalir(int i) {
  CriterioBusqueda& c = m_peticion.Criterios.at(size_t(i));
  if (c.Valor != m_tCriterio.at(i)->text()) c.Valor = m_tCriterio.at(i)->text();
}

// Label, caption and tag change together, because Salir decides by the tag whether a click stops
// or closes.
void PantBuscar::MostrarProgreso(bool visible) {
  m_nLeyenda->setVisible(visible);
  m_nReg->setVisible(visible);
  m_bSalir->setText(Traduccion.SustMen(kPantalla, visible ? 6 : 4));
  m_bSalir->setProperty(kTag, visible ? QStringLiteral("1") : QStringLiteral("0"));
}

// The errors are shown before they are cleared; the other way round there would be nothing left to
// show. The fixed false lets Buscar return this call directly.
bool PantBuscar::FallarBusqueda() {
  MostrarErrores();
  Conexion.LimpiarErrores();
  return false;
}

bool PantBuscar::Buscar() {
  // Events handled during a search can call this again; a second run would reset m_parar and the
  // grid under the first.
  if (m_buscando) return true;
  // A caller may search before the screen is shown. The isVisibleTo checks below need the field
  // visibility set here, and they also work while the dialog itself is still hidden.
  Preparar();
  m_parar = false;
  const int criterios =
      qBound(0, int(m_peticion.NumCriterios), PeticionBusqueda::CriteriosEnPantalla);

  // The fields are the truth: a value typed and not yet confirmed by Enter or by leaving the
  // field still counts.
  for (int i = 0; i < criterios; ++i)
    if (m_tCriterio.at(i)->isVisibleTo(this))
      m_peticion.Criterios.at(size_t(i)).Valor = m_tCriterio.at(i)->text();

  // Text and parameters travel together from the caller's fixed condition through each PartAnd, so
  // that the "?" marks and their values stay in the same order.
  Condicion condicion;
  condicion.Texto = m_peticion.CondBusqueda;
  condicion.Parametros = m_peticion.CondParametros;
  for (int i = 0; i < criterios; ++i) {
    const CriterioBusqueda& c = m_peticion.Criterios.at(size_t(i));
    if (c.Visible) condicion = PartAnd(condicion, Componer(c));
  }
  ConsultaBusqueda consulta(m_peticion, condicion);
  // What is known without the engine is told at once, the screen left as it is.
  EstadoConsulta estado = consulta.Revisar();
  if (estado == EstadoConsulta::Correcta) {
    // Set before the query starts, since events may run from the first callback on, and reject,
    // ElegirFila and Buscar itself all test it.
    m_buscando = true;
    m_bBuscar->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    bool progreso = false;
    bool listando = false;
    qint64 paso = 1;
    qint64 k = 1;
    auto contadas = [&](qint64 n) {
      // About twenty updates for the whole list: 2000 rows give a step of 100. The lower bound of
      // 1 keeps the modulo below from dividing by zero.
      paso = qMax<qint64>(1, n / 20);
      if (n <= FilasSinProgreso) return;
      progreso = true;
      m_nReg->setText(QStringLiteral("0%"));
      MostrarProgreso(true);
      QCoreApplication::processEvents();
    };
    auto fila = [&](const QStringList& celdas) {
      // The grid is emptied at the first row, not at the start, so a query that fails before
      // giving any row leaves the previous list in place.
      if (!listando) {
        // The grid stops redrawing: the rows reach it together once the listing ends.
        IniFlex();
        listando = true;
      }
      for (const QString& celda : celdas) m_modelo->AnadirCelda(celda);
      m_modelo->TerminarFila();
      ++k;
      if (progreso && k % paso == 0) {
        m_nReg->setText(QString::number(k * 100 / consulta.Cuenta() + 1) + QLatin1Char('%'));
        // The stop button and ESC run here.
        QCoreApplication::processEvents();
      }
      // False asks the query to stop; m_parar may have been set by the events just handled.
      return !m_parar;
    };
    estado = consulta.Ejecutar(fila, contadas);
    if (listando) m_modelo->Volcar();
    if (estado == EstadoConsulta::Correcta && consulta.Leidas() == 1) m_modelo->QuitarFilaBlanca();
    // Cursor, caption, flag and button are restored before the switch, so its message boxes open
    // on a screen that is usable again.
    QApplication::restoreOverrideCursor();
    if (progreso) MostrarProgreso(false);
    m_buscando = false;
    m_bBuscar->setEnabled(true);
  }
  switch (estado) {
    case EstadoConsulta::Correcta:
      return true;
    case EstadoConsulta::SinFilas:
      // No rows is an answer, not a failure: the old list goes, the user is told and the result is
      // true.
      IniFlex();
      Mensaje(Traduccion.SustMen(kPantalla, 7), QMessageBox::Critical, QStringLiteral("Error"));
      return true;
    case EstadoConsulta::NombreNoValido:
      // Unlike FallarBusqueda, this leaves the errors of Conexion untouched.
      MostrarErrores();
      return false;
    case EstadoConsulta::Fallida:
      break;
  }
  return FallarBusqueda();
}

void PantBuscar::Salir() {
  if (m_bSalir->property(kTag).toString() == QLatin1String("1")) {
    m_parar = true;
    return;
  }
  // The base class is called by name: this class's own reject calls Salir, and the two would call
  // each other without end.
  QDialog::reject();
}

void PantBuscar::reject() {
  // ESC, the window's close button and "Cancel.lar" all come here: during a long search they
  // stop it instead of closing.
  if (m_buscando) {
    m_parar = true;
    return;
  }
  Salir();
}

// A double click or Enter can arrive while events run during a search, when the rows are still
// changing. A row without a key is ignored and the screen stays open.
void PantBuscar::ElegirFila(int fila) {
  if (m_buscando) return;
  const QString clave = m_modelo->Texto(fila, 0);
  if (clave.isEmpty()) return;
  // Must come before accept, which reaches done, where the flag decides whether the key is
  // replaced by "-1".
  m_sinSeleccion = false;
  m_peticion.ClaveElegida = clave.trimmed();
  accept();
}

void PantBuscar::done(int resultado) {
  // Unloading: nothing chosen is "-1"; the typed values and the extra columns do not outlive
  // the screen.
  if (m_sinSeleccion) m_peticion.ClaveElegida = QStringLiteral("-1");
  const int criterios =
      qBound(0, int(m_peticion.NumCriterios), PeticionBusqueda::CriteriosEnPantalla);
  for (int i = 0; i < criterios; ++i) {
    m_tCriterio.at(i)->clear();
    m_peticion.Criterios.at(size_t(i)).Valor.clear();
  }
  // A caller that reuses the request must set NumColumnas again before the next showing.
  m_peticion.NumColumnas = 0;
  QDialog::done(resultado);
}

bool PantBuscar::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() != QEvent::KeyPress) return QDialog::eventFilter(objeto, evento);
  auto* k = static_cast<QKeyEvent*>(evento);
  const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
  // Enter on a row chooses it, as a double click does.
  if (objeto == m_fgResultados && enter && m_fgResultados->currentIndex().isValid()) {
    ElegirFila(m_fgResultados->currentIndex().row());
    return true;
  }
  // The Enter of the numeric keypad carries KeypadModifier, so that one is let through; with Ctrl,
  // Shift or Alt the key goes on to the normal handling.
  if ((objeto == m_bBuscar || objeto == m_bSalir) && enter &&
      !(k->modifiers() & ~Qt::KeypadModifier)) {
    // A held key would search over and over.
    if (!k->isAutoRepeat()) static_cast<QPushButton*>(objeto)->click();
    return true;
  }
  return QDialog::eventFilter(objeto, evento);
}
