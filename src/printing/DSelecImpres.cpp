/*
 * Builds the printer dialog and turns its choices into the program's current print destination.
 * The constructor only lays out the widgets and restores remembered values; each exec() runs
 * Cargar, which fills the printer list and sets the visible fields just before showing. Aceptar
 * then takes the copies, asks for a file if PDF is chosen, and leaves the rest to SelecImpresora,
 * which checks the destination, makes it current and has SelecPapel settle the paper. However the
 * dialog closes, done() stores the state in one record shared by all its instances.
 */
#include "printing/DSelecImpres.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <cmath>

#include "ui/ContextoAyuda.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "data/Conversiones.h"
#include "ui/RutinasCampos.h"

namespace {

// What the dialog remembers from one opening to the next while the program runs.
struct Recuerdo {
  qint16 NumCopias = 1;
  bool Habilitar = false;
  qint16 ValorCheck = 0;
  QString CarpetaPdf;  // folder of the last PDF file written
};

// The one record lives in a function-local static, so it is built at first use and every dialog
// object reads and writes the same values.
Recuerdo& Recordado() {
  static Recuerdo r;
  return r;
}

// The paper table: one entry, the standard paper-size code 9 (A4, 21 x 29.7 cm).
constexpr qint16 TiposPapel[] = {9};

// Refused paper sizes are tried this many times in all before the refusal is reported.
constexpr int IntentosPapel = 3;

void ErrorImpresora(int numero, const QString& texto) {
  PonerErrorEjecucion(numero, texto);
}

}  // namespace

