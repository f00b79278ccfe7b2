/*
 * Shows the document query window: the user fills in criteria, a search fills the grid, and
 * opening a row emits AbrirDocumento with the document's code. The constructor builds the controls
 * and ends in Cargar, which puts in the texts, empties the criteria and defines the columns before
 * measuring them. A search runs from the typed texts (Criterios) through
 * ComponerConsultaDocumentos, which either names a criterion at fault or gives the statement that
 * fills the model. Searching for words adds an excerpt column, so MostrarFlex, Limpiar and
 * AjustarColumnas must agree on whether the model has one. The words of the listed search are kept
 * apart from the text box, which may be edited afterwards.
 */
#include "search/ConsDocumentos.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/ContextoAyuda.h"
#include "ui/MarcoPrincipal.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "ui/RutinasCampos.h"
#include "search/PantBuscar.h"

namespace {

// The window built last. A QPointer goes back to null by itself when the window is destroyed, so
// Abierta() never returns a dangling pointer.
QPointer<ConsDocumentos> abierta;

QLabel* Etiqueta(QWidget* padre, const char* nombre) {
  auto* l = new QLabel(padre);
  l->setObjectName(QLatin1String(nombre));
  return l;
}

// `largo` limits what can be typed, while `caracteresVisibles` only sets the width, measured in
// zeros of the field's font plus 14 pixels. TIdCategoria takes 10 characters but is as wide as 8.
QLineEdit* Campo(QWidget* padre, const char* nombre, int largo, int caracteresVisibles) {
  auto* t = new QLineEdit(padre);
  t->setObjectName(QLatin1String(nombre));
  t->setMaxLength(largo);
  const int ancho =
      t->fontMetrics().horizontalAdvance(QString(caracteresVisibles, QLatin1Char('0')));
  t->setFixedWidth(ancho + 14);
  return t;
}

// The Enter key on the grid opens the row, as the double click does.
class TeclaAbrir : public QObject {
 public:
  // Made a child of `padre`, which therefore owns it; the callback must not outlive what it
  // captures.
  TeclaAbrir(QObject* padre, std::function<void()> abrir)
      : QObject(padre), m_abrir(std::move(abrir)) {}

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() == QEvent::KeyPress) {
      const int tecla = static_cast<QKeyEvent*>(evento)->key();
      // Qt tells the main Enter key (Key_Return) from the keypad's (Key_Enter); both open the row.
      if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
        m_abrir();
        // The key is consumed here, so the table does not handle it a second time.
        return true;
      }
    }
    return QObject::eventFilter(objeto, evento);
  }

 private:
  std::function<void()> m_abrir;
};

}  // namespace

ConsDocumentos* ConsDocumentos::Abierta() { return abierta; }

