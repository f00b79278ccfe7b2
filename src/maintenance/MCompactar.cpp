/*
 * Lets the user name a database, compacts it and reports the result. The path in the text field,
 * typed or picked through ElegirArchivo, goes to CompactarBase, which checks it and hands it to
 * the server or the file routine. Both receive the same callback, which shows phase and
 * percentage, keeps events flowing and answers false once a stop has been asked for.
 * PonerControles switches the window between its idle and working looks.
 */
#include "maintenance/MCompactar.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <optional>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ContextoAyuda.h"
#include "base/Carpetas.h"
#include "ui/MarcoPrincipal.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "data/Compactacion.h"
#include "data/TextosDocumentos.h"
#include "ui/RutinasCampos.h"

namespace {

// Wider than the first design's 6405 twips (427 pixels): a path in the image folder is long,
// and the user must see which file is about to be replaced.
constexpr int kAncho = 600;

QString TextoFase(FaseCompactacion fase) {
  switch (fase) {
    case FaseCompactacion::Copiando:
      return TextoIdioma(QStringLiteral("Copiant..."), QStringLiteral("Copiando..."));
    case FaseCompactacion::Compactando:
      return TextoIdioma(QStringLiteral("Compactant..."), QStringLiteral("Compactando..."));
  }
  // A phase without a text of its own leaves the label empty.
  return {};
}

}  // namespace

MCompactar::MCompactar(QWidget* parent) : PantallaTrabajo(parent) {
  setObjectName(QStringLiteral("MCompactar"));
  setWindowTitle(QStringLiteral("Compactar"));

  auto* frame1 = new QGroupBox(this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  auto* label1 = new QLabel(QStringLiteral("Base de dades:"), frame1);
  label1->setObjectName(QStringLiteral("Label1"));
  m_tNombre = new QLineEdit(frame1);
  m_tNombre->setObjectName(QStringLiteral("TNombre"));
  label1->setBuddy(m_tNombre);
  m_bEscollir = new QPushButton(QStringLiteral("Escollir"), frame1);
  m_bEscollir->setObjectName(QStringLiteral("BEscollir"));
  m_bCompactar = new QPushButton(QStringLiteral("Compactar"), this);
  m_bCompactar->setObjectName(QStringLiteral("BCompactar"));
  m_bSortir = new QPushButton(QStringLiteral("Sortir"), this);
  m_bSortir->setObjectName(QStringLiteral("BSortir"));
  // Enter on a focused button presses it, as everywhere in the program.
  for (QPushButton* b : {m_bEscollir, m_bCompactar, m_bSortir}) {
    b->setAutoDefault(true);
    b->setMinimumWidth(90);
  }

  m_nFase = new QLabel(this);
  m_nFase->setObjectName(QStringLiteral("NFase"));
  m_barra = new QProgressBar(this);
  m_barra->setObjectName(QStringLiteral("BarraProgreso"));
  m_barra->setRange(0, 100);
  // The progress takes its place only while the work runs; the screen keeps its size.
  for (QWidget* w : std::initializer_list<QWidget*>{m_nFase, m_barra}) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
    w->hide();
  }

  auto* filaNombre = new QHBoxLayout(frame1);
  filaNombre->addWidget(label1);
  filaNombre->addWidget(m_tNombre, 1);
  filaNombre->addWidget(m_bEscollir);
  auto* filaBotones = new QHBoxLayout;
  filaBotones->addWidget(m_nFase);
  filaBotones->addWidget(m_barra, 1);
  filaBotones->addSpacing(12);
  filaBotones->addWidget(m_bCompactar);
  filaBotones->addWidget(m_bSortir);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(frame1);
  capa->addLayout(filaBotones);

  Traduccion.CargarIniciales(301, this);
  // The title is read back after CargarIniciales, so TituloConAyuda works on the title as the
  // loaded texts left it.
  setWindowTitle(TituloConAyuda(windowTitle()));
  PonerContextoAyuda(this, AyudaCompactar);

  CampoEntrada::Instalar(m_tNombre, 7, [this] { m_bCompactar->setFocus(); });
  connect(m_bEscollir, &QPushButton::clicked, this, &MCompactar::Escoger);
  connect(m_bCompactar, &QPushButton::clicked, this, [this] { CompactarBase(m_tNombre->text()); });
  connect(m_bSortir, &QPushButton::clicked, this, &MCompactar::Cerrar);
}

QString MCompactar::Nombre() const { return m_tNombre->text(); }
void MCompactar::PonerNombre(const QString& ruta) { m_tNombre->setText(ruta); }

void MCompactar::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A window can be shown many times; its frame, size and position are set up on the first show
  // only.
  if (m_colocado) return;
  m_colocado = true;
  // Inside a QMdiArea the parent is the subwindow that carries the frame, and that is what must be
  // sized. Otherwise `sub` is null and the screen sizes itself.
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (sub) {
    // A fixed single border: neither minimise nor maximise.
    sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  }
  QWidget* marco = sub ? static_cast<QWidget*>(sub) : this;
  marco->adjustSize();
  // adjustSize gives the size the layout asks for, and only the width is then raised: 450 pixels
  // become 600, while 640 stay 640. setFixedSize must come last, since it freezes whatever size is
  // there.
  marco->resize(qMax(marco->width(), kAncho), marco->height());
  marco->setFixedSize(marco->size());
  CentrarEnArea(sub);
  m_tNombre->setFocus();
}