DSelecImpres::DSelecImpres(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DSelecImpres"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  // Restored here and not in Cargar, so that what the caller sets between construction and exec()
  // wins over the remembered values.
  const Recuerdo& r = Recordado();
  NumCopias = r.NumCopias;
  m_habilitar = r.Habilitar;
  m_valorCheck = r.ValorCheck;

  auto* frame1 = new QGroupBox(this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  m_label1 = new QLabel(frame1);
  m_label1->setObjectName(QStringLiteral("Label1"));
  m_label1->setAlignment(Qt::AlignCenter);
  m_label1->setWordWrap(true);
  auto* capaFrame = new QVBoxLayout(frame1);
  capaFrame->addWidget(m_label1);

  auto linea = [this] {
    auto* l = new QFrame(this);
    l->setFrameShape(QFrame::HLine);
    l->setFrameShadow(QFrame::Sunken);
    return l;
  };
  auto* label2 = new QLabel(this);
  label2->setObjectName(QStringLiteral("Label2"));
  label2->setAlignment(Qt::AlignCenter);
  QFont negrita = label2->font();
  negrita.setBold(true);
  label2->setFont(negrita);

  m_cImpresora = new QComboBox(this);
  m_cImpresora->setObjectName(QStringLiteral("CImpresora"));
  m_cImpresora->setEditable(false);
  // The width comes from a fixed 36 characters, not from the longest entry, so a long printer name
  // cannot stretch the dialog.
  m_cImpresora->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_cImpresora->setMinimumContentsLength(36);
  m_cImpresora->installEventFilter(this);

  m_nLeyenda = new QLabel(this);
  m_nLeyenda->setObjectName(QStringLiteral("NLeyenda"));
  m_tNumCopias = new QLineEdit(this);
  m_tNumCopias->setObjectName(QStringLiteral("TNumCopias"));
  m_tNumCopias->setMaximumWidth(60);
  m_tNumCopias->setAlignment(Qt::AlignRight);
  m_nLeyenda->setBuddy(m_tNumCopias);
  m_chCabecera = new QCheckBox(this);
  m_chCabecera->setObjectName(QStringLiteral("ChCabecera"));
  // The text stands on the left of the box.
  m_chCabecera->setLayoutDirection(Qt::RightToLeft);

  m_bAceptar = new QPushButton(this);
  m_bAceptar->setObjectName(QStringLiteral("BAceptar"));
  m_bCancelar = new QPushButton(this);
  m_bCancelar->setObjectName(QStringLiteral("BCancelar"));
  m_bAceptar->setAutoDefault(true);
  m_bCancelar->setAutoDefault(true);

  auto* filaOpciones = new QHBoxLayout;
  filaOpciones->addWidget(m_nLeyenda);
  filaOpciones->addWidget(m_tNumCopias);
  filaOpciones->addStretch(1);
  filaOpciones->addWidget(m_chCabecera);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(m_bAceptar);
  botones->addWidget(m_bCancelar);
  botones->addStretch(1);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(frame1);
  capa->addWidget(linea());
  capa->addWidget(label2);
  capa->addWidget(linea());
  capa->addWidget(m_cImpresora);
  capa->addLayout(filaOpciones);
  capa->addSpacing(6);
  capa->addLayout(botones);

  CampoEntrada::Instalar(
      m_tNumCopias, 0, [this] { CopiasEnter(); }, [this] { CopiasSalir(); });
  // clicked fires for the user's clicks but not for setChecked(). Cargar can therefore untick a
  // hidden box without wiping the value in m_valorCheck.
  connect(m_chCabecera, &QCheckBox::clicked, this,
          [this](bool marcada) { m_valorCheck = marcada ? 1 : 0; });
  connect(m_bAceptar, &QPushButton::clicked, this, &DSelecImpres::Aceptar);
  connect(m_bCancelar, &QPushButton::clicked, this, &QDialog::reject);
  PonerContextoAyuda(this, AyudaSeleccionImpresora);
}

DSelecImpres::~DSelecImpres() = default;

QString DSelecImpres::TextoPdf() {
  return TextoIdioma(QStringLiteral("PDF (desar en un fitxer)"),
                     QStringLiteral("PDF (guardar en un fichero)"));
}

// With Habilitar false, ValorCheck is ignored and the earlier value stays, ready for a later
// dialog that offers the box again.
void DSelecImpres::EnabledCabecera(bool Habilitar, qint16 ValorCheck) {
  m_habilitar = Habilitar;
  if (Habilitar) m_valorCheck = ValorCheck ? 1 : 0;
  m_chCabecera->setVisible(Habilitar);
  m_chCabecera->setChecked(m_valorCheck != 0);
}

// Asks m_habilitar and not isVisible(): callers read this after the dialog has closed, when none
// of its widgets is visible any more.
bool DSelecImpres::GetCabecera() const { return m_habilitar && m_chCabecera->isChecked(); }

int DSelecImpres::exec() {
  Cargar();
  return QDialog::exec();
}

void DSelecImpres::Cargar() {
  Traduccion.CargarIniciales(3, this);
  setWindowTitle(TituloConAyuda(Traduccion.SustMen(3, 1)));
  // Set before anything is shown, so Cancel or the window's close button leaves it true; only
  // Aceptar can clear it.
  Cancelado = true;
  m_chCabecera->setVisible(m_habilitar);
  m_chCabecera->setChecked(m_habilitar && m_valorCheck != 0);

  // The system's printers in their order, then the PDF file, which is always there: a
  // computer without printers can still print.
  m_impresoras = ImpresorasSistema();
  const DestinoImpresion& actual = ImpresoraActual();
  m_cImpresora->clear();
  const QStringList textos = TextosImpresoras(m_impresoras, actual.Pdf ? QString() : actual.Nombre);
  for (const QString& t : textos) m_cImpresora->addItem(t);
  // The item data "pdf" is what Aceptar recognises the entry by, since its text changes with the
  // language and with the default mark.
  m_cImpresora->addItem(actual.Pdf ? TextoPdf() + MarcaPredeterminada : TextoPdf(),
                        QStringLiteral("pdf"));
  // PDF is the last row: with two printers the count is 3 and its index 2. For a printer, the
  // position in m_impresoras serves as the row, so list and texts must keep the same order. A
  // current printer that has since disappeared gives -1 and falls back to the first row.
  int elegida = actual.Pdf ? m_cImpresora->count() - 1 : int(m_impresoras.indexOf(actual.Nombre));
  m_cImpresora->setCurrentIndex(elegida < 0 ? 0 : elegida);

  const bool conCopias = NumCopias != -1;
  m_nLeyenda->setVisible(conCopias);
  m_tNumCopias->setVisible(conCopias);
  if (conCopias) m_tNumCopias->setText(QString::number(NumCopias));
  // Runs after the visibility was decided from -1. With the field hidden, the count handed on and
  // remembered is thus 1, never -1; a caller that reuses the object must set -1 again before the
  // next exec().
  if (NumCopias < 1) NumCopias = 1;

  adjustSize();
  // The size is fixed only now, because hidden fields take no room in the layout and the hint
  // depends on which ones are shown.
  setFixedSize(sizeHint());
  if (QScreen* pantalla = screen() ? screen() : QGuiApplication::primaryScreen()) {
    const QRect g = pantalla->geometry();
    // Adding g.left() and g.top() keeps the dialog on its own screen when there are several. On a
    // screen 1920 wide starting at 0, a dialog 400 wide goes to x = 760.
    move(g.left() + (g.width() - width()) / 2, g.top() + (g.height() - height()) / 2);
  }
  m_cImpresora->setFocus();
}

// Accepting, cancelling and closing the window all pass through here, so a click on the header box
// is remembered even after a cancel. A typed number of copies is remembered only once Aceptar has
// put it in NumCopias.
void DSelecImpres::done(int resultado) {
  Recuerdo& r = Recordado();
  r.NumCopias = NumCopias;
  r.Habilitar = m_habilitar;
  r.ValorCheck = m_valorCheck;
  QDialog::done(resultado);
}

bool DSelecImpres::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == m_cImpresora && evento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      if (m_tNumCopias->isVisible())
        m_tNumCopias->setFocus();
      else
        m_bAceptar->setFocus();
      // Stops the key here; passed on, it could reach the dialog and press its default button
      // before the copies were looked at.
      return true;
    }
  }
  return QDialog::eventFilter(objeto, evento);
}

