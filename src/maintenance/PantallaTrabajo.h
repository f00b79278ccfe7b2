#pragma once
// What the utilities screens that run a long work share (the archive's check, the backup and
// the restore, the archive's move, the compaction). The work runs inside the screen's own call
// and lets the window's events through from its progress, so the screen may be asked to stop or
// to close while that call is still under way: Esc stops the work, and a close stops it too but
// is refused, since the screen cannot go from under the call. At rest, Esc closes the screen.
//
// A screen derives from PantallaTrabajo, marks its work with PonerTrabajando, answers its
// work's progress with ParadaPedida, and sets its own controls for each state in
// PonerControles; the frame's own controls (ui/MarcoUtilidad.h) follow after them.

#include "ui/MarcoUtilidad.h"

class QCloseEvent;
class QKeyEvent;

class PantallaTrabajo : public MarcoUtilidad {
  Q_OBJECT
 public:
  // What a close asked for while the work runs does once the work has stopped.
  enum class CierreTrabajando {
    Quedarse,        // the screen stays, with the work's end on it
    CerrarAlAcabar,  // the screen closes
  };

  explicit PantallaTrabajo(QWidget* parent = nullptr,
                           CierreTrabajando cierre = CierreTrabajando::Quedarse);

  // True while the work runs.
  bool Trabajando() const { return m_trabajando; }
  // Asks for the stop of the work in progress; the work ends at its next step.
  void Parar() override { m_parar = true; }

 protected:
  // Enters or leaves the work: a stop asked for before is forgotten, the busy cursor is shown
  // while it runs, and the screen's controls follow (PonerControles).
  void PonerTrabajando(bool trabajando);
  // The screen's controls while the work runs or at rest.
  virtual void PonerControles(bool trabajando) = 0;
  // A stop has been asked for since the work began: its progress answers with this.
  bool ParadaPedida() const { return m_parar; }
  // Closes the screen (its subwindow when it has one); while the work runs, stops it instead.
  void Cerrar() override;
  // Once the work has ended: closes the screen when a close was asked for meanwhile and the
  // screen closes then (CierreTrabajando::CerrarAlAcabar). True when it closed.
  bool CerrarSiSePidio();

  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void PedirCierre();

  const CierreTrabajando m_cierre;
  bool m_trabajando = false;
  bool m_parar = false;
  bool m_cerrarAlAcabar = false;
};