ConsDocumentos::ConsDocumentos(QWidget* parent) : QWidget(parent) {
  abierta = this;
  setObjectName(QStringLiteral("ConsDocumentos"));
  // Closing destroys the window, which also resets `abierta`. Nobody should keep a plain pointer
  // to it past a close.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* frame1 = new QGroupBox(this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  // The object names given from here on are the ones ControlesLimpiar lists; renaming a control
  // here means renaming it there too.
  m_tIdCategoria = Campo(frame1, "TIdCategoria", 10, 8);
  m_bBuscCategoria = new QToolButton(frame1);
  m_bBuscCategoria->setObjectName(QStringLiteral("BBuscCategoria"));
  m_bBuscCategoria->setIcon(QIcon::fromTheme(
      QStringLiteral("edit-find"), style()->standardIcon(QStyle::SP_FileDialogContentsView)));
  m_bBuscCategoria->setAutoRaise(true);
  m_bBuscCategoria->setToolTip(Traduccion.SustMen(102, 16));
  m_nCategoria = Etiqueta(frame1, "NCategoria");
  m_nCategoria->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Room for about twenty capital M's: half the width of forty.
  m_nCategoria->setMinimumWidth(
      m_nCategoria->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('M'))) / 2);
  m_tFechaIni = Campo(frame1, "TFechaIni", 10, 10);
  m_tFechaFin = Campo(frame1, "TFechaFin", 10, 10);
  m_tIdDocIni = Campo(frame1, "TIdDocIni", 10, 8);
  m_tIdDocFin = Campo(frame1, "TIdDocFin", 10, 8);
  m_tDescripcion = new QLineEdit(frame1);
  m_tDescripcion->setObjectName(QStringLiteral("TDescripcion"));
  m_tDescripcion->setMaxLength(150);
  m_tTexto = new QLineEdit(frame1);
  m_tTexto->setObjectName(QStringLiteral("TTexto"));
  m_tTexto->setMaxLength(1000);
  m_tTexto->setToolTip(Traduccion.SustMen(102, 23));

  QLabel* label2 = Etiqueta(frame1, "Label2");
  QLabel* label3 = Etiqueta(frame1, "Label3");
  QLabel* label4 = Etiqueta(frame1, "Label4");
  QLabel* label5 = Etiqueta(frame1, "Label5");
  QLabel* label6 = Etiqueta(frame1, "Label6");
  QLabel* label7 = Etiqueta(frame1, "Label7");
  QLabel* label9 = Etiqueta(frame1, "Label9");
  label2->setBuddy(m_tIdCategoria);
  label3->setBuddy(m_tFechaIni);
  label4->setBuddy(m_tFechaFin);
  // The numbers run against the reading order: Label6 captions the first document code and Label5
  // the last, and the grid layout below places them accordingly.
  label5->setBuddy(m_tIdDocFin);
  label6->setBuddy(m_tIdDocIni);
  label7->setBuddy(m_tDescripcion);
  label9->setBuddy(m_tTexto);

  auto* rejillaCriterios = new QGridLayout(frame1);
  rejillaCriterios->addWidget(label2, 0, 0);
  auto* filaCategoria = new QHBoxLayout;
  filaCategoria->addWidget(m_tIdCategoria);
  filaCategoria->addWidget(m_bBuscCategoria);
  filaCategoria->addWidget(m_nCategoria, 1);
  rejillaCriterios->addLayout(filaCategoria, 0, 1, 1, 3);
  rejillaCriterios->addWidget(label3, 1, 0);
  rejillaCriterios->addWidget(m_tFechaIni, 1, 1);
  rejillaCriterios->addWidget(label4, 1, 2, Qt::AlignRight);
  rejillaCriterios->addWidget(m_tFechaFin, 1, 3, Qt::AlignLeft);
  rejillaCriterios->addWidget(label6, 2, 0);
  rejillaCriterios->addWidget(m_tIdDocIni, 2, 1);
  rejillaCriterios->addWidget(label5, 2, 2, Qt::AlignRight);
  rejillaCriterios->addWidget(m_tIdDocFin, 2, 3, Qt::AlignLeft);
  rejillaCriterios->addWidget(label7, 3, 0);
  rejillaCriterios->addWidget(m_tDescripcion, 3, 1, 1, 4);
  rejillaCriterios->addWidget(label9, 4, 0);
  rejillaCriterios->addWidget(m_tTexto, 4, 1, 1, 4);
  // Column 4 holds no field of its own. It takes the spare width, so the description and the text,
  // which span up to it, grow with the window while the dates and codes stay put.
  rejillaCriterios->setColumnStretch(4, 1);

  QLabel* label1 = Etiqueta(this, "Label1");
  m_modelo = new ModeloConsDocumentos(this);
  m_flex = new QTableView(this);
  m_flex->setObjectName(QStringLiteral("FlexLinDocumentos"));
  m_flex->setModel(m_modelo);
  m_flex->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_flex->setSelectionMode(QAbstractItemView::SingleSelection);
  m_flex->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_flex->setWordWrap(false);
  // Tab leaves the grid for the next control instead of walking through its cells, which the tab
  // order below relies on.
  m_flex->setTabKeyNavigation(false);
  m_flex->verticalHeader()->hide();
  // Fixed row heights and column widths: a hundred thousand rows are laid out without measuring
  // a single cell.
  m_flex->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_flex->verticalHeader()->setDefaultSectionSize(m_flex->fontMetrics().height() + 4);
  m_flex->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  m_flex->horizontalHeader()->setHighlightSections(false);
  // AjustarColumnas shares out the spare width itself; a stretched last section would fight with
  // it.
  m_flex->horizontalHeader()->setStretchLastSection(false);
  label1->setBuddy(m_flex);

  m_bLimpiar = new QPushButton(this);
  m_bLimpiar->setObjectName(QStringLiteral("BLimpiar"));
  m_bBuscar = new QPushButton(this);
  m_bBuscar->setObjectName(QStringLiteral("BBuscar"));
  m_bSalir = new QPushButton(this);
  m_bSalir->setObjectName(QStringLiteral("BSalir"));
  for (QPushButton* b : {m_bLimpiar, m_bBuscar, m_bSalir}) {
    // Enter on a focused button presses it, as everywhere in the program.
    b->setAutoDefault(true);
    b->setMinimumWidth(110);
  }
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(m_bLimpiar);
  botones->addWidget(m_bBuscar);
  botones->addWidget(m_bSalir);
  botones->addStretch(1);

  auto* capa = new QVBoxLayout(this);
  capa->addWidget(frame1);
  // Beside the grid's caption: documents that a search by text cannot find yet.
  m_nSinTexto = Etiqueta(this, "NSinTexto");
  // Stays hidden until a search by text finds documents still in the queue (MostrarFlex).
  m_nSinTexto->hide();
  auto* titulo = new QHBoxLayout;
  titulo->addWidget(label1, 1);
  titulo->addWidget(m_nSinTexto);
  capa->addLayout(titulo);
  capa->addWidget(m_flex, 1);
  capa->addLayout(botones);

  // Each call links only two neighbours, so the chain must be unbroken: a new field needs a link
  // from the one before it and another to the one after it.
  setTabOrder(m_tIdCategoria, m_bBuscCategoria);
  setTabOrder(m_bBuscCategoria, m_tFechaIni);
  setTabOrder(m_tFechaIni, m_tFechaFin);
  setTabOrder(m_tFechaFin, m_tIdDocIni);
  setTabOrder(m_tIdDocIni, m_tIdDocFin);
  setTabOrder(m_tIdDocFin, m_tDescripcion);
  setTabOrder(m_tDescripcion, m_tTexto);
  setTabOrder(m_tTexto, m_flex);
  setTabOrder(m_flex, m_bLimpiar);
  setTabOrder(m_bLimpiar, m_bBuscar);
  setTabOrder(m_bBuscar, m_bSalir);

  // Both functions look up the category's name, but only the first moves on to the dates. The
  // second must leave the focus where the user has put it.
  CampoEntrada::Instalar(
      m_tIdCategoria, 0,
      [this] {
        MostrarCategoria(m_tIdCategoria->text());
        m_tFechaIni->setFocus();
      },
      [this] { MostrarCategoria(m_tIdCategoria->text()); });
  CampoEntrada::Instalar(
      m_tFechaIni, 2, [this] { FechaEnter(m_tFechaIni, m_tFechaFin, m_tFechaFin); },
      [this] { FechaSalir(m_tFechaIni); });
  // An empty end date goes straight to the search button, skipping the codes and the texts; a
  // valid one goes on to the first document code.
  CampoEntrada::Instalar(
      m_tFechaFin, 2, [this] { FechaEnter(m_tFechaFin, m_bBuscar, m_tIdDocIni); },
      [this] { FechaSalir(m_tFechaFin); });
  CampoEntrada::Instalar(m_tIdDocIni, 0, [this] { m_tIdDocFin->setFocus(); });
  CampoEntrada::Instalar(m_tIdDocFin, 0, [this] { m_tDescripcion->setFocus(); });
  CampoEntrada::Instalar(m_tDescripcion, 3, [this] { m_tTexto->setFocus(); });
  // Enter after the words searches at once: the last criterion.
  connect(m_tTexto, &QLineEdit::returnPressed, this, [this] {
    // The focus moves before the search, not after it: when a criterion is at fault, SenalarFallo
    // puts the focus on that field and it has to stay there.
    m_bBuscar->setFocus();
    MostrarFlex();
  });

  connect(m_bBuscar, &QPushButton::clicked, this, &ConsDocumentos::MostrarFlex);
  connect(m_bLimpiar, &QPushButton::clicked, this, &ConsDocumentos::Limpiar);
  connect(m_bSalir, &QPushButton::clicked, this, &ConsDocumentos::Cerrar);
  connect(m_bBuscCategoria, &QToolButton::clicked, this, &ConsDocumentos::BuscarCategoria);
  connect(m_flex, &QTableView::doubleClicked, this, [this] { AbrirFilaActual(); });
  // The filter is installed on the view, which gets the keys, and is its child, so it goes when
  // the grid does.
  m_flex->installEventFilter(new TeclaAbrir(m_flex, [this] { AbrirFilaActual(); }));
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Escape closes this window only while the focus is inside it; other windows of the main area
  // are not affected.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &ConsDocumentos::Cerrar);

  // Last, because it fills and measures controls and a model that must already exist.
  Cargar();
}

