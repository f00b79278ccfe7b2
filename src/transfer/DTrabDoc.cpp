/*
 * Drives the screen that picks documents by from/to criteria, lists them in a grid and moves them
 * to an .mdb file. SelecOper loads an operation's settings and shapes the criteria rows and the
 * grid. MostrarSeleccion then turns the typed values into a condition, lists the rows found and
 * keeps that condition, and only then is the operation button enabled. PasarACDROM works from the
 * kept condition: it copies the documents into the file first and changes the archive in a second
 * pass. Both passes run inside one call that lets window events in from time to time, so
 * m_enOperacion, m_puedeParar and m_parar decide what a click, Escape or close may do meanwhile.
 */
#include "transfer/DTrabDoc.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/ContextoAyuda.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "ui/RutinasCampos.h"
#include "platform/Unidades.h"
#include "transfer/Traspaso.h"
#include "volumes/SoportesTraspaso.h"
#include "volumes/VolumenesImagen.h"

namespace {

// Window events run this often during an operation, so that the window repaints and the stop
// button answers.
constexpr int IntervaloEventosMs = 50;
// Width of a criterion's entry field.
constexpr int AnchoCampoCriterio = 110;

// The transfer ended before the archive changed.
QString Abortado() {
  return Traduccion.SustMen(0, 9) + QStringLiteral(". ") +
         TextoIdioma(QStringLiteral("No s'ha traspassat cap document."),
                     QStringLiteral("No se ha traspasado ningún documento."));
}

// Works on a copy of the font, so the result has to be set back on the label.
QFont Negrita(QFont f) {
  f.setBold(true);
  return f;
}

}  // namespace

// The controls must exist before anything else here, since the later lines work on them. No
// criteria row shows until SelecOper has been called.
DTrabDoc::DTrabDoc(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DTrabDoc"));
  CrearControles();
  Traduccion.CargarIniciales(4, this);
  PonerContextoAyuda(this, AyudaSeleccionDocumentos);
  // isVisibleTo is used because the window is not on screen yet and isVisible would answer false
  // for every child. It tells whether the group would show together with this window, which holds
  // as long as nobody hid it explicitly.
  LimpiarControles(m_fDosLimites->isVisibleTo(this)
                       ? QStringList{QStringLiteral("3"), QStringLiteral("LStcritprin"),
                                     QStringLiteral("LStcritfin"), QStringLiteral("LSchcrit")}
                       : QStringList{QStringLiteral("1"), QStringLiteral("LStCritunico")},
                   this);
  // Nothing is listed yet; MostrarSeleccion enables the button once a selection has rows.
  m_bOperacion->setEnabled(false);
}

