/*
 * Queues the archive's documents that lack text and follows the queue until it is empty or the
 * user stops. Progress is not reported by the worker: a timer calls Actualizar, which counts the
 * queue again and derives the bar, the texts and the time left from three numbers, the total, the
 * pending and the pending when the clock started. PonerTrabajando switches between following and
 * rest, and starts or stops that timer. Every count goes through the shared connection, whose
 * errors are cleared afterwards.
 */
#include "app/MReconocer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Estado.h"
#include "data/Contadores.h"
#include "data/TextosDocumentos.h"
#include "recognition/TrabajoReconocimiento.h"
#include "ui/ContextoAyuda.h"
#include "ui/MarcoPrincipal.h"
#include "ui/Mensajes.h"

namespace {

QString M(int n) { return Traduccion.SustMen(307, qint16(n)); }

// The queue is counted this often while the work runs: a cheap count of a small table.
constexpr int IntervaloMs = 1000;

}  // namespace

// Negative times count as 0. 3900 gives 1 hour and 300 / 60 = 5 minutes, the seconds being
// dropped; 200 gives 3 minutes and 20 seconds.
QString TextoDuracion(qint64 segundos) {
  segundos = qMax<qint64>(0, segundos);
  if (segundos >= 3600)
    return M(13).arg(segundos / 3600).arg((segundos % 3600) / 60);
  if (segundos >= 60) return M(14).arg(segundos / 60).arg(segundos % 60);
  return M(15).arg(segundos);
}

MReconocer::MReconocer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MReconocer"));
  setAttribute(Qt::WA_DeleteOnClose);
  m_lExplicacion = new QLabel(this);
  m_lExplicacion->setObjectName(QStringLiteral("LExplicacion"));
  m_lExplicacion->setWordWrap(true);
  m_nProgreso = new QLabel(this);
  m_nProgreso->setObjectName(QStringLiteral("NProgreso"));
  m_nTiempo = new QLabel(this);
  m_nTiempo->setObjectName(QStringLiteral("NTiempo"));
  m_barra = new QProgressBar(this);
  m_barra->setObjectName(QStringLiteral("BarraProgreso"));
  m_barra->setRange(0, 100);
  m_barra->setValue(0);
  m_bIniciar = new QPushButton(this);
  m_bIniciar->setObjectName(QStringLiteral("BIniciar"));
  m_bParar = new QPushButton(this);
  m_bParar->setObjectName(QStringLiteral("BParar"));
  m_bSalir = new QPushButton(this);
  m_bSalir->setObjectName(QStringLiteral("BSalir"));
  for (QPushButton* b : {m_bIniciar, m_bParar, m_bSalir}) {
    b->setAutoDefault(true);
    b->setMinimumWidth(110);
  }
  m_reloj = new QTimer(this);
  m_reloj->setInterval(IntervaloMs);

  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(m_bIniciar);
  botones->addWidget(m_bParar);
  botones->addWidget(m_bSalir);
  botones->addStretch(1);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(m_lExplicacion);
  capa->addSpacing(8);
  capa->addWidget(m_barra);
  capa->addWidget(m_nProgreso);
  capa->addWidget(m_nTiempo);
  capa->addSpacing(8);
  capa->addLayout(botones);

  Traduccion.CargarIniciales(307, this);
  setWindowTitle(TituloConAyuda(M(1)));
  PonerContextoAyuda(this, AyudaReconocer);

  connect(m_bIniciar, &QPushButton::clicked, this, &MReconocer::Iniciar);
  connect(m_bParar, &QPushButton::clicked, this, &MReconocer::Parar);
  connect(m_bSalir, &QPushButton::clicked, this, &MReconocer::Cerrar);
  connect(m_reloj, &QTimer::timeout, this, &MReconocer::Actualizar);
  // The context limits Escape to when the focus is in this screen, so that it does not close it
  // from another window.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &MReconocer::Cerrar);

  // A backlog queued before (by another start, or another workstation) is followed at once.
  m_pendientes = DocumentosEnCola(Conexion, true);
  // A failed count is negative. It is treated as nothing to follow, and its error is not kept for
  // a later message.
  Conexion.LimpiarErrores();
  m_total = qMax<qint64>(0, m_pendientes);
  PonerTrabajando(m_pendientes > 0);
  Actualizar();
}

void MReconocer::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (m_colocado) return;
  m_colocado = true;
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (sub) {
    sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  }
  QWidget* marco = sub ? static_cast<QWidget*>(sub) : this;
  m_lExplicacion->setMinimumWidth(fontMetrics().averageCharWidth() * 70);
  marco->adjustSize();
  marco->setFixedSize(marco->size());
  CentrarEnArea(sub);
  (m_trabajando ? m_bParar : m_bIniciar)->setFocus();
}