ConsDocumentos::~ConsDocumentos() = default;

QStringList ConsDocumentos::ControlesLimpiar() const {
  // These are object names, not captions. A new criterion has to be added here or Limpiar leaves
  // it filled in. The leading "8" equals the number of names after it; keep the two in step.
  return {QStringLiteral("8"),         QStringLiteral("TIdCategoria"), QStringLiteral("NCategoria"),
          QStringLiteral("TFechaIni"), QStringLiteral("TFechaFin"),    QStringLiteral("TIdDocIni"),
          QStringLiteral("TIdDocFin"), QStringLiteral("TDescripcion"), QStringLiteral("TTexto")};
}

void ConsDocumentos::Cargar() {
  Traduccion.CargarIniciales(102, this);
  setWindowTitle(TituloConAyuda(Traduccion.SustMen(102, 1)));
  PonerContextoAyuda(this, AyudaConsultaDocumentos);
  LimpiarControles(ControlesLimpiar(), this);
  // Must come before AjustarColumnas, which takes the widths from the header string built here.
  DefinirColumnas();
  IniFlex();
  AjustarColumnas();

  // As wide as the grid's columns, so that every column shows without scrolling.
  int ancho = m_flex->frameWidth() * 2 + m_flex->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // Added to the frame on both sides and a vertical scroll bar, counted above whether or not the
  // bar is showing.
  for (int c = 0; c < m_modelo->columnCount(); ++c) ancho += m_flex->columnWidth(c);
  m_flex->setMinimumWidth(ancho);
  // Sixteen row heights, with the grid's header and frame taken out of them.
  m_flex->setMinimumHeight(m_flex->verticalHeader()->defaultSectionSize() * 16);
  adjustSize();
  // Its designed size is the least it takes; a larger window gives the grid the room, for
  // the descriptions and the excerpts to show whole.
  setMinimumSize(sizeHint());
}

