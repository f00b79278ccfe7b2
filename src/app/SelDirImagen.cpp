/*
 * Lets the user type or browse for a folder and stores it under the setting that belongs to the
 * dialog's mode. TipoMensaje comes first, since it picks the texts; the first show after it fills
 * the widgets through Cargar, and Aceptar writes the setting. Callers learn the outcome from
 * Cancelar and read the folder back from the settings, because a typed path may be replaced before
 * it is stored.
 */
#include "app/SelDirImagen.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/Ayuda.h"
#include "base/Carpetas.h"
#include "ui/Mensajes.h"
#include "app/ModuloMain.h"
#include "ui/RutinasCampos.h"
#include "base/Registro.h"
#include "platform/Unidades.h"
#include "ui/DialogosCarpeta.h"

// Builds the widgets and connections only. The explanation, the label and the starting folder
// depend on the mode, so they wait for Cargar.
SelDirImagen::SelDirImagen(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SelDirImagen"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  auto* frame1 = new QGroupBox(this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  m_nFrame = new QLabel(frame1);
  m_nFrame->setObjectName(QStringLiteral("NFrame"));
  m_nFrame->setAlignment(Qt::AlignCenter);
  m_nFrame->setWordWrap(true);
  QFont f = m_nFrame->font();
  f.setPointSizeF(9.75);
  m_nFrame->setFont(f);
  auto* capaFrame = new QVBoxLayout(frame1);
  capaFrame->addWidget(m_nFrame);

  m_nTextBox = new QLabel(this);
  m_nTextBox->setObjectName(QStringLiteral("NTextBox"));
  m_nTextBox->setAlignment(Qt::AlignCenter);
  m_nTextBox->setFont(f);
  m_tDirImagen = new QLineEdit(this);
  m_tDirImagen->setObjectName(QStringLiteral("TDirImagen"));
  m_nTextBox->setBuddy(m_tDirImagen);
  m_bEscoger = new QPushButton(this);
  m_bEscoger->setObjectName(QStringLiteral("BEscoger"));
  m_bEscoger->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  // Enter on a focused button presses it, as everywhere in the program.
  m_bEscoger->setAutoDefault(true);

  m_bAceptar = new QPushButton(QStringLiteral("Acceptar"), this);
  m_bAceptar->setObjectName(QStringLiteral("BAceptar"));
  m_bCancelar = new QPushButton(QStringLiteral("Cancel.lar"), this);
  m_bCancelar->setObjectName(QStringLiteral("BCancelar"));
  m_bAceptar->setAutoDefault(true);
  m_bCancelar->setAutoDefault(true);

  auto* filaCarpeta = new QHBoxLayout;
  filaCarpeta->addWidget(m_tDirImagen, 1);
  filaCarpeta->addWidget(m_bEscoger);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(m_bAceptar);
  botones->addWidget(m_bCancelar);
  botones->addStretch(1);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(frame1);
  capa->addWidget(m_nTextBox);
  capa->addLayout(filaCarpeta);
  capa->addLayout(botones);
  setMinimumWidth(406);  // 6090 twips

  // The dialog's one field: Enter accepts it, as the button does.
  CampoEntrada::Instalar(m_tDirImagen, 7, [this] {
    m_bAceptar->setFocus();
    m_bAceptar->click();
  });
  connect(m_bEscoger, &QPushButton::clicked, this, &SelDirImagen::Escoger);
  connect(m_bAceptar, &QPushButton::clicked, this, &SelDirImagen::Aceptar);
  connect(m_bCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void SelDirImagen::TipoMensaje(qint16 TipoMen) {
  m_tipoMen = TipoMen;
  m_titulo.clear();
  m_explicacion.clear();
  m_etiqueta.clear();
  if (TipoMen == 0 || TipoMen == 1) {
    // Three consecutive messages of group 6 serve each mode: 12, 13 and 14 for the main database,
    // 15, 16 and 17 for the images, as title, explanation and label. Another mode leaves all three
    // empty.
    const int base = TipoMen == 0 ? 12 : 15;
    m_titulo = Traduccion.SustMen(6, base);
    m_explicacion = Traduccion.SustMen(6, base + 1);
    m_etiqueta = Traduccion.SustMen(6, base + 2);
  }
  // Makes the next show run Cargar again, so one dialog can be reused in another mode.
  m_cargado = false;
}

QString SelDirImagen::Carpeta() const { return m_tDirImagen->text(); }
void SelDirImagen::PonerCarpeta(const QString& carpeta) { m_tDirImagen->setText(carpeta); }

void SelDirImagen::showEvent(QShowEvent* e) {
  // Loads once per TipoMensaje: hiding and showing the dialog again keeps what the user typed.
  if (!m_cargado) Cargar();
  QDialog::showEvent(e);
}

void SelDirImagen::Cargar() {
  m_cargado = true;
  Traduccion.CargarIniciales(6, this);
  setWindowTitle(TituloConAyuda(m_titulo));
  if (m_tipoMen == 0) {
    m_tDirImagen->setText(PonerBarra(CarpetaDatos()));
    PonerContextoAyuda(this, AyudaCarpetaPrincipal);
  } else {
    // The folder the image routines would use, without creating it: a cancelled chooser
    // leaves nothing behind.
    QString imagenes = LeerClaveReg(QStringLiteral("DirImagen"));
    if (imagenes == QLatin1String("-1") || imagenes.isEmpty()) imagenes = PonerBarra(CarpetaDatos());
    m_tDirImagen->setText(imagenes);
    PonerContextoAyuda(this, AyudaCarpetaImagenes);
  }
  m_nFrame->setText(m_explicacion);
  m_nTextBox->setText(m_etiqueta);
  // A reused dialog may still hold false from an earlier acceptance; closing it now must count as
  // cancelled.
  m_cancelar = true;
  adjustSize();
  // The size is fixed only once the texts are in, since the wrapped explanation decides the
  // height.
  setFixedSize(size());
  // Centres the dialog on its parent's window: with that window at left 100 and 800 wide, a dialog
  // 406 wide goes to 100 + 400 - 203 = 297. Without a parent no position is set here.
  if (QWidget* principal = parentWidget() ? parentWidget()->window() : nullptr) {
    const QRect g = principal->geometry();
    move(g.left() + g.width() / 2 - width() / 2, g.top() + g.height() / 2 - height() / 2);
  }
  m_tDirImagen->setFocus();
}

void SelDirImagen::Escoger() {
  const QString elegida = ElegirCarpeta(this, Traduccion.SustMen(6, 7));
  // An empty answer keeps the folder already in the field.
  if (!elegida.isEmpty()) m_tDirImagen->setText(elegida);
}

namespace {

// The folder in capitals where the file system takes it for the same folder; as typed where
// letter case names another folder.
QString EnMayusculasSiEsLaMisma(const QString& carpeta) {
  const QString mayusculas = carpeta.toUpper();
  if (mayusculas == carpeta) return carpeta;
  const QFileInfo original(carpeta), enMayusculas(mayusculas);
  // The existence test has to come first: canonicalFilePath is empty for a path that does not
  // exist, so two missing folders would compare as equal. Where case matters, "/srv/Fotos" stays
  // as typed unless "/SRV/FOTOS" exists and resolves to the same folder.
  if (enMayusculas.exists() && enMayusculas.canonicalFilePath() == original.canonicalFilePath())
    return mayusculas;
  return carpeta;
}

}  // namespace

// Stores the folder and closes the dialog, or keeps it open when the setting cannot be written.
void SelDirImagen::Aceptar() {
  const QString escrita = m_tDirImagen->text();
  bool grabado = true;
  if (m_tipoMen == 0) {
    // Text that names no existing folder gives way to the default data folder. That one may not
    // exist yet either; LocalizarBDD creates it afterwards.
    const QString carpeta = ExisteCarpeta(escrita) ? escrita : CarpetaDatos();
    grabado = GrabarClaveReg(QStringLiteral("DirBDD"), PonerBarra(carpeta));
  } else if (m_tipoMen == 1) {
    const QString carpeta = ExisteCarpeta(escrita) ? escrita : CarpetaDatos();
    grabado = GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(EnMayusculasSiEsLaMisma(carpeta)));
  }
  if (!grabado) {
    // The folder could not be kept (a path longer than the settings hold): say so and let the
    // user choose another.
    MostrarErrores();
    return;
  }
  // Cleared only after the setting is stored, so a false from Cancelar tells the caller that it
  // can read the new value.
  m_cancelar = false;
  accept();
}