bool MCompactar::ElegirArchivo(QWidget* padre, QString& Ruta, const QString& RutaInicial) {
  QFileDialog dialogo(padre, Traduccion.SustMen(301, 6), RutaInicial,
                      Traduccion.SustMen(301, 7) + QStringLiteral("(*.mdb)"));
  dialogo.setObjectName(QStringLiteral("DialogoSel"));
  // The toolkit's own dialog on every system: the same look and keys everywhere.
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setAcceptMode(QFileDialog::AcceptOpen);
  dialogo.setFileMode(QFileDialog::ExistingFile);
  dialogo.setDefaultSuffix(QStringLiteral("mdb"));
  // A full path also takes the dialog to that file's folder, so a path already in the field wins
  // over RutaInicial.
  if (!Ruta.isEmpty()) dialogo.selectFile(Ruta);
  // The empty list is ruled out before constFirst, which needs at least one element. Ruta is
  // written only after this point, so a cancel leaves the caller's value alone.
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return false;
  // Qt returns paths with forward slashes; the field shows them the way the system writes them.
  Ruta = QDir::toNativeSeparators(dialogo.selectedFiles().constFirst());
  return true;
}

void MCompactar::Escoger() {
  QString ruta = m_tNombre->text();
  if (ElegirArchivo(this, ruta, CarpetaImagenes())) m_tNombre->setText(ruta);
}

void MCompactar::PonerControles(bool trabajando) {
  m_tNombre->setEnabled(!trabajando);
  m_bEscollir->setEnabled(!trabajando);
  m_bCompactar->setEnabled(!trabajando);
  // This button stays enabled in both states and only changes its title, so it is the one control
  // of the screen left to press during the work. That is why it gets the focus below.
  m_bSortir->setText(trabajando ? Traduccion.SustMen(5, 6) : Traduccion.SustMen(301, 5));
  m_nFase->setVisible(trabajando);
  m_barra->setVisible(trabajando);
  m_nFase->clear();
  m_barra->setValue(0);
  if (trabajando) m_bSortir->setFocus();
}

void MCompactar::CompactarBase(const QString& Ruta) {
  // The progress callback processes events, so a second request can arrive in the middle of a run;
  // it is dropped here.
  if (Trabajando()) return;
  const QString ruta = Ruta.trimmed();
  // The checks that need no work come first, with the catalogue's messages.
  if (ruta.isEmpty()) {
    Mensaje(Traduccion.SustMen(301, 10), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }
  // On a server a volume or the main database is named, not a file; a file (a CD-ROM transfer
  // file) is still compacted as a file.
  const bool enServidor = bd::HayServidor() && !ExisteFichero(ruta);
  // This can only be true without a server. With one, a name that is no file on disk is taken as a
  // database of the server, and the server routine finds out whether it exists.
  if (!enServidor && !ExisteFichero(ruta)) {
    Mensaje(Traduccion.SustMen(301, 11) + ruta, QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }

  // Events run during the work, so the screen may be gone when it ends. The pointer is then null,
  // and the method leaves without touching any member.
  QPointer<MCompactar> vivo(this);
  PonerTrabajando(true);
  const auto avisar = [this](FaseCompactacion fase, int porcentaje) {
    m_nFase->setText(TextoFase(fase));
    // A negative percentage means the amount done is unknown: with the range 0 to 0 a QProgressBar
    // shows a moving busy bar. The normal range is set again with the next real percentage.
    if (porcentaje < 0) {
      m_barra->setRange(0, 0);
    } else {
      m_barra->setRange(0, 100);
      m_barra->setValue(porcentaje);
    }
    // Repaints the progress and delivers clicks while the work holds this thread. Without it a
    // press on the stop button would wait until the end.
    QCoreApplication::processEvents();
    return !ParadaPedida();
  };
  std::optional<PausaTextos> pausa(std::in_place);  // the text's worker writes to the archive
  const ResultadoCompactacion r = enServidor ? CompactarEnServidor(ruta, avisar)
                                             : CompactarFichero(ruta, CarpetaImagenes(), avisar);
  // The pause ends here, not at the end of the method, so it does not last while a message box
  // waits for the user.
  pausa.reset();
  if (!vivo) return;
  if (enServidor && r.Estado == EstadoCompactacion::NoExiste) {
    // The controls come back before the box opens, so the screen behind it no longer looks busy.
    PonerTrabajando(false);
    Mensaje(r.Texto + QStringLiteral("\n\n") + Traduccion.SustMen(301, 13),
            QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }
  PonerTrabajando(false);

  switch (r.Estado) {
    case EstadoCompactacion::Compactada:
      Mensaje(Traduccion.SustMen(301, 7) + QDir::toNativeSeparators(ruta) + QLatin1Char(' ') +
                  Traduccion.SustMen(301, 12),
              QMessageBox::Warning, QStringLiteral("Fi procés"));
      break;
    // A stop the user asked for is reported as information, not as an error.
    case EstadoCompactacion::Parada:
      Mensaje(r.Texto, QMessageBox::Information, Traduccion.SustMen(0, 10));
      break;
    // The other results, a file that does not exist among them, carry their own explanation in
    // Texto.
    default:
      Mensaje(r.Texto, QMessageBox::Critical, Traduccion.SustMen(0, 3));
      break;
  }
  m_tNombre->setFocus();
}
