/*
 * Keeps a modal window up around work on another thread, with two flags that decide what closing
 * it means. A stop asked by the button, Escape or the frame ends in reject, which sets m_parado
 * once and emits Parar but leaves the window open. Terminar sets m_terminado and lets it close.
 * Ejecutar ties these together: it starts the thread, waits in exec and has the thread's end call
 * Terminar.
 */
#include "documents/DialogoTrabajo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

DialogoTrabajo::DialogoTrabajo(const Forma& forma, QWidget* parent)
    : QDialog(parent), m_parando(forma.Parando) {
  setObjectName(QLatin1String(forma.Nombre));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  setWindowTitle(forma.Titulo);
  m_nTexto = new QLabel(forma.Trabajando, this);
  m_nTexto->setObjectName(QStringLiteral("NTexto"));
  m_nTexto->setWordWrap(true);
  m_barra = new QProgressBar(this);
  m_barra->setObjectName(QLatin1String(forma.NombreBarra));
  m_barra->setRange(0, 0);
  m_bParar = new QPushButton(forma.Boton, this);
  m_bParar->setObjectName(QLatin1String(forma.NombreBoton));
  m_bParar->setAutoDefault(false);
  m_bParar->setMinimumWidth(90);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(m_bParar);
  botones->addStretch(1);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(m_nTexto);
  capa->addWidget(m_barra);
  capa->addLayout(botones);
  setMinimumWidth(380);
  connect(m_bParar, &QPushButton::clicked, this, &DialogoTrabajo::reject);
}

void DialogoTrabajo::PonerProgreso(int porcentaje) {
  if (m_parado) return;
  if (porcentaje < 0) {
    m_barra->setRange(0, 0);
    return;
  }
  m_barra->setRange(0, 100);
  m_barra->setValue(qMin(porcentaje, 100));
}

void DialogoTrabajo::PonerTexto(const QString& texto) {
  if (!m_parado) m_nTexto->setText(texto);
}

void DialogoTrabajo::Terminar() {
  m_terminado = true;
  accept();
}

void DialogoTrabajo::reject() {
  if (m_terminado) {
    QDialog::reject();
    return;
  }
  // Parar goes out once: a second click or Escape finds m_parado set and does nothing.
  if (m_parado) return;
  m_parado = true;
  m_bParar->setEnabled(false);
  m_nTexto->setText(m_parando);
  m_barra->setRange(0, 0);
  emit Parar();
}

void DialogoTrabajo::closeEvent(QCloseEvent* e) {
  if (m_terminado) {
    QDialog::closeEvent(e);
    return;
  }
  // An accepted close event would hide the window while the work still runs.
  e->ignore();
  reject();
}

void DialogoTrabajo::Ejecutar(const std::function<void()>& trabajo) {
  std::unique_ptr<QThread> hilo(QThread::create(trabajo));
  // Queued, so that Terminar runs from exec's event loop in this thread, even when the work ends
  // before exec starts.
  connect(hilo.get(), &QThread::finished, this, &DialogoTrabajo::Terminar, Qt::QueuedConnection);
  // The compaction's busy cursor while the work runs; the box that tells its end comes without.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  hilo->start();
  exec();
  // The finished signal comes just before the thread is really gone, and a QThread must not be
  // destroyed while it runs.
  hilo->wait();
  QApplication::restoreOverrideCursor();
}
