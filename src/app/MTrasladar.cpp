/*
 * Takes a destination from the user, either a server URI or a folder, and has MoverArchivo copy
 * the current archive there. The two option buttons decide which field is enabled, which text
 * Trasladar reads and which settings are written at the end. The copy runs inside Trasladar, and
 * its callback feeds the phase and the bar, lets pending events run and passes on a request to
 * stop. Only after a completed move, and a Yes from the user, are the settings changed, so a
 * failed or stopped run leaves them as they were.
 */
#include "app/MTrasladar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "base/Estado.h"
#include "base/Registro.h"
#include "platform/db/Conexion.h"
#include "platform/db/UriServidor.h"
#include "transfer/MudanzaArchivo.h"
#include "ui/ContextoAyuda.h"
#include "ui/Mensajes.h"

namespace {

constexpr int kForm = 305;
constexpr int kAncho = 640;

}  // namespace

// The switch has no default, so a compiler that checks enumerations can point out a phase added
// without a text. A value outside the list gives an empty string.
QString TextoFaseMudanza(FaseMudanza fase) {
  switch (fase) {
    case FaseMudanza::Comprobando: return Traduccion.SustMen(kForm, 11);
    case FaseMudanza::Principal: return Traduccion.SustMen(kForm, 12);
    case FaseMudanza::Volumenes: return Traduccion.SustMen(kForm, 13);
    case FaseMudanza::Verificando: return Traduccion.SustMen(kForm, 14);
    case FaseMudanza::Deshaciendo: return Traduccion.SustMen(kForm, 15);
    case FaseMudanza::Limpiando: return Traduccion.SustMen(kForm, 20);
    case FaseMudanza::Instalando: return Traduccion.SustMen(kForm, 23);
  }
  return {};
}

// Builds the two frames, then replaces the literal captions of the option buttons and the example
// address with catalogue texts. The options are set before their signal is connected, so the
// fields need one direct call to ClaseDestino.
MTrasladar::MTrasladar(QWidget* parent) : PantallaTrabajo(parent) {
  setObjectName(QStringLiteral("MTrasladar"));
  setWindowTitle(QStringLiteral("Traslladar l'arxiu"));
  ConstruirMarco({.Parar = Parada::SalirPara,
                  .AnchoBotones = 90,
                  .Fija = true,
                  .Salir = {kForm, 7},
                  .Detener = {kForm, 8}});
  auto* frameOrigen = new QGroupBox(this);
  frameOrigen->setObjectName(QStringLiteral("FrameOrigen"));
  auto* lOrigen = new QLabel(QStringLiteral("Arxiu actual:"), frameOrigen);
  lOrigen->setObjectName(QStringLiteral("LOrigen"));
  m_nOrigen = new QLabel(ArchivoActual().Describir(), frameOrigen);
  m_nOrigen->setObjectName(QStringLiteral("NOrigen"));
  // Lets the user select and copy the archive's location.
  m_nOrigen->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* filaOrigen = new QHBoxLayout(frameOrigen);
  filaOrigen->addWidget(lOrigen);
  filaOrigen->addWidget(m_nOrigen, 1);

  auto* frameDestino = new QGroupBox(QStringLiteral("Destí"), this);
  frameDestino->setObjectName(QStringLiteral("FrameDestino"));
  m_oServidor = new QRadioButton(QStringLiteral("A un servidor:"), frameDestino);
  m_oServidor->setObjectName(QStringLiteral("OServidor"));
  m_tServidor = new QLineEdit(frameDestino);
  m_tServidor->setObjectName(QStringLiteral("TServidor"));
  m_tServidor->setPlaceholderText(QStringLiteral("postgresql://usuari@servidor/arxiu"));
  m_oCarpeta = new QRadioButton(QStringLiteral("A fitxers en una carpeta:"), frameDestino);
  m_oCarpeta->setObjectName(QStringLiteral("OCarpeta"));
  m_tCarpeta = new QLineEdit(frameDestino);
  m_tCarpeta->setObjectName(QStringLiteral("TCarpeta"));
  m_bEscoger = NuevoBoton("BEscoger", frameDestino);
  auto* rejilla = new QGridLayout(frameDestino);
  rejilla->addWidget(m_oServidor, 0, 0);
  rejilla->addWidget(m_tServidor, 0, 1, 1, 2);
  rejilla->addWidget(m_oCarpeta, 1, 0);
  rejilla->addWidget(m_tCarpeta, 1, 1);
  rejilla->addWidget(m_bEscoger, 1, 2);
  rejilla->setColumnStretch(1, 1);

  m_bTrasladar = NuevoBoton("BTrasladar");
  Columna()->addWidget(frameOrigen);
  Columna()->addWidget(frameDestino);
  PonerBotones(Fila::Derecha, {m_bTrasladar});
  setTabOrder(m_oServidor, m_tServidor);
  setTabOrder(m_tServidor, m_oCarpeta);
  setTabOrder(m_oCarpeta, m_tCarpeta);
  setTabOrder(m_tCarpeta, m_bEscoger);
  setTabOrder(m_bEscoger, m_bTrasladar);
  setTabOrder(m_bTrasladar, BotonSalir());

  Rotular(kForm, QString(), AyudaTrasladar);
  // Option buttons keep the caption they are made with: theirs are set here.
  m_oCarpeta->setText(Traduccion.SustMen(kForm, 4));
  m_oServidor->setText(Traduccion.SustMen(kForm, 5));
  // The example names no sslmode: the connection's default, verify-full, is the one to use.
  m_tServidor->setPlaceholderText(Traduccion.SustMen(314, 8));

  // The usual way is away from where the archive is now.
  const bool enServidor = bd::HayServidor();
  (enServidor ? m_oCarpeta : m_oServidor)->setChecked(true);
  ClaseDestino();
  // One connection serves both options: they share a parent and exclude each other, so choosing
  // either one toggles this button.
  connect(m_oServidor, &QRadioButton::toggled, this, &MTrasladar::ClaseDestino);
  connect(m_bEscoger, &QPushButton::clicked, this, &MTrasladar::Escoger);
  connect(m_bTrasladar, &QPushButton::clicked, this, &MTrasladar::Trasladar);
}