// Accepts 0 to 32767, the upper limit of the qint16 count, and moves on to the accept button. A 0
// passes this check and is raised to 1 by CopiasSalir or Aceptar. A refused value is replaced by 1
// and the focus stays put.
void DSelecImpres::CopiasEnter() {
  const double valor = ValorNumero(m_tNumCopias->text());
  if (valor < 0 || valor > 32767) {
    Mensaje(Traduccion.SustMen(3, 10), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    m_tNumCopias->setText(QStringLiteral("1"));
    return;
  }
  m_bAceptar->setFocus();
}

void DSelecImpres::CopiasSalir() {
  if (ValorNumero(m_tNumCopias->text()) < 1) m_tNumCopias->setText(QStringLiteral("1"));
}

// Starts in the folder of the last PDF if it still exists, else in the documents folder, else in
// the home folder. An empty result means that no file was chosen.
QString DSelecImpres::PedirFicheroPdf() {
  Recuerdo& r = Recordado();
  QString carpeta = r.CarpetaPdf;
  if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir())
    carpeta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir()) carpeta = QDir::homePath();
  // The toolkit's own dialog on every system, as the other file choosers of the program.
  QFileDialog dialogo(this,
                      TextoIdioma(QStringLiteral("Desar el document en PDF"),
                                  QStringLiteral("Guardar el documento en PDF")),
                      carpeta, QStringLiteral("PDF (*.pdf)"));
  dialogo.setObjectName(QStringLiteral("DialogoPdf"));
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setAcceptMode(QFileDialog::AcceptSave);
  dialogo.setFileMode(QFileDialog::AnyFile);
  // A name typed without an extension gets one: "informe" becomes "informe.pdf".
  dialogo.setDefaultSuffix(QStringLiteral("pdf"));
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return {};
  const QString fichero = QDir::toNativeSeparators(dialogo.selectedFiles().first());
  r.CarpetaPdf = QFileInfo(fichero).absolutePath();
  return fichero;
}

// A refused number or a missing PDF file returns early and leaves the dialog open; once
// SelecImpresora has run, the dialog closes whatever the outcome.
void DSelecImpres::Aceptar() {
  if (m_tNumCopias->isVisible()) {
    const double valor = ValorNumero(m_tNumCopias->text());
    if (valor > 32767) {
      // More copies than the count holds: refused, the dialog stays for another number.
      Mensaje(Traduccion.SustMen(3, 10), QMessageBox::Critical, Traduccion.SustMen(0, 3));
      m_tNumCopias->setText(QStringLiteral("1"));
      m_tNumCopias->setFocus();
      return;
    }
    // Fractions are cut and anything below 1 counts as one copy: 2.7 gives 2, 0.5 gives 1. The
    // check above keeps the conversion to qint16 within range.
    NumCopias = valor < 1 ? qint16(1) : qint16(std::floor(valor));
  }
  const bool pdf = m_cImpresora->currentData().toString() == QLatin1String("pdf");
  QString ficheroPdf;
  if (pdf) {
    ficheroPdf = PedirFicheroPdf();
    if (ficheroPdf.isEmpty()) {
      // No file named: nothing to print into. Without printers of the system there is no
      // other place to print, as the user is told; either way the choice is open again.
      if (m_impresoras.isEmpty())
        Mensaje(Traduccion.SustMen(3, 9), QMessageBox::Critical, Traduccion.SustMen(0, 3));
      m_cImpresora->setFocus();
      return;
    }
  }
  // SelecImpresora returns true on failure, so its result is Cancelado as it stands.
  Cancelado = SelecImpresora(TipoPapel, m_cImpresora->currentText(), NumCopias, pdf, ficheroPdf);
  if (Cancelado)
    reject();
  else
    accept();
}