void DTrabDoc::CrearControles() {
  m_fDosLimites = new QGroupBox(QStringLiteral("Criteris de selecció"), this);
  m_fDosLimites->setObjectName(QStringLiteral("FDosLimites"));
  auto* rejilla = new QGridLayout(m_fDosLimites);
  rejilla->setHorizontalSpacing(8);
  for (int i = 0; i < MaxCriterios; ++i) {
    m_nLeyenda[i] = new QLabel(m_fDosLimites);
    m_nLeyenda[i]->setObjectName(QStringLiteral("NLeyenda_%1").arg(i));
    m_tCritPrin[i] = new QLineEdit(m_fDosLimites);
    m_tCritPrin[i]->setObjectName(QStringLiteral("TCritPrin_%1").arg(i));
    m_nHasta[i] = new QLabel(QStringLiteral("a"), m_fDosLimites);
    m_nHasta[i]->setObjectName(QStringLiteral("Nhasta_%1").arg(i));
    m_nHasta[i]->setAlignment(Qt::AlignCenter);
    m_tCritFin[i] = new QLineEdit(m_fDosLimites);
    m_tCritFin[i]->setObjectName(QStringLiteral("TCritFin_%1").arg(i));
    for (QLineEdit* t : {m_tCritPrin[i], m_tCritFin[i]}) {
      t->setFixedWidth(AnchoCampoCriterio);
      // eventFilter sees these fields get the focus, and so knows that the listed selection may no
      // longer match them.
      t->installEventFilter(this);
    }
    // A mnemonic in the legend's text moves the focus to the first field of its row.
    m_nLeyenda[i]->setBuddy(m_tCritPrin[i]);
    rejilla->addWidget(m_nLeyenda[i], i, 0);
    rejilla->addWidget(m_tCritPrin[i], i, 1);
    rejilla->addWidget(m_nHasta[i], i, 2);
    rejilla->addWidget(m_tCritFin[i], i, 3);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_nLeyenda[i], m_tCritPrin[i], m_nHasta[i], m_tCritFin[i]})
      w->hide();
    // The row number is captured by value, so each pair of handlers stays tied to its own row. The
    // mode 0 given here is provisional: SelecOper sets the one of the operation's criterion.
    CampoEntrada::Instalar(
        m_tCritPrin[i], 0, [this, i] { EnterInicial(i); }, [this, i] { SalirInicial(i); });
    CampoEntrada::Instalar(
        m_tCritFin[i], 0, [this, i] { EnterFinal(i); }, [this, i] { SalirFinal(i); });
  }
  m_bMostrar = new QPushButton(QStringLiteral("Mostrar selecció"), m_fDosLimites);
  m_bMostrar->setObjectName(QStringLiteral("BMostrar"));
  m_leyendaCont = new QLabel(m_fDosLimites);
  m_leyendaCont->setObjectName(QStringLiteral("LeyendaCont"));
  m_numCont = new QLabel(m_fDosLimites);
  m_numCont->setObjectName(QStringLiteral("NumCont"));
  m_numCont->setMinimumWidth(80);
  for (QLabel* l : {m_leyendaCont, m_numCont}) {
    l->setFont(Negrita(l->font()));
    QSizePolicy p = l->sizePolicy();
    // Hidden labels keep their place in the layout, so the criteria do not shift when an operation
    // shows the progress text and hides it again.
    p.setRetainSizeWhenHidden(true);
    l->setSizePolicy(p);
    l->hide();
  }
  rejilla->setColumnMinimumWidth(4, 16);
  rejilla->addWidget(m_bMostrar, 0, 5, 1, 2);
  rejilla->addWidget(m_leyendaCont, 2, 5);
  rejilla->addWidget(m_numCont, 2, 6);
  rejilla->setColumnStretch(7, 1);

  // The single-value criteria, the list and check-box criteria and the record counter belong
  // to operations this program does not have; the transfer leaves them hidden.
  m_fUnicoLimite = new QGroupBox(QStringLiteral("Criteris de selecció"), this);
  m_fUnicoLimite->setObjectName(QStringLiteral("FUnicoLimite"));
  auto* unico = new QGridLayout(m_fUnicoLimite);
  for (int i = 0; i < MaxCriterios; ++i) {
    auto* leyenda = new QLabel(m_fUnicoLimite);
    leyenda->setObjectName(QStringLiteral("NUnLeyenda_%1").arg(i));
    auto* campo = new QLineEdit(m_fUnicoLimite);
    campo->setObjectName(QStringLiteral("TCritUnico_%1").arg(i));
    unico->addWidget(leyenda, i, 0);
    unico->addWidget(campo, i, 1);
  }
  auto* bMostrarUn = new QPushButton(QStringLiteral("Mostrar selecció"), m_fUnicoLimite);
  bMostrarUn->setObjectName(QStringLiteral("BMostrarUn"));
  unico->addWidget(bMostrarUn, 0, 2);
  m_fUnicoLimite->hide();
  // This legend sits one place past the criteria rows, so the array holds MaxCriterios + 1 labels
  // and the loops over rows never reach it.
  m_nLeyenda[MaxCriterios] = new QLabel(this);
  m_nLeyenda[MaxCriterios]->setObjectName(QStringLiteral("NLeyenda_%1").arg(MaxCriterios));
  m_nLeyenda[MaxCriterios]->hide();
  m_cIdCombo = new QComboBox(this);
  m_cIdCombo->setObjectName(QStringLiteral("CidCombo"));
  m_cIdCombo->hide();
  for (int i = 0; i < 2; ++i) {
    m_chCrit[i] = new QCheckBox(this);
    m_chCrit[i]->setObjectName(QStringLiteral("ChCrit_%1").arg(i));
    m_chCrit[i]->hide();
  }
  m_nContador = new QLabel(this);
  m_nContador->setObjectName(QStringLiteral("NContador"));
  m_nContador->hide();
  m_nLeyContador = new QLabel(QStringLiteral("Registres Processats"), this);
  m_nLeyContador->setObjectName(QStringLiteral("NLeyContador"));
  m_nLeyContador->hide();

  m_modelo = new ModeloSeleccion(this);
  m_flexDoc = new QTableView(this);
  m_flexDoc->setObjectName(QStringLiteral("FlexDoc"));
  m_flexDoc->setModel(m_modelo);
  m_flexDoc->verticalHeader()->hide();
  m_flexDoc->verticalHeader()->setDefaultSectionSize(m_flexDoc->fontMetrics().height() + 6);
  m_flexDoc->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_flexDoc->setSelectionMode(QAbstractItemView::SingleSelection);
  m_flexDoc->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_flexDoc->setWordWrap(false);
  // AjustarColumnas sets the width of all columns but the last and relies on this stretch to give
  // the last one what remains.
  m_flexDoc->horizontalHeader()->setStretchLastSection(true);
  m_flexDoc->horizontalHeader()->setHighlightSections(false);

  m_bOperacion = new QPushButton(this);
  m_bOperacion->setObjectName(QStringLiteral("BOperacion"));
  m_bCancelar = new QPushButton(QStringLiteral("Sortir(ESC)"), this);
  m_bCancelar->setObjectName(QStringLiteral("BCancelar"));
  // Enter on a focused button presses it, as everywhere in the program.
  for (QPushButton* b : {m_bMostrar, bMostrarUn, m_bOperacion, m_bCancelar}) {
    b->setAutoDefault(true);
    b->setMinimumWidth(120);
  }

  auto* filaCriterios = new QHBoxLayout;
  filaCriterios->addWidget(m_fDosLimites, 1);
  filaCriterios->addWidget(m_fUnicoLimite);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(m_bOperacion);
  botones->addSpacing(24);
  botones->addWidget(m_bCancelar);
  botones->addStretch(1);
  auto* capa = new QVBoxLayout(this);
  capa->addLayout(filaCriterios);
  capa->addWidget(m_flexDoc, 1);
  capa->addLayout(botones);

  connect(m_bMostrar, &QPushButton::clicked, this, &DTrabDoc::MostrarSeleccion);
  // The type is read at the moment of the click, so the button follows the latest SelecOper.
  connect(m_bOperacion, &QPushButton::clicked, this,
          [this] { RealizarOperacion(m_operacion.Tipo); });
  // The same button leaves the screen when it is idle and stops the copy while one runs;
  // RutinaEscape tells the two apart.
  connect(m_bCancelar, &QPushButton::clicked, this, &DTrabDoc::RutinaEscape);
}