// Fills the same controls the user would, so Trasladar reads a destination set from code just as
// it reads a typed one. The field of the other kind keeps its text.
void MTrasladar::PonerDestino(bool servidor, const QString& texto) {
  (servidor ? m_oServidor : m_oCarpeta)->setChecked(true);
  (servidor ? m_tServidor : m_tCarpeta)->setText(texto);
}

// Enables only the field of the chosen kind, and the folder button with its own field.
void MTrasladar::ClaseDestino() {
  const bool servidor = m_oServidor->isChecked();
  m_tServidor->setEnabled(servidor);
  m_tCarpeta->setEnabled(!servidor);
  m_bEscoger->setEnabled(!servidor);
}

// The frame takes its natural size first and is then widened to at least kAncho: a natural width
// of 500 becomes 640, while one of 700 stays.
void MTrasladar::Medir(QWidget* marco) {
  marco->adjustSize();
  marco->resize(qMax(marco->width(), kAncho), marco->height());
}

QWidget* MTrasladar::FocoInicial() { return m_oServidor->isChecked() ? m_tServidor : m_tCarpeta; }

// Opens at the folder already typed and leaves the field untouched if the user cancels. The path
// is shown with the platform's separators, which Trasladar turns back before using it.
void MTrasladar::Escoger() {
  QFileDialog dialogo(this, Traduccion.SustMen(kForm, 4), m_tCarpeta->text());
  dialogo.setObjectName(QStringLiteral("DialogoCarpeta"));
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setFileMode(QFileDialog::Directory);
  dialogo.setOption(QFileDialog::ShowDirsOnly);
  if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
    m_tCarpeta->setText(QDir::toNativeSeparators(dialogo.selectedFiles().first()));
}

void MTrasladar::PonerControles(bool trabajando) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_oServidor, m_oCarpeta, m_tServidor,
                                                    m_tCarpeta, m_bEscoger, m_bTrasladar})
    w->setEnabled(!trabajando);
  // Must come after the loop, which has just enabled both kinds of destination: this disables the
  // one not chosen.
  if (!trabajando) ClaseDestino();
}