void ConsDocumentos::resizeEvent(QResizeEvent* e) {
  // The adjustment below waits for the next turn of the event loop. With `this` as its context, it
  // is dropped if the window is destroyed first.
  QWidget::resizeEvent(e);
  // The grid's own size follows once the layout has placed it.
  QTimer::singleShot(0, this, [this] { AjustarColumnas(); });
}

void ConsDocumentos::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Show events come again, for instance after the window has been hidden. Only the first one
  // places it, so a size or position the user has chosen is kept.
  if (m_colocada) return;
  m_colocada = true;
  m_tIdCategoria->setFocus();
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (!sub || !sub->mdiArea()) return;
  // Centred in the main window; it may be made larger, or maximised, for longer texts.
  sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                      Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  sub->adjustSize();
  // After adjustSize, since centring needs the final size.
  CentrarEnArea(sub);
}

void ConsDocumentos::Cerrar() {
  // Inside the main area the frame is what has to close; it closes this widget in turn. Closing
  // only the widget would not go through the frame.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}

void ConsDocumentos::DefinirColumnas() {
  const QList<ColumnaConsulta> columnas = ColumnasConsultaDocumentos();
  // The header string and the model take the same list, so that widths and columns match by
  // position.
  m_cabecera = CabeceraFlex(columnas);
  m_modelo->PonerColumnas(columnas);
}

void ConsDocumentos::AjustarColumnas() {
  // Each column as wide as its padded title in the grid's font, as the header string says.
  const QStringList celdas = CeldasCabecera(m_cabecera);
  QHeaderView* cabecera = m_flex->horizontalHeader();
  const QFontMetrics medida(cabecera->font());
  // The style's header margin on both sides of the title, plus 2 pixels.
  const int margen =
      2 * cabecera->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, cabecera) + 2;
  // Holds the header's cells in order and then the pages. With six cells that makes 7 widths, and
  // an excerpt becomes the eighth, at index 7.
  QList<int> anchos;
  for (int c = 0; c < celdas.size(); ++c)
    anchos << medida.horizontalAdvance(celdas.at(c)) + margen;
  // The pages: as wide as their title, or three digits.
  anchos << qMax(medida.horizontalAdvance(Traduccion.SustMen(102, 24)),
                 medida.horizontalAdvance(QStringLiteral("0000"))) +
                margen;
  if (m_modelo->HayExtractos() && anchos.size() == 7) {
    // The excerpt takes room from the name and the description, which show whole on
    // hovering: the window keeps its width.
    const int libre = anchos[4] + anchos[5];
    // The excerpt gets exactly what the other two give up. With a name of 200 and a description of
    // 300, they become 80 and 150, and the excerpt takes 500 - 80 - 150 = 270, so the total does
    // not change.
    anchos[4] = anchos[4] * 2 / 5;
    anchos[5] = anchos[5] / 2;
    anchos << libre - anchos[4] - anchos[5];
  }
  // What the grid is wider than its columns goes to the description and the excerpt.
  int suma = 0;
  for (int a : anchos) suma += a;
  // The room kept for a vertical scroll bar stays kept, shown or not: the columns do not move
  // as rows come and go.
  const int sobra = m_flex->viewport()->width() - suma -
                    (m_flex->verticalScrollBar()->isVisible()
                         ? 0
                         : m_flex->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  // When the grid is narrower than its columns nothing shrinks: they keep their widths and the
  // grid scrolls sideways.
  if (sobra > 0 && anchos.size() > 5) {
    if (anchos.size() > 7) {
      anchos[5] += sobra / 2;
      // The subtraction keeps the odd pixel: of 101 spare ones, 50 go to the description and 51 to
      // the excerpt.
      anchos[7] += sobra - sobra / 2;
    } else {
      anchos[5] += sobra;
    }
  }
  // Bounded by both counts, since the widths come from the header string and the columns from the
  // model.
  for (int c = 0; c < anchos.size() && c < m_modelo->columnCount(); ++c)
    m_flex->setColumnWidth(c, anchos.at(c));
}

void ConsDocumentos::IniFlex() { m_modelo->IniFlex(); }

// The texts exactly as typed. ComponerConsultaDocumentos judges them, and its Fallo tells which
// one is wrong.
CriteriosDocumentos ConsDocumentos::Criterios() const {
  CriteriosDocumentos c;
  c.IdCategoria = m_tIdCategoria->text();
  c.FechaIni = m_tFechaIni->text();
  c.FechaFin = m_tFechaFin->text();
  c.IdDocIni = m_tIdDocIni->text();
  c.IdDocFin = m_tIdDocFin->text();
  c.Descripcion = m_tDescripcion->text();
  c.Texto = m_tTexto->text();
  return c;
}

// Tells the user which criterion is wrong and puts the focus on it. Past the switch `campo` is
// used unchecked, so a new FalloCriterio value must either set it or return.
void ConsDocumentos::SenalarFallo(FalloCriterio fallo) {
  QLineEdit* campo = nullptr;
  switch (fallo) {
    case FalloCriterio::IdCategoria:
      campo = m_tIdCategoria;
      break;
    case FalloCriterio::FechaIni:
      campo = m_tFechaIni;
      break;
    case FalloCriterio::FechaFin:
      campo = m_tFechaFin;
      break;
    case FalloCriterio::IdDocIni:
      campo = m_tIdDocIni;
      break;
    case FalloCriterio::IdDocFin:
      campo = m_tIdDocFin;
      break;
    case FalloCriterio::Texto:
      Mensaje(Traduccion.SustMen(102, 22), QMessageBox::Critical, Traduccion.SustMen(0, 3));
      // The words are kept and selected, to be corrected or typed over.
      m_tTexto->setFocus();
      SeleccionarTexto(m_tTexto);
      return;
    case FalloCriterio::Ninguno:
      return;
  }
  if (fallo == FalloCriterio::FechaIni || fallo == FalloCriterio::FechaFin) {
    Mensaje(Traduccion.SustMen(102, 18), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    // A wrong date is erased, whereas a wrong code stays, selected, because the message quotes it.
    campo->clear();
  } else {
    // No catalogue message says it: a code must be a whole number.
    Mensaje(TextoIdioma(QStringLiteral("El codi «%1» no és un número enter"),
                        QStringLiteral("El código «%1» no es un número entero"))
                .arg(campo->text()),
            QMessageBox::Critical, Traduccion.SustMen(0, 3));
  }
  campo->setFocus();
  SeleccionarTexto(campo);
}

// True only when rows are listed. A wrong criterion, an empty result and an engine error each show
// their own message and give false.
bool ConsDocumentos::MostrarFlex() {
  const CriteriosDocumentos criterios = Criterios();
  const SentenciaDocumentos sentencia =
      ComponerConsultaDocumentos(criterios, Conexion.EsServidor());
  if (sentencia.Fallo != FalloCriterio::Ninguno) {
    // Results of other criteria would pass for the answer to these: the grid is emptied.
    IniFlex();
    SenalarFallo(sentencia.Fallo);
    return false;
  }
  const QList<TerminoBusqueda> terminos = PalabrasBusqueda(criterios.Texto);
  // The excerpt's column comes or goes: the widths are shared out again.
  const bool columnas = terminos.isEmpty() == m_modelo->HayExtractos();
  // HayExtractos changes with this call, so `columnas` is worked out before it. It is true when
  // words are given and no excerpt was showing, or the reverse; two text searches in a row leave
  // the widths alone.
  m_modelo->PonerTextoBuscado(terminos, &Conexion);
  if (columnas) AjustarColumnas();
  // Kept because the box may be edited while the results stay listed; AbrirFilaActual hands over
  // this text and not the box's.
  m_textoListado = criterios.Texto;
  // A text search lists only the documents whose text has been recognised: those still waiting
  // are said, so that "nothing found" is not taken for "not there".
  const qint64 sinTexto = terminos.isEmpty() ? 0 : DocumentosEnCola(Conexion);
  // The count can also be -1, when it is not known; testing for more than zero hides the notice in
  // that case as well as when nothing is waiting.
  m_nSinTexto->setText(sinTexto > 0 ? Traduccion.SustMen(102, 25).arg(sinTexto) : QString());
  m_nSinTexto->setVisible(sinTexto > 0);
  // Clears what earlier work, the count above included, may have left on the connection, so that
  // MostrarErrores speaks of this search alone.
  Conexion.LimpiarErrores();
  switch (m_modelo->Llenar(Conexion, sentencia)) {
    case ModeloConsDocumentos::Llenado::ConFilas:
      m_flex->scrollToTop();
      return true;
    case ModeloConsDocumentos::Llenado::SinFilas:
      Mensaje(Traduccion.SustMen(102, 17), QMessageBox::Critical, QStringLiteral("Error"));
      return false;
    case ModeloConsDocumentos::Llenado::Error:
      MostrarErrores();
      return false;
  }
  return false;
}

// Shows the category's name beside its code. The callers in this window ignore the result, so a
// code that is not found does not hold the user in the field.
bool ConsDocumentos::MostrarCategoria(const QString& CodCategoria) {
  return BuscarDescripcion(QStringLiteral("Categorias"), QStringLiteral("idCategoria"),
                           CodCategoria, QStringLiteral("nombre"), m_nCategoria, 0);
}

void ConsDocumentos::AbrirFilaActual() {
  const QModelIndex actual = m_flex->currentIndex();
  if (!actual.isValid()) return;
  const QString codigo = m_modelo->CodigoFila(actual.row());
  // A row without a code opens nothing.
  if (codigo.isEmpty()) return;
  // The words go along only while the grid shows excerpts. After a search for "factura" with the
  // box since changed to "recibo", the document is opened with "factura".
  emit AbrirDocumento(codigo, m_modelo->HayExtractos() ? m_textoListado : QString());
}

void ConsDocumentos::Limpiar() {
  LimpiarControles(ControlesLimpiar(), this);
  IniFlex();
  // The notice is not among ControlesLimpiar, so it is hidden here.
  m_nSinTexto->hide();
  // Checked first so that the widths are worked out again only when the excerpt column really
  // goes. Without words there is nothing to look up, hence no connection.
  if (m_modelo->HayExtractos()) {
    m_modelo->PonerTextoBuscado({}, nullptr);
    AjustarColumnas();
  }
}

// Enter on a date field: empty and valid dates each have their own next control, while an invalid
// one is reported, erased and keeps the focus.
void ConsDocumentos::FechaEnter(QLineEdit* campo, QWidget* siguienteSiVacia,
                                QWidget* siguienteSiValida) {
  if (campo->text().isEmpty()) {
    siguienteSiVacia->setFocus();
    return;
  }
  if (ValidarFecha(campo)) {
    siguienteSiValida->setFocus();
    return;
  }
  Mensaje(Traduccion.SustMen(102, 18), QMessageBox::Critical, Traduccion.SustMen(0, 3));
  campo->clear();
  campo->setFocus();
}

void ConsDocumentos::FechaSalir(QLineEdit* campo) {
  // No message on leaving, unlike FechaEnter: an invalid date is just erased, and the focus goes
  // where the user sent it.
  if (!campo->text().isEmpty() && !ValidarFecha(campo)) campo->clear();
}

void ConsDocumentos::BuscarCategoria() {
  PeticionBusqueda peticion = PeticionUnCriterio(
      Traduccion.SustMen(102, 16), QStringLiteral("Categorias"), QStringLiteral("idCategoria"), 12,
      {.Campo = QStringLiteral("nombre"),
       .Tipo = CampoTexto,
       .Titulo = Traduccion.SustMen(102, 14),
       .Largo = 70});
  const QString clave = PantBuscar::Elegir(this, peticion);
  // "-1" means that nothing was chosen; the category already typed and its name stay as they were.
  if (clave == QLatin1String("-1")) return;
  m_tIdCategoria->setText(clave);
  MostrarCategoria(clave);
  // A category picked from the list leads to the search button, while one typed and entered leads
  // to the dates.
  m_bBuscar->setFocus();
}