// Must come before MostrarSeleccion, which builds its condition and its columns from the
// m_operacion loaded here. It may be called again for another type: each row is shown or hidden
// afresh.
void DTrabDoc::SelecOper(qint16 TipoOperacion) {
  m_operacion = ConfigurarOperacion(TipoOperacion);
  m_fUnicoLimite->hide();
  m_fUnicoLimite->setEnabled(false);
  for (int i = 0; i < MaxCriterios; ++i) {
    // A row shows only if the operation describes it and its input mode is not -1. The size is
    // tested first because at() needs a valid index: with two criteria, row 2 stops at 2 < 2 and
    // is hidden.
    const bool visible =
        i < m_operacion.Criterios.size() && m_operacion.Criterios.at(i).TipoEntrada != -1;
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_nLeyenda[i], m_tCritPrin[i], m_nHasta[i], m_tCritFin[i]})
      w->setVisible(visible);
    if (!visible) continue;
    const CriterioSeleccion& c = m_operacion.Criterios.at(i);
    m_nLeyenda[i]->setText(c.Leyenda);
    for (QLineEdit* t : {m_tCritPrin[i], m_tCritFin[i]})
      if (auto* campo = t->findChild<CampoEntrada*>()) campo->PonerModo(c.TipoEntrada);
  }
  m_bOperacion->setText(m_operacion.TituloOperacion);
  setWindowTitle(m_operacion.Titulo.isEmpty() ? QString() : TituloConAyuda(m_operacion.Titulo));
  if (TipoOperacion == OperacionTraspasoCDROM) PonerContextoAyuda(this, AyudaTraspaso);
  IniFlex();
}

// The columns go into the model first, since AjustarColumnas measures the model's titles and
// widths.
void DTrabDoc::IniFlex() {
  m_modelo->PonerColumnas(m_operacion.Columnas, QStringLiteral("Ord"));
  AjustarColumnas();
}