bool DSelecImpres::SelecImpresora(qint16 TPapel, const QString& Impres, qint16 Copias, bool pdf,
                                  const QString& ficheroPdf) {
  // Reports a failure and returns true, so a check can end with "return fallo(...)". The error is
  // cleared last, after MostrarErrores has had it to show.
  const auto fallo = [](int numero, const QString& texto) {
    ErrorImpresora(numero, texto);
    Mensaje(Traduccion.SustMen(3, 12), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    MostrarErrores();
    LimpiarErrorEjecucion();
    return true;
  };

  DestinoImpresion destino;
  if (pdf) {
    // The file is written as a whole at the end of the print; a place where that cannot be
    // done is refused now, before anything is drawn.
    QSaveFile prueba(ficheroPdf);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so this trial
    // leaves an existing PDF untouched.
    if (!prueba.open(QIODevice::WriteOnly))
      return fallo(ErrorAccesoFichero, TextoFicheroNoEscribible(ficheroPdf));
    prueba.cancelWriting();
    destino.Pdf = true;
    destino.FicheroPdf = ficheroPdf;
  } else {
    const int i = ElegirImpresora(m_impresoras, Impres);
    // The printer is looked up again in the system, as it may have gone since Cargar read the
    // list.
    if (i < 0 || QPrinterInfo::printerInfo(m_impresoras.at(i)).isNull())
      return fallo(ErrorArgumentoInvalido,
                   TextoIdioma(QStringLiteral("La impressora «%1» no existeix"),
                               QStringLiteral("La impresora «%1» no existe"))
                       .arg(Impres));
    destino.Nombre = m_impresoras.at(i);
  }
  // Reached only after the checks above, so a destination that fails them leaves the previous
  // current printer in place.
  PonerImpresoraActual(destino);

  IndiceLetra = BuscarLetra(NombreLetraImpresion(), QString());
  NumCopias = Copias;
  bool resultado = false;
  if (IndiceLetra == -1) {
    Mensaje(Traduccion.SustMen(3, 11), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    // A missing font makes the call fail, yet the paper is still set and the chosen destination
    // stays current.
    resultado = true;
  }
  SelecPapel(TPapel, destino);
  // Handed over a second time because SelecPapel has meanwhile set PapelA4 in destino.
  PonerImpresoraActual(destino);
  return resultado;
}

// Leaves its result in destino.PapelA4 alone. A refusal is shown to the user but does not make
// SelecImpresora fail, so the dialog can still be accepted with the printer's own paper.
void DSelecImpres::SelecPapel(qint16 NumPapel, DestinoImpresion& destino) {
  destino.PapelA4 = false;
  // The table supplies only the valid range, here just 0. The size set below is fixed at A4, so a
  // further entry needs its own size there too.
  if (NumPapel < 0 || NumPapel >= qint16(std::size(TiposPapel))) {
    ErrorImpresora(ErrorArgumentoInvalido, TextoIdioma(QStringLiteral("No hi ha el paper %1"),
                                                       QStringLiteral("No existe el papel %1"))
                                               .arg(NumPapel));
    MostrarErrores();
    LimpiarErrorEjecucion();
    return;
  }
  // A PDF page is whatever size it is told.
  if (destino.Pdf) {
    destino.PapelA4 = true;
    return;
  }
  // A temporary printer object, used only to learn whether the size is accepted; its page setting
  // goes away with it.
  QPrinter prueba(QPrinterInfo::printerInfo(destino.Nombre), QPrinter::HighResolution);
  for (int intento = 0; intento < IntentosPapel && !destino.PapelA4; ++intento)
    destino.PapelA4 = prueba.setPageSize(QPageSize(QPageSize::A4));
  if (!destino.PapelA4) {
    ErrorImpresora(ErrorArgumentoInvalido,
                   TextoIdioma(QStringLiteral("La impressora %1 no accepta el paper A4"),
                               QStringLiteral("La impresora %1 no acepta el papel A4"))
                       .arg(destino.Nombre));
    MostrarErrores();
    LimpiarErrorEjecucion();
  }
}