bool MReconocer::Iniciar() {
  const qint64 nuevos = EncolarArchivo(Conexion);
  if (nuevos < 0) {
    if (HayBloqueo(Conexion)) {
      Mensaje(M(17), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    } else {
      MostrarErrores();
      Conexion.LimpiarErrores();
    }
    return false;
  }
  m_pendientes = DocumentosEnCola(Conexion, true);
  Conexion.LimpiarErrores();
  if (m_pendientes <= 0) {
    PonerTrabajando(false);
    Actualizar();
    Mensaje(M(9), QMessageBox::Information, M(1));
    return true;
  }
  m_total = m_pendientes;
  m_inicio = -1;
  PonerTrabajando(true);
  AvisarEncargos();
  Actualizar();
  return true;
}

void MReconocer::Parar() {
  // If the queue cannot be emptied the screen goes on following it, with the timer running and
  // stop still enabled.
  if (!RetirarArchivo(Conexion)) {
    MostrarErrores();
    Conexion.LimpiarErrores();
    return;
  }
  PonerTrabajando(false);
  Actualizar();
  Mensaje(M(10), QMessageBox::Information, M(1));
}

void MReconocer::Actualizar() {
  if (m_trabajando) {
    const qint64 n = DocumentosEnCola(Conexion, true);
    Conexion.LimpiarErrores();
    // A failed count keeps the last good number, so one bad reading neither moves the bar nor
    // looks like the end.
    if (n >= 0) m_pendientes = n;
    // More queued meanwhile (another workstation started it too): the total grows with it.
    if (m_pendientes > m_total) m_total = m_pendientes;
    // The clock starts at the first count, and again whenever the queue grows past that mark:
    // started at 40 and now at 55, the documents done since would be -15 and no rate could be
    // drawn from them.
    if (m_inicio < 0 || m_pendientes > m_inicio) {
      m_inicio = m_pendientes;
      m_tiempo.start();
    }
  }
  const qint64 hechos = m_total - m_pendientes;
  // With 40 in total and 30 pending, 10 are done and the bar shows 25. A total of 0 must not reach
  // the division.
  m_barra->setValue(m_total > 0 ? int(100 * hechos / m_total) : 0);
  m_nTiempo->setText(m_trabajando ? TextoTiempo() : QString());
  if (!m_trabajando) {
    // At rest: what a start would do.
    const qint64 sin = DocumentosSinTexto(Conexion);
    Conexion.LimpiarErrores();
    m_nProgreso->setText(sin >= 0 ? M(18).arg(sin) : QString());
    return;
  }
  m_nProgreso->setText(TextoProgreso());
  // Without its language data the estimate would mislead, so this notice replaces the time written
  // just above.
  if (TrabajoReconocimiento* t = TrabajoReconocimiento::Actual(); t && t->FaltanDatosIdioma()) {
    m_nTiempo->setText(M(11));
    m_nTiempo->setWordWrap(true);
  }
  // The timer is stopped before the message box, whose event loop would otherwise let it call this
  // method again. The total is used in the message, then zeroed, and the second call takes the
  // branch for rest, so it goes no deeper.
  if (m_pendientes == 0) {
    PonerTrabajando(false);
    m_barra->setValue(100);
    Mensaje(M(12).arg(m_total), QMessageBox::Information, M(1));
    m_total = 0;
    Actualizar();
  }
}

QString MReconocer::TextoProgreso() const {
  return M(6).arg(m_total - m_pendientes).arg(m_total);
}

QString MReconocer::TextoTiempo() const {
  const qint64 hechos = m_inicio - m_pendientes;
  const qint64 ms = m_tiempo.isValid() ? m_tiempo.elapsed() : 0;
  // Two documents and a few seconds at least: the first pages say little of the rate.
  if (hechos < 2 || ms < 5000) return M(8);
  // Time per document so far, applied to those left: 100 at the start, 90 pending and 20000 ms
  // elapsed give 90 * 20000 / 10 / 1000 = 180 s. Multiplying first keeps the precision of the
  // whole-number division.
  return M(7).arg(TextoDuracion(m_pendientes * ms / hechos / 1000));
}

// Leaving the work forgets the clock's mark, so the next run measures its own rate.
void MReconocer::PonerTrabajando(bool trabajando) {
  m_trabajando = trabajando;
  m_bIniciar->setEnabled(!trabajando);
  m_bParar->setEnabled(trabajando);
  if (trabajando) {
    m_reloj->start();
  } else {
    m_reloj->stop();
    m_inicio = -1;
  }
}

void MReconocer::Cerrar() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}
