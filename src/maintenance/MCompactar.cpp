/*
 * Takes a path, runs the compaction without leaving the call and reports the end in a message box.
 * CompactarBase is the centre: the button hands it the text of the path field, it picks the server
 * or the file routine, and either one calls back the same lambda, which draws the progress and
 * returns whether to go on. That callback processes events, so the window keeps answering and the
 * stop request can arrive. The controls stay disabled for as long as the working state is set.
 */
#include "maintenance/MCompactar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <optional>
#include <QProgressBar>
#include <QPushButton>

#include "ui/ContextoAyuda.h"
#include "base/Carpetas.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "data/Compactacion.h"
#include "data/TextosDocumentos.h"
#include "ui/RutinasCampos.h"

namespace {

// Wider than the first design's 6405 twips (427 pixels): a path in the image folder is long,
// and the user must see which file is about to be replaced.
constexpr int kAncho = 600;

// The switch has no default, so a compiler that checks enums can point out a phase added later;
// until it has a text, such a phase shows an empty one.
QString TextoFase(FaseCompactacion fase) {
  switch (fase) {
    case FaseCompactacion::Copiando:
      return TextoIdioma(QStringLiteral("Copiant..."), QStringLiteral("Copiando..."));
    case FaseCompactacion::Compactando:
      return TextoIdioma(QStringLiteral("Compactant..."), QStringLiteral("Compactando..."));
  }
  return {};
}

}  // namespace

MCompactar::MCompactar(QWidget* parent) : PantallaTrabajo(parent) {
  setObjectName(QStringLiteral("MCompactar"));
  setWindowTitle(QStringLiteral("Compactar"));
  ConstruirMarco({.Parar = Parada::SalirPara,
                  .AnchoBotones = 90,
                  .Fija = true,
                  .Salir = {301, 5},
                  .Detener = {5, 6},
                  .NombreSalir = "BSortir"});

  auto* frame1 = new QGroupBox(this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  auto* label1 = new QLabel(QStringLiteral("Base de dades:"), frame1);
  label1->setObjectName(QStringLiteral("Label1"));
  m_tNombre = new QLineEdit(frame1);
  m_tNombre->setObjectName(QStringLiteral("TNombre"));
  label1->setBuddy(m_tNombre);
  m_bEscollir = NuevoBoton("BEscollir", frame1);
  m_bCompactar = NuevoBoton("BCompactar");
  auto* filaNombre = new QHBoxLayout(frame1);
  filaNombre->addWidget(label1);
  filaNombre->addWidget(m_tNombre, 1);
  filaNombre->addWidget(m_bEscollir);
  Columna()->addWidget(frame1);
  PonerBotones(Fila::Derecha, {m_bCompactar});
  Rotular(301, QString(), AyudaCompactar);

  // The callback moves the focus and nothing more; from this screen the work starts with a click
  // on the button.
  CampoEntrada::Instalar(m_tNombre, 7, [this] { m_bCompactar->setFocus(); });
  connect(m_bEscollir, &QPushButton::clicked, this, &MCompactar::Escoger);
  // The field is read at the click, so a path typed and one put there by Escoger go the same way.
  connect(m_bCompactar, &QPushButton::clicked, this, [this] { CompactarBase(m_tNombre->text()); });
}

QString MCompactar::Nombre() const { return m_tNombre->text(); }
void MCompactar::PonerNombre(const QString& ruta) { m_tNombre->setText(ruta); }

// The content decides the size, with kAncho as the least width: a natural width of 480 becomes
// 600, one of 720 stays 720. The height is left as adjustSize found it.
void MCompactar::Medir(QWidget* marco) {
  marco->adjustSize();
  marco->resize(qMax(marco->width(), kAncho), marco->height());
}

QWidget* MCompactar::FocoInicial() { return m_tNombre; }

// Ruta goes in as the name to preselect and comes out as the choice. It is written only on
// acceptance, so a caller keeps its old value after a cancel.
bool MCompactar::ElegirArchivo(QWidget* padre, QString& Ruta, const QString& RutaInicial) {
  QFileDialog dialogo(padre, Traduccion.SustMen(301, 6), RutaInicial,
                      Traduccion.SustMen(301, 7) + QStringLiteral("(*.mdb)"));
  dialogo.setObjectName(QStringLiteral("DialogoSel"));
  // The toolkit's own dialog on every system: the same look and keys everywhere.
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setAcceptMode(QFileDialog::AcceptOpen);
  dialogo.setFileMode(QFileDialog::ExistingFile);
  dialogo.setDefaultSuffix(QStringLiteral("mdb"));
  if (!Ruta.isEmpty()) dialogo.selectFile(Ruta);
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return false;
  // Qt answers with forward slashes; the path is turned to the system's own form because it is
  // shown in the field.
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
}

// A call while a run is under way returns at once. That can happen because the progress callback
// processes events in the middle of the work.
void MCompactar::CompactarBase(const QString& Ruta) {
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
  // Only a path meant as a file can be refused here. With a server, a name that is no file is
  // taken as a volume or database, and whether it exists is known only from the NoExiste answer
  // further down.
  if (!enServidor && !ExisteFichero(ruta)) {
    Mensaje(Traduccion.SustMen(301, 11) + ruta, QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }

  QPointer<MCompactar> vivo(this);
  PonerTrabajando(true);
  const auto avisar = [this](FaseCompactacion fase, int porcentaje) {
    Fase()->setText(TextoFase(fase));
    // A negative percentage means that the progress is unknown: the range 0 to 0 turns the bar
    // into a busy indicator. The range is set again each time, so the bar recovers when a real
    // percentage follows.
    if (porcentaje < 0) {
      Barra()->setRange(0, 0);
    } else {
      Barra()->setRange(0, 100);
      Barra()->setValue(porcentaje);
    }
    QCoreApplication::processEvents();
    // False asks the routine to stop. Events are processed first, so a stop pressed just before
    // this call already counts in its answer.
    return !ParadaPedida();
  };
  std::optional<PausaTextos> pausa(std::in_place);  // the text's worker writes to the archive
  const ResultadoCompactacion r = enServidor ? CompactarEnServidor(ruta, avisar)
                                             : CompactarFichero(ruta, CarpetaImagenes(), avisar);
  // The pause ends here and not at the closing brace, or the text's worker would stand still for
  // as long as a message box below stays open.
  pausa.reset();
  // The window may have been destroyed while events were processed; from here on its members are
  // used, so a dead screen ends the call.
  if (!vivo) return;
  // The name was no volume the server knows, and the catalogue's text 13 is added to the routine's
  // own. The working state ends before the box opens, so the screen behind it is already usable.
  if (enServidor && r.Estado == EstadoCompactacion::NoExiste) {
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
    case EstadoCompactacion::Parada:
      Mensaje(r.Texto, QMessageBox::Information, Traduccion.SustMen(0, 10));
      break;
    // Every state but success and a stop by the user is shown as an error with the routine's own
    // text.
    default:
      Mensaje(r.Texto, QMessageBox::Critical, Traduccion.SustMen(0, 3));
      break;
  }
  m_tNombre->setFocus();
}
