/*
 * Assembles a utility screen's common controls and switches them between work and rest.
 * ConstruirMarco stores the form and makes the column first, since the later steps read
 * m_forma.Parar to choose which controls exist and where they go. PonerProgreso or PonerBotones
 * creates the bar through CrearProgreso, and PonerEstadoMarco then changes those same controls
 * through the member pointers. The first show event sizes and places the result. Widgets are owned
 * by their Qt parents, so the pointers are never deleted here.
 */
#include "ui/MarcoUtilidad.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "base/Estado.h"
#include "ui/ContextoAyuda.h"
#include "ui/MarcoPrincipal.h"

namespace {

QString Texto(const MarcoUtilidad::TextoCatalogo& t) {
  return Traduccion.SustMen(t.Pantalla, qint16(t.Numero));
}

}  // namespace

MarcoUtilidad::MarcoUtilidad(QWidget* parent) : QWidget(parent) {}

void MarcoUtilidad::ConstruirMarco(const Forma& forma) {
  m_forma = forma;
  m_columna = new QVBoxLayout(this);
  if (forma.Parar == Parada::Fondo) {
    // The work does not run inside the screen's call: Esc closes the screen whatever it is
    // doing, from any of its controls.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &MarcoUtilidad::Cerrar);
  }
}

// The width comes from m_forma: a button made before ConstruirMarco gets the default minimum of
// 100, not the screen's own.
QPushButton* MarcoUtilidad::NuevoBoton(const char* nombre, QWidget* padre) {
  auto* b = new QPushButton(padre ? padre : this);
  b->setObjectName(QLatin1String(nombre));
  b->setAutoDefault(true);
  b->setMinimumWidth(m_forma.AnchoBotones);
  return b;
}

void MarcoUtilidad::CrearProgreso(bool linea) {
  m_barra = new QProgressBar(this);
  m_barra->setObjectName(QStringLiteral("BarraProgreso"));
  m_barra->setRange(0, 100);
  if (linea) {
    m_nFase = new QLabel(this);
    m_nFase->setObjectName(QStringLiteral("NFase"));
  }
  // The loop below uses both pointers unchecked, so this mode needs `linea` true, as PonerBotones
  // passes it.
  if (m_forma.Parar == Parada::SalirPara) {
    // The progress takes its place only while the work runs; the screen keeps its size.
    for (QWidget* w : std::initializer_list<QWidget*>{m_nFase, m_barra}) {
      QSizePolicy p = w->sizePolicy();
      p.setRetainSizeWhenHidden(true);
      w->setSizePolicy(p);
      w->hide();
    }
  } else {
    m_barra->setValue(0);
  }
}

void MarcoUtilidad::PonerProgreso(bool linea) {
  CrearProgreso(linea);
  m_columna->addWidget(m_barra);
  if (m_nFase) m_columna->addWidget(m_nFase);
}

void MarcoUtilidad::PonerBotones(Fila fila, const QList<QPushButton*>& antes,
                                 const QList<QPushButton*>& despues) {
  const bool conParar = m_forma.Parar != Parada::SalirPara;
  if (conParar) m_bParar = NuevoBoton("BParar");
  m_bSalir = NuevoBoton(m_forma.NombreSalir);
  auto* botones = new QHBoxLayout;
  if (!conParar) {
    CrearProgreso(true);
    botones->addWidget(m_nFase);
    botones->addWidget(m_barra, 1);
    botones->addSpacing(12);
  } else if (fila != Fila::Separada) {
    botones->addStretch(1);
  }
  for (QPushButton* b : antes) botones->addWidget(b);
  if (m_bParar) botones->addWidget(m_bParar);
  // The stretches decide the layout: Separada has only this one, after Stop; Derecha only the
  // leading one; Centrada one at each end, which share the spare room equally.
  if (conParar && fila == Fila::Separada) botones->addStretch(1);
  for (QPushButton* b : despues) botones->addWidget(b);
  botones->addWidget(m_bSalir);
  if (conParar && fila == Fila::Centrada) botones->addStretch(1);
  m_columna->addLayout(botones);

  if (m_bParar) connect(m_bParar, &QPushButton::clicked, this, &MarcoUtilidad::Parar);
  connect(m_bSalir, &QPushButton::clicked, this, &MarcoUtilidad::Cerrar);
}

void MarcoUtilidad::Rotular(int pantalla, const QString& titulo, int ayuda) {
  Traduccion.CargarIniciales(pantalla, this);
  // Read after CargarIniciales, so a null title picks up whatever window title the catalogue set;
  // an empty but non-null title is used as it is.
  setWindowTitle(TituloConAyuda(titulo.isNull() ? windowTitle() : titulo));
  PonerContextoAyuda(this, ayuda);
}

void MarcoUtilidad::PonerEstadoMarco(bool trabajando) {
  // PonerBotones makes Close last, so once it exists the controls used by each case below exist
  // too.
  if (!m_bSalir) return;
  switch (m_forma.Parar) {
    case Parada::BotonPropio:
      m_bParar->setEnabled(trabajando);
      m_bSalir->setEnabled(!trabajando);
      // Stop must already be enabled, because a disabled widget cannot take the focus.
      if (trabajando) m_bParar->setFocus();
      break;
    case Parada::SalirPara:
      // Only the text changes: a click still calls the virtual Cerrar in both states.
      m_bSalir->setText(Texto(trabajando ? m_forma.Detener : m_forma.Salir));
      m_nFase->setVisible(trabajando);
      m_barra->setVisible(trabajando);
      m_nFase->clear();
      m_barra->setValue(0);
      if (trabajando) m_bSalir->setFocus();
      break;
    case Parada::Fondo:
      m_bParar->setEnabled(trabajando);
      break;
  }
}

void MarcoUtilidad::Cerrar() {
  // Closing the subwindow also asks the screen inside it to close, so the screen can still refuse.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}

void MarcoUtilidad::Medir(QWidget* marco) { marco->adjustSize(); }

void MarcoUtilidad::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!m_columna || m_colocado) return;
  // Set before the steps below, so that a show event arising from them returns at once.
  m_colocado = true;
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (sub && m_forma.Fija) {
    sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  }
  QWidget* marco = sub ? static_cast<QWidget*>(sub) : this;
  Medir(marco);
  // Fixed only after Medir, which could not resize a frame already fixed, and before centring,
  // which needs the final size.
  if (m_forma.Fija) marco->setFixedSize(marco->size());
  CentrarEnArea(sub);
  if (QWidget* foco = FocoInicial()) foco->setFocus();
}