// Runs the whole move, from checking the input to saving the new location. It returns only when
// the move has ended, and every early return before PonerTrabajando(true) leaves the screen ready
// for another try.
void MTrasladar::Trasladar() {
  // Events are handled during the copy, so a second call could arrive while the first is still
  // running.
  if (Trabajando()) return;
  const bool servidor = m_oServidor->isChecked();
  const QString texto = (servidor ? m_tServidor : m_tCarpeta)->text().trimmed();
  if (texto.isEmpty()) {
    Mensaje(Traduccion.SustMen(kForm, 10), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    (servidor ? m_tServidor : m_tCarpeta)->setFocus();
    return;
  }
  if (servidor && bd::UriLlevaClave(texto)) {
    // Neither used nor kept: the user takes the password out of what was typed.
    Mensaje(Traduccion.SustMen(314, 4), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    m_tServidor->setFocus();
    return;
  }
  const UbicacionArchivo origen = ArchivoActual();
  UbicacionArchivo destino;
  if (servidor) {
    destino.Servidor = texto;
  } else {
    // A relative folder is resolved against the current directory here, so the settings written
    // later hold a full path that does not depend on where the program starts.
    destino.Carpeta = QDir(QDir::fromNativeSeparators(texto)).absolutePath();
    // In a folder destination the volumes go beside the database, in the same folder.
    destino.CarpetaVolumenes = destino.Carpeta;
  }

  // Nothing else may read or write the archive while it is copied: the screens are closed by
  // the menu before this one opens, and the shared connection holds no transaction.
  QPointer<MTrasladar> vivo(this);
  PonerTrabajando(true);
  // The callback gets a phase, a percentage and a detail. A percentage of -1 turns the bar into a
  // busy indicator, 0 or more shows a value, and any other negative number leaves the bar as it
  // was. Its result tells the move whether to go on: false asks it to stop.
  const ResultadoMudanza r =
      MoverArchivo(origen, destino, [this](FaseMudanza fase, int porcentaje, const QString& d) {
        Fase()->setText(TextoFaseMudanza(fase) + (d.isEmpty() ? QString() : QStringLiteral(": ") + d));
        if (porcentaje == -1) {
          Barra()->setRange(0, 0);
        } else if (porcentaje >= 0) {
          Barra()->setRange(0, 100);
          Barra()->setValue(porcentaje);
        }
        // The copy holds this thread, so without this call the window would not repaint and a
        // click on the stop button would not be seen. The request is therefore read after it.
        QCoreApplication::processEvents();
        return !ParadaPedida();
      });
  // The events handled during the copy may have closed and destroyed the screen, so its members
  // are used again only after this test.
  if (!vivo) return;
  PonerTrabajando(false);
  // A stop asked for by the user is reported as information, any other unfinished move as an
  // error.
  if (!r.Hecha) {
    Mensaje(r.Informe, r.Parada ? QMessageBox::Information : QMessageBox::Critical,
            r.Parada ? Traduccion.SustMen(0, 10) : Traduccion.SustMen(0, 3));
    return;
  }
  // The size is given in millions of bytes with one decimal: 12345678 bytes show as 12.3.
  const QString hecho = Traduccion.SustMen(kForm, 9)
                            .arg(r.Documentos)
                            .arg(r.Volumenes)
                            .arg(double(r.Bytes) / 1e6, 0, 'f', 1);
  // No is the default button, and any answer but Yes keeps the present settings; the finished copy
  // stays at the destination.
  if (Mensaje(hecho, QMessageBox::Question, Traduccion.SustMen(0, 10),
              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return;
  // From the next start: the program holds the archive it started on until then.
  const bool grabado =
      servidor ? GrabarServidorReg(texto)
               : GrabarClaveReg(QStringLiteral("DirBDD"), PonerBarra(destino.Carpeta)) &&
                     GrabarClaveReg(QStringLiteral("DirImagen"),
                                    PonerBarra(destino.CarpetaVolumenes)) &&
                     GrabarServidorReg(QString());
  // A folder needs three writes, and the first failure skips the rest. The server setting comes
  // last, so it is not touched unless both folder entries were written.
  if (!grabado) {
    MostrarErrores();
    return;
  }
  Mensaje(Traduccion.SustMen(kForm, 17), QMessageBox::Information, Traduccion.SustMen(0, 10));
}
