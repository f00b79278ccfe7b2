/*
 * Queues the archive's documents without text and shows how far the queue has drained; the
 * recognising itself is done elsewhere. The screen is either at rest or working, and
 * PonerTrabajando switches the flag, the start button, the frame and the timer together. While it
 * works, each tick runs Actualizar, which counts the queue again, redraws the bar and labels, and
 * ends the run when the count reaches zero. The total and the pending count must be set before
 * Actualizar is called, since the bar and the texts are worked out from them.
 */
#include "app/MReconocer.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Estado.h"
#include "data/Contadores.h"
#include "data/TextosDocumentos.h"
#include "recognition/TrabajoReconocimiento.h"
#include "ui/ContextoAyuda.h"
#include "ui/Mensajes.h"

namespace {

QString M(int n) { return Traduccion.SustMen(307, qint16(n)); }

// The queue is counted this often while the work runs: a cheap count of a small table.
constexpr int IntervaloMs = 1000;

}  // namespace

// Whole units only, the rest cut off: 7325 s gives 2 h 2 min and drops the last 5 s. A negative
// time counts as 0.
QString TextoDuracion(qint64 segundos) {
  segundos = qMax<qint64>(0, segundos);
  if (segundos >= 3600)
    return M(13).arg(segundos / 3600).arg((segundos % 3600) / 60);
  if (segundos >= 60) return M(14).arg(segundos / 60).arg(segundos % 60);
  return M(15).arg(segundos);
}

MReconocer::MReconocer(QWidget* parent) : MarcoUtilidad(parent) {
  setObjectName(QStringLiteral("MReconocer"));
  setAttribute(Qt::WA_DeleteOnClose);
  ConstruirMarco({.Parar = Parada::Fondo, .AnchoBotones = 110, .Fija = true});
  m_lExplicacion = new QLabel(this);
  m_lExplicacion->setObjectName(QStringLiteral("LExplicacion"));
  m_lExplicacion->setWordWrap(true);
  Columna()->addWidget(m_lExplicacion);
  Columna()->addSpacing(8);
  // The count of documents says what is being done: the progress has no line of its own.
  PonerProgreso(false);
  m_nProgreso = new QLabel(this);
  m_nProgreso->setObjectName(QStringLiteral("NProgreso"));
  m_nTiempo = new QLabel(this);
  m_nTiempo->setObjectName(QStringLiteral("NTiempo"));
  Columna()->addWidget(m_nProgreso);
  Columna()->addWidget(m_nTiempo);
  Columna()->addSpacing(8);
  m_bIniciar = NuevoBoton("BIniciar");
  PonerBotones(Fila::Centrada, {m_bIniciar});
  m_reloj = new QTimer(this);
  m_reloj->setInterval(IntervaloMs);
  Rotular(307, M(1), AyudaReconocer);

  connect(m_bIniciar, &QPushButton::clicked, this, &MReconocer::Iniciar);
  connect(m_reloj, &QTimer::timeout, this, &MReconocer::Actualizar);

  // A backlog queued before (by another start, or another workstation) is followed at once.
  m_pendientes = DocumentosEnCola(Conexion, true);
  Conexion.LimpiarErrores();
  // A failed count is negative: the total is then 0 and the screen opens at rest.
  m_total = qMax<qint64>(0, m_pendientes);
  PonerTrabajando(m_pendientes > 0);
  Actualizar();
}

void MReconocer::Medir(QWidget* marco) {
  m_lExplicacion->setMinimumWidth(fontMetrics().averageCharWidth() * 70);
  marco->adjustSize();
}

QWidget* MReconocer::FocoInicial() { return m_trabajando ? BotonParar() : m_bIniciar; }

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
  // Counted from the queue, not taken from nuevos, so documents already waiting are followed too.
  m_pendientes = DocumentosEnCola(Conexion, true);
  Conexion.LimpiarErrores();
  if (m_pendientes <= 0) {
    PonerTrabajando(false);
    Actualizar();
    Mensaje(M(9), QMessageBox::Information, M(1));
    return true;
  }
  m_total = m_pendientes;
  // Makes the next Actualizar take a new starting count and restart the clock.
  m_inicio = -1;
  PonerTrabajando(true);
  AvisarEncargos();
  Actualizar();
  return true;
}

void MReconocer::Parar() {
  // On failure the state stays as it was, and the timer goes on following the queue.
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
    // A failed reading keeps the last good count, so the bar does not jump.
    if (n >= 0) m_pendientes = n;
    // More queued meanwhile (another workstation started it too): the total grows with it.
    if (m_pendientes > m_total) m_total = m_pendientes;
    // The clock restarts when the queue outgrows its starting count. With a start of 40 and 90 now
    // pending, TextoTiempo would otherwise reckon -50 documents done.
    if (m_inicio < 0 || m_pendientes > m_inicio) {
      m_inicio = m_pendientes;
      m_tiempo.start();
    }
  }
  const qint64 hechos = m_total - m_pendientes;
  Barra()->setValue(m_total > 0 ? int(100 * hechos / m_total) : 0);
  m_nTiempo->setText(m_trabajando ? TextoTiempo() : QString());
  if (!m_trabajando) {
    // At rest: what a start would do.
    const qint64 sin = DocumentosSinTexto(Conexion);
    Conexion.LimpiarErrores();
    m_nProgreso->setText(sin >= 0 ? M(18).arg(sin) : QString());
    return;
  }
  m_nProgreso->setText(TextoProgreso());
  if (TrabajoReconocimiento* t = TrabajoReconocimiento::Actual(); t && t->FaltanDatosIdioma()) {
    m_nTiempo->setText(M(11));
    m_nTiempo->setWordWrap(true);
  }
  // The timer is stopped before the message, so no later tick can report the same end twice. The
  // total is cleared only after the message has used it; the nested call then takes the at-rest
  // branch and returns the bar to 0.
  if (m_pendientes == 0) {
    PonerTrabajando(false);
    Barra()->setValue(100);
    Mensaje(M(12).arg(m_total), QMessageBox::Information, M(1));
    m_total = 0;
    Actualizar();
  }
}

QString MReconocer::TextoProgreso() const {
  return M(6).arg(m_total - m_pendientes).arg(m_total);
}

// The rate counts only documents done since the clock started. From 100 down to 90 in 20000 ms
// leaves 90 * 20000 / 10 / 1000 = 180 s. The minimum of two documents also keeps the division from
// zero.
QString MReconocer::TextoTiempo() const {
  const qint64 hechos = m_inicio - m_pendientes;
  const qint64 ms = m_tiempo.isValid() ? m_tiempo.elapsed() : 0;
  // Two documents and a few seconds at least: the first pages say little of the rate.
  if (hechos < 2 || ms < 5000) return M(8);
  return M(7).arg(TextoDuracion(m_pendientes * ms / hechos / 1000));
}

// Leaves the total and the pending count alone: the callers set them.
void MReconocer::PonerTrabajando(bool trabajando) {
  m_trabajando = trabajando;
  m_bIniciar->setEnabled(!trabajando);
  PonerEstadoMarco(trabajando);
  if (trabajando) {
    m_reloj->start();
  } else {
    m_reloj->stop();
    m_inicio = -1;
  }
}
