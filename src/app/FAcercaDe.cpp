/*
 * Builds a fixed-size box of labels with one button, then fits and centres it in the MDI area the
 * first time it is shown. The catalogue's texts are loaded at the end of the constructor, once the
 * widgets exist and have their object names. The button, Escape and Enter all lead to Cerrar,
 * which closes the surrounding subwindow when there is one.
 */
#include "app/FAcercaDe.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Ayuda.h"
#include "ui/Mensajes.h"
#include "app/ModuloMain.h"

namespace {

// At 15 twips to the pixel (96 dpi), 5415 / 15 = 361 and 4080 / 15 = 272.
constexpr int kAncho = 361;  // 5415 twips
constexpr int kAlto = 272;   // 4080 twips

QFont Arial(qreal puntos, bool negrita = false) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(puntos);
  f.setBold(negrita);
  return f;
}

}  // namespace

// IniciarRecursos comes first because both pictures are read from the resources. The SVG is
// rendered for the side asked for; the PNG is scaled to fit a square of that side with its
// proportions kept.
QPixmap FAcercaDe::ImagenPrograma(int lado) {
  IniciarRecursos();
  QPixmap imagen = QIcon(QStringLiteral(":/icons/karvolenta.svg")).pixmap(lado, lado);
  if (imagen.isNull()) {
    // Without the SVG image plug-in the drawn copy of the same picture stands in.
    imagen = QPixmap(QStringLiteral(":/icons/karvolenta.png"))
                 .scaled(lado, lado, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return imagen;
}

FAcercaDe::FAcercaDe(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FAcercaDe"));
  setWindowTitle(QStringLiteral("Sobre KARVOLENTA"));

  auto* label1 = new QLabel(QStringLiteral("KARVOLENTA"), this);
  label1->setObjectName(QStringLiteral("Label1"));
  label1->setFont(Arial(12, true));
  label1->setAlignment(Qt::AlignCenter);

  auto* image1 = new QLabel(this);
  image1->setObjectName(QStringLiteral("Image1"));
  image1->setPixmap(ImagenPrograma(72));
  image1->setAlignment(Qt::AlignCenter);
  // Leaves 6 pixels around the 72-pixel picture: (84 - 72) / 2.
  image1->setFixedSize(84, 84);

  auto* frame1 = new QGroupBox(QStringLiteral("Versió"), this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  m_nVersion = new QLabel(Version(), frame1);
  m_nVersion->setObjectName(QStringLiteral("NVersion"));
  m_nVersion->setFont(Arial(9.75));
  m_nVersion->setAlignment(Qt::AlignCenter);
  auto* capaFrame = new QVBoxLayout(frame1);
  capaFrame->addWidget(m_nVersion);

  auto* label3 = new QLabel(this);
  label3->setObjectName(QStringLiteral("Label3"));
  label3->setFont(Arial(9));
  label3->setAlignment(Qt::AlignCenter);
  label3->setWordWrap(true);
  label3->setText(TextoIdioma(
      QStringLiteral("Arxiu de documents i imatges. Aquest programa està protegit per les lleis "
                     "de propietat intel·lectual: no se'n permet la còpia ni la distribució "
                     "sense l'autorització de l'autor."),
      QStringLiteral("Archivo de documentos e imágenes. Este programa está protegido por las "
                     "leyes de propiedad intelectual: no se permite su copia ni su distribución "
                     "sin la autorización del autor.")));

  m_bAceptar = new QPushButton(QStringLiteral("Acceptar"), this);
  m_bAceptar->setObjectName(QStringLiteral("BAceptar"));
  m_bAceptar->setMinimumWidth(100);

  auto* fila = new QHBoxLayout;
  fila->setSpacing(14);
  fila->addWidget(image1);
  fila->addWidget(frame1, 1, Qt::AlignVCenter);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(m_bAceptar);
  botones->addStretch(1);
  auto* capa = new QVBoxLayout(this);
  capa->setContentsMargins(16, 10, 16, 12);
  capa->addWidget(label1);
  capa->addSpacing(4);
  capa->addLayout(fila);
  capa->addStretch(1);
  capa->addWidget(label3);
  capa->addStretch(1);
  capa->addLayout(botones);
  setFixedSize(kAncho, kAlto);
  setWindowIcon(ImagenPrograma(32));

  Traduccion.CargarIniciales(406, this);
  connect(m_bAceptar, &QPushButton::clicked, this, &FAcercaDe::Cerrar);
}

// Inside the MDI area the parent is the subwindow, so frame and contents close together. With
// another parent, or none, the box closes itself.
void FAcercaDe::Cerrar() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}

void FAcercaDe::Centrar() {
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  // Outside an MDI area there is nothing to centre in, and the box stays where it was put.
  if (!sub || !sub->mdiArea()) return;
  // A fixed single border: the box keeps its size and offers neither minimise nor maximise.
  sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The size is taken after the flags, since they change the frame, and is then frozen.
  sub->adjustSize();
  sub->setFixedSize(sub->size());
  const QSize area = sub->mdiArea()->viewport()->size();
  // Half the area less half the box: an area 1000 wide and a box 370 wide give 500 - 185 = 315.
  // The show() that follows is needed because changing window flags hides a widget.
  sub->move(area.width() / 2 - sub->width() / 2, area.height() / 2 - sub->height() / 2);
  sub->show();
}

void FAcercaDe::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The flag is set before Centrar, whose show() could bring control back here. Later shows keep
  // the place the user moved the box to.
  if (!m_centrado) {
    m_centrado = true;
    Centrar();
    m_bAceptar->setFocus();
  }
}

void FAcercaDe::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    Cerrar();
    return;
  }
  // Outside a QDialog a focused push button does not act on Enter, so the key arrives here and is
  // handled by hand.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_bAceptar->hasFocus()) {
    Cerrar();
    return;
  }
  QWidget::keyPressEvent(e);
}