// The columns share the grid's width in proportion to their widths in characters, as the
// grid's design widths were scaled to the enlarged window; a title longer than its column
// ("Categoria" over 8 characters) widens it enough to be read whole.
void DTrabDoc::AjustarColumnas() {
  const int columnas = m_modelo->columnCount();
  if (columnas == 0) return;
  QList<int> pesos;
  int total = 0;
  for (int c = 0; c < columnas; ++c) {
    // Two characters are added to the title as margin. "Categoria" has 9, so it asks for 11 and
    // wins over a design width of 8.
    const int titulo = int(m_modelo->headerData(c, Qt::Horizontal).toString().size()) + 2;
    pesos.append(qMax(m_modelo->AnchoColumna(c), titulo));
    total += pesos.constLast();
  }
  const int ancho = m_flexDoc->viewport()->width();
  // The grid may have no width before it is laid out; showEvent adjusts the columns again once the
  // screen is shown.
  if (ancho <= 0 || total <= 0) return;
  // Multiplying before dividing keeps the precision of the whole-number division. With weights 5,
  // 11 and 24 (total 40) and 800 pixels, the first two columns get 100 and 220, and the last
  // stretches over the remaining 480.
  for (int c = 0; c < columnas - 1; ++c) m_flexDoc->setColumnWidth(c, ancho * pesos.at(c) / total);
}

void DTrabDoc::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!m_colocado) {
    // Set before Colocar, which changes the frame's flags and shows it again; a show event
    // arriving from that must not start the placing a second time.
    m_colocado = true;
    Colocar();
    m_tCritPrin[0]->setFocus();
  }
  AjustarColumnas();
}

// Applies only inside an MDI frame; as a plain window the screen keeps its own size and position.
void DTrabDoc::Colocar() {
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (!sub || !sub->mdiArea()) return;
  // A fixed border without a maximise box, filling the main window's inner area from its top
  // left corner; the grid takes what the criteria leave.
  sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                      Qt::WindowCloseButtonHint);
  LlenarArea();
  // The main window maximised or restored: the screen keeps filling the inner area, so that
  // its buttons stay in sight.
  sub->mdiArea()->viewport()->installEventFilter(this);
  // Changing the window flags hides the frame, so it has to be shown again.
  sub->show();
  // Starting with this frame as the last active one keeps its first activation from counting as a
  // return from another window.
  m_ultimaActiva = sub;
  // Coming back to this screen from another child window puts the focus on the first field.
  connect(sub->mdiArea(), &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow* w) {
    // No frame is active, for instance while another program has the focus. The last active frame
    // is left as it was, so coming back to the program does not count as coming from another child
    // window.
    if (!w) return;
    // Focus on the first field also disables the operation button through eventFilter, so after a
    // visit to another child window the selection has to be shown again.
    if (w == sub && m_ultimaActiva != sub && !m_enOperacion) m_tCritPrin[0]->setFocus();
    m_ultimaActiva = w;
  });
}

// Runs when the screen is placed and again each time the MDI area changes size, since a fixed size
// does not follow the area by itself.
void DTrabDoc::LlenarArea() {
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (!sub || !sub->mdiArea()) return;
  const QSize area = sub->mdiArea()->viewport()->size();
  sub->move(0, 0);
  // Each side takes the larger of the area and the frame's minimum. An area of 1200 by 400 with a
  // minimum of 640 by 480 gives 1200 by 480, and the lower part then falls outside the area.
  sub->setFixedSize(area.expandedTo(sub->minimumSizeHint()));
}

// Looks at the kind of value, not at the input mode. Rows beyond the operation's criteria answer
// false, so callers may pass any row of the screen.
bool DTrabDoc::EsFecha(int i) const {
  return i < m_operacion.Criterios.size() && m_operacion.Criterios.at(i).TipoValor == CampoFecha;
}

// Serves two kinds of object, the criteria fields and the MDI area's viewport. It only observes:
// every event goes on to the base class.
bool DTrabDoc::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::Resize) {
    // The criteria fields send resize events here too, so the object is compared with the viewport
    // before the frame is resized.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (sub && sub->mdiArea() && objeto == sub->mdiArea()->viewport()) LlenarArea();
    return QWidget::eventFilter(objeto, evento);
  }
  // Any criterion field getting the focus makes the selection shown stale: the operation waits
  // until it is shown again.
  if (evento->type() == QEvent::FocusIn &&
      static_cast<QFocusEvent*>(evento)->reason() != Qt::PopupFocusReason) {
    // A field that gets the focus back from a closed popup, such as its context menu, is left out
    // by the test above. Other ways of getting it count even if no text changes, including a
    // return from another window.
    for (int i = 0; i < MaxCriterios; ++i)
      if (objeto == m_tCritPrin[i] || objeto == m_tCritFin[i]) m_bOperacion->setEnabled(false);
  }
  return QWidget::eventFilter(objeto, evento);
}

