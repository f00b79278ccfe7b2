#include "maintenance/PantallaTrabajo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

PantallaTrabajo::PantallaTrabajo(QWidget* parent, CierreTrabajando cierre)
    : MarcoUtilidad(parent), m_cierre(cierre) {}

void PantallaTrabajo::PonerTrabajando(bool trabajando) {
  // The busy cursor is this screen's only while its work runs: a screen set at rest (when it is
  // made, say, while another screen works) must not take another's cursor away.
  if (trabajando != m_trabajando) {
    if (trabajando)
      QApplication::setOverrideCursor(Qt::BusyCursor);
    else
      QApplication::restoreOverrideCursor();
  }
  m_trabajando = trabajando;
  m_parar = false;
  PonerControles(trabajando);
  PonerEstadoMarco(trabajando);
}

void PantallaTrabajo::PedirCierre() {
  m_parar = true;
  if (m_cierre == CierreTrabajando::CerrarAlAcabar) m_cerrarAlAcabar = true;
}

void PantallaTrabajo::Cerrar() {
  if (m_trabajando) {
    PedirCierre();
    return;
  }
  MarcoUtilidad::Cerrar();
}

bool PantallaTrabajo::CerrarSiSePidio() {
  if (m_trabajando || !m_cerrarAlAcabar) return false;
  m_cerrarAlAcabar = false;
  Cerrar();
  return true;
}

void PantallaTrabajo::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    // Esc only stops the work: what it had done stays on the screen to be read.
    if (m_trabajando)
      m_parar = true;
    else
      Cerrar();
    return;
  }
  QWidget::keyPressEvent(e);
}

void PantallaTrabajo::closeEvent(QCloseEvent* e) {
  // The work runs inside this screen's call: closing now would pull the screen from under it.
  // A close asked meanwhile stops the work instead; the work ends at its next step, and a
  // screen that closes once it has stopped closes then.
  if (m_trabajando) {
    PedirCierre();
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}