// Enter in a first field. A value that is no date is copied to the last field, so typing 25 asks
// for 25 to 25 unless the end is then changed. An empty first field empties the last one too.
void DTrabDoc::EnterInicial(int i) {
  QLineEdit* campo = m_tCritPrin[i];
  if (EsFecha(i) && !campo->text().isEmpty()) {
    if (!ValidarFecha(campo)) {
      Mensaje(Traduccion.SustMen(4, 7), QMessageBox::Critical, Traduccion.SustMen(0, 3));
      // The focus stays in the emptied field, so the date can be typed again.
      campo->clear();
      return;
    }
    // The date is not copied here: SalirInicial does that.
    m_tCritFin[i]->setFocus();
    return;
  }
  m_tCritFin[i]->setText(campo->text());
  m_tCritFin[i]->setFocus();
}

// Enter in a last field. An empty date passes without a check; a wrong one is reported and
// cleared, and the focus does not advance.
void DTrabDoc::EnterFinal(int i) {
  QLineEdit* campo = m_tCritFin[i];
  if (EsFecha(i) && !campo->text().isEmpty() && !ValidarFecha(campo)) {
    Mensaje(Traduccion.SustMen(4, 7), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    campo->clear();
    return;
  }
  Avanzar(i);
}

// Handles dates only and shows no message: a wrong date is just cleared. A valid one overwrites
// whatever the last field held, so an end date typed earlier has to be typed again.
void DTrabDoc::SalirInicial(int i) {
  if (!EsFecha(i)) return;
  QLineEdit* campo = m_tCritPrin[i];
  if (ValidarFecha(campo))
    m_tCritFin[i]->setText(campo->text());
  else
    campo->clear();
}

void DTrabDoc::SalirFinal(int i) {
  if (!EsFecha(i)) return;
  if (!ValidarFecha(m_tCritFin[i])) m_tCritFin[i]->clear();
}

// Moves on from the last field of row i. With 3 criteria, rows 0 and 1 lead to the next row; row 2
// gives (2 + 1) % 3 = 0 and leads to the list if the operation has one on show, otherwise to the
// show button.
void DTrabDoc::Avanzar(int i) {
  // At least 1, since a count of zero would make the remainder below a division by zero.
  const int a = qMax<int>(1, m_operacion.NumCriterios);
  if ((i + 1) % a != 0) {
    if (i + 1 < MaxCriterios && m_tCritPrin[i + 1]->isVisibleTo(this)) {
      m_tCritPrin[i + 1]->setFocus();
      return;
    }
  } else if (m_operacion.CriterioLista && m_cIdCombo->isVisibleTo(this)) {
    m_cIdCombo->setFocus();
    return;
  }
  m_bMostrar->setFocus();
}

void DTrabDoc::MostrarSeleccion() {
  // An operation lets window events run, so a request can arrive in the middle of one.
  if (m_enOperacion) return;
  // A date left in a field without Enter or Tab is completed as leaving the field would.
  for (int i = 0; i < MaxCriterios; ++i) {
    if (!EsFecha(i) || !m_tCritPrin[i]->isVisibleTo(this)) continue;
    for (QLineEdit* t : {m_tCritPrin[i], m_tCritFin[i]})
      if (!t->text().isEmpty()) ValidarFecha(t);
  }
  QList<ValoresCriterio> valores;
  // Hidden rows add their entry as well, so a position in this list is also the row number on the
  // screen.
  for (int i = 0; i < MaxCriterios; ++i)
    valores.append({m_tCritPrin[i]->text(), m_tCritFin[i]->text()});
  CondicionSql condiciones;
  QString error;
  int indice = 0;
  if (!ComponerCondiciones(m_operacion, valores, condiciones, &error, &indice)) {
    m_bOperacion->setEnabled(false);
    Mensaje(error, QMessageBox::Critical, Traduccion.SustMen(0, 3));
    // The index is checked before use because an error need not belong to one of the rows.
    if (indice >= 0 && indice < MaxCriterios) m_tCritPrin[indice]->setFocus();
    return;
  }

  // Override cursors are stacked, so this one needs exactly one restore. It comes before every
  // return and message below, and no dialog opens under the wait cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The grid is given its columns and filled again with painting off, so the intermediate states
  // do not flicker.
  m_flexDoc->setUpdatesEnabled(false);
  IniFlex();
  QList<QStringList> filas;
  bool hayMas = false;
  const bool leido = LeerSeleccion(m_operacion, condiciones, filas, &hayMas);
  m_modelo->PonerFilas(std::move(filas));
  m_flexDoc->setUpdatesEnabled(true);
  // Repeated after the rows are in, as a scroll bar that appears or goes changes the width to
  // share out.
  AjustarColumnas();
  QApplication::restoreOverrideCursor();
  if (!leido) {
    m_bOperacion->setEnabled(false);
    MostrarErrores();
    return;
  }
  if (m_modelo->FilasDatos() == 0) {
    m_bOperacion->setEnabled(false);
    Mensaje(Traduccion.SustMen(4, 8), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }
  // Kept for PasarACDROM, which reads its documents from this condition and not from the fields or
  // the grid's rows. It is stored only when the reading succeeded and found something, together
  // with enabling the button.
  m_condicionMostrada = condiciones;
  m_bOperacion->setEnabled(true);
  // Only a notice: the selection stays valid and the operation available.
  if (hayMas) Mensaje(Traduccion.SustMen(4, 9), QMessageBox::Critical, Traduccion.SustMen(0, 3));
}

// The transfer is the one type acted on; any other does nothing.
void DTrabDoc::RealizarOperacion(qint16 Tipo) {
  if (m_enOperacion) return;
  if (Tipo == OperacionTraspasoCDROM) PasarACDROM();
}

QString DTrabDoc::CarpetaInicialTraspaso() {
  const QString documentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return PonerBarra(QDir(documentos).exists() ? documentos : QDir::homePath());
}

// `Ruta` goes in as the proposed name and comes out as the chosen path. It is left untouched when
// the user cancels, which answers false.
bool DTrabDoc::ElegirArchivo(QWidget* padre, QString& Ruta, const QString& RutaInicial) {
  QFileDialog dialogo(padre, Traduccion.SustMen(4, 10), RutaInicial,
                      Traduccion.SustMen(4, 11) + QStringLiteral(" (*.mdb)"));
  dialogo.setObjectName(QStringLiteral("Dialogo"));
  // The toolkit's own dialog on every system: the same look and keys everywhere.
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  // Saving with any file name accepts a file that does not exist yet, and the dialog asks before
  // an existing one is taken.
  dialogo.setAcceptMode(QFileDialog::AcceptSave);
  dialogo.setFileMode(QFileDialog::AnyFile);
  // A name typed without an extension gets this one: "enero" becomes "enero.mdb".
  dialogo.setDefaultSuffix(QStringLiteral("mdb"));
  if (!Ruta.isEmpty()) dialogo.selectFile(Ruta);
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return false;
  Ruta = QDir::toNativeSeparators(dialogo.selectedFiles().constFirst());
  return true;
}

// Repaints at once, because a changed text otherwise waits for the event loop, which does not run
// during a long step.
void DTrabDoc::PonerLey(const QString& Mensaje) {
  m_leyendaCont->setText(Mensaje);
  m_leyendaCont->repaint();
}

void DTrabDoc::Contador(const QString& Mensaje) {
  m_numCont->setText(Mensaje);
  m_numCont->repaint();
}

// Every call needs one AcabarOperacion, which takes back the override cursor and the disabled
// controls. The stop request is cleared here, so one left from an earlier run cannot end the new
// one.
void DTrabDoc::EmpezarOperacion() {
  m_enOperacion = true;
  m_puedeParar = true;
  m_parar = false;
  for (QWidget* w : std::initializer_list<QWidget*>{m_bMostrar, m_bOperacion}) w->setEnabled(false);
  for (int i = 0; i < MaxCriterios; ++i) {
    m_tCritPrin[i]->setEnabled(false);
    m_tCritFin[i]->setEnabled(false);
  }
  m_bCancelar->setText(Traduccion.SustMen(5, 6));
  // The fields and the other buttons are disabled by now, so the focus goes to the one control
  // that still answers, and Enter on it stops the operation.
  m_bCancelar->setFocus();
  m_leyendaCont->show();
  m_numCont->show();
  m_reloj.start();
  QApplication::setOverrideCursor(Qt::BusyCursor);
}

// Called before the result is reported, so that the messages open with the normal cursor and the
// screen is usable again behind them.
void DTrabDoc::AcabarOperacion() {
  QApplication::restoreOverrideCursor();
  m_leyendaCont->hide();
  m_numCont->hide();
  for (int i = 0; i < MaxCriterios; ++i) {
    m_tCritPrin[i]->setEnabled(true);
    m_tCritFin[i]->setEnabled(true);
  }
  m_bMostrar->setEnabled(true);
  m_bOperacion->setEnabled(true);
  m_bCancelar->setEnabled(true);
  m_bCancelar->setText(Traduccion.SustMen(4, 3));
  m_enOperacion = false;
  m_puedeParar = false;
}

// Lets window events run now and then: the window repaints and the stop button answers.
void DTrabDoc::DejarCorrer() {
  // With calls at 10, 30 and 55 ms after the last start, the first two return and the third runs
  // the events. A clock that was never started does not hold them back.
  if (m_reloj.isValid() && m_reloj.elapsed() < IntervaloEventosMs) return;
  // Restarted before the events run, so a call made from inside one of them returns at once
  // instead of nesting further.
  m_reloj.start();
  QCoreApplication::processEvents();
}

// Goes through checks that only ask and look, then creates the file, copies, verifies the copy,
// and finally notes the file in the archive. That order matters: until ApuntaNewBDD the archive
// still stands as it was, whatever goes wrong.
void DTrabDoc::PasarACDROM() {
  // The file goes to the medium of the options when there is one; it must be there and take
  // files before anything is asked.
  const QString soporte = SoporteGuardado();
  if (!soporte.isEmpty()) {
    // Presence is tested before writing, so that a missing medium and one that takes no files get
    // different messages.
    if (!QFileInfo(soporte).isDir()) {
      Mensaje(Traduccion.SustMen(303, 17).arg(NombreSoporte(soporte)), QMessageBox::Critical,
              Traduccion.SustMen(0, 3));
      return;
    }
    if (!CarpetaEscribible(soporte)) {
      Mensaje(Traduccion.SustMen(303, 15).arg(NombreSoporte(soporte)), QMessageBox::Critical,
              Traduccion.SustMen(0, 3));
      return;
    }
  }
  const QString inicio = soporte.isEmpty() ? CarpetaInicialTraspaso() : PonerBarra(soporte);
  QString ruta = NombreTraspasoSiguiente(inicio);
  if (!ElegirArchivo(this, ruta, inicio)) return;
  const QString motivo = ComprobarDestinoTraspaso(ruta);
  if (!motivo.isEmpty()) {
    Mensaje(motivo, QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }
  // The dialog lets the user leave the proposed folder, so the chosen one goes through the same
  // two checks as the medium of the options.
  const QString carpeta = QFileInfo(ruta).absolutePath();
  const QString nombreSoporte = NombreSoporte(PonerBarra(QDir::toNativeSeparators(carpeta)));
  if (!QFileInfo(carpeta).isDir()) {
    Mensaje(Traduccion.SustMen(303, 17).arg(nombreSoporte),
            QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }
  if (!CarpetaEscribible(carpeta)) {
    Mensaje(Traduccion.SustMen(303, 15).arg(nombreSoporte),
            QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }
  // Has to be read before CrearVolumenImagen: afterwards the file exists in either case and could
  // not be told from one that was there before.
  const bool existia = QFileInfo::exists(ruta);
  if (!CrearVolumenImagen(ruta)) {
    MostrarErrores();
    return;
  }
  const QString marcador = NombreFichero(ruta);
  // A transfer that ends before the archive changed leaves the medium as it found it.
  const auto quitarNuevo = [&] {
    // Only a file created by this transfer is deleted; one that already existed is left in place.
    if (!existia) QFile::remove(ruta);
  };
  // The medium taken out, or a folder gone, while the file was written.
  const auto soporteFallido = [&] {
    return !QFileInfo(carpeta).isDir() || !QFileInfo(ruta).isFile() ||
           !CarpetaEscribible(carpeta);
  };
  // What it ends with, then: the new file gone, the engine's own failure replaced by the
  // medium's.
  const auto soporteRetirado = [&] {
    quitarNuevo();
    Conexion.LimpiarErrores();
    LimpiarErrorEjecucion();
    Mensaje(Traduccion.SustMen(303, 16).arg(nombreSoporte), QMessageBox::Critical,
            Traduccion.SustMen(0, 3));
  };

  // The callbacks below let window events run, and those could destroy this screen. The guarded
  // pointer turns null then, and it is checked before any member is touched again.
  QPointer<DTrabDoc> vivo(this);
  EmpezarOperacion();
  PonerLey(QStringLiteral("Traspasant:"));
  Contador(QString());
  QList<DocumentoTraspaso> documentos;
  if (!DocumentosATraspasar(m_condicionMostrada, documentos)) {
    AcabarOperacion();
    MostrarErrores();
    return;
  }
  const ResultadoCopia copia = CopiarDocumentos(documentos, ruta, [this](FaseTraspaso, qint64 id) {
    // Only sets the text and leaves the painting to DejarCorrer, so thousands of documents do not
    // cost one repaint each as Contador would. The answer false, once m_parar is set, asks the
    // copy to stop.
    m_numCont->setText(QString::number(id));
    DejarCorrer();
    return !m_parar;
  });
  if (!vivo) return;
  switch (copia.Estado) {
    case EstadoCopia::Copiado:
      break;
    case EstadoCopia::Fallo:
      AcabarOperacion();
      MostrarErrores();
      Mensaje(Traduccion.SustMen(303, 6) + QString::number(copia.Fallido), QMessageBox::Critical,
              Traduccion.SustMen(0, 3));
      return;
    case EstadoCopia::Error:
      // The file as a whole failed (opened, or written at the end): no one document to name.
      AcabarOperacion();
      // Has to be asked before quitarNuevo: with the new file deleted, its test for the file would
      // always blame the medium.
      if (soporteFallido()) {
        soporteRetirado();
        return;
      }
      MostrarErrores();
      quitarNuevo();
      Mensaje(Abortado(), QMessageBox::Critical, Traduccion.SustMen(0, 3));
      return;
    case EstadoCopia::Parado:
      AcabarOperacion();
      quitarNuevo();
      Mensaje(Abortado(), QMessageBox::Information, Traduccion.SustMen(0, 10));
      return;
  }
  // The copy is committed; before any document points at the file, it must still be on the
  // medium with what was copied (a folder removed under an open file takes the file with it
  // without any write failing).
  if (soporteFallido() || (!documentos.isEmpty() &&
                           (ContarPaginas(QString::number(documentos.constFirst().IdDocumento),
                                          ruta) <= 0 ||
                            ContarPaginas(QString::number(documentos.constLast().IdDocumento),
                                          ruta) <= 0))) {
    // The test above opens the file only if the folder and the file still look right. It then
    // counts the pages of just the first and last documents, two counts even for a list of 200; an
    // empty list skips them, as it has no first element.
    AcabarOperacion();
    soporteRetirado();
    return;
  }

  // From here on the archive changes; the second pass runs to its end.
  m_puedeParar = false;
  m_bCancelar->setEnabled(false);
  PonerLey(QStringLiteral("Repassant doc.:"));
  Contador(QString());
  const ResultadoApunte apunte =
      ApuntaNewBDD(documentos, marcador, [this](FaseTraspaso, qint64 id) {
        m_numCont->setText(QString::number(id));
        DejarCorrer();
        // Never asks to stop, since ending halfway would leave only part of the documents noted in
        // the archive.
        return true;
      });
  if (!vivo) return;
  AcabarOperacion();
  if (apunte.Error) MostrarErrores();
  Mensaje(Traduccion.SustMen(303, 7) + ruta + Traduccion.SustMen(303, 8), QMessageBox::Information,
          Traduccion.SustMen(303, 9));
}

void DTrabDoc::RutinaEscape() {
  if (m_enOperacion) {
    // The request is only recorded; the copy notices it at its next callback. In the second pass
    // Escape has no effect.
    if (m_puedeParar) m_parar = true;
    return;
  }
  // The frame is closed when there is one, and it asks this widget to close in turn, so closeEvent
  // has its say on both paths.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}

void DTrabDoc::keyPressEvent(QKeyEvent* e) {
  // Shift+Escape is not taken here and goes on to the base class.
  if (e->key() == Qt::Key_Escape && !(e->modifiers() & Qt::ShiftModifier)) {
    RutinaEscape();
    return;
  }
  QWidget::keyPressEvent(e);
}

void DTrabDoc::closeEvent(QCloseEvent* e) {
  // The operation runs inside this screen's call: closing now would pull the screen from under
  // it. A close asked meanwhile stops the copy instead, which leaves the archive unchanged.
  if (m_enOperacion) {
    if (m_puedeParar) m_parar = true;
    // The window stays open even after the copy has stopped; the user has to close it again.
    // During the second pass the request is simply dropped.
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}
