#pragma once
// The archive's key as a utilities screen: tells whether the archive has a key of its own (or
// still the shared key every archive had before), and changes it: the new key asked in the box
// a new archive gets its key in, the change run (maintenance/CambioClave.h) with its progress
// and a stop, the new key kept in this workstation's secret store when the user wants it, and
// the recovery sheet offered afterwards.
//
// While the change runs the shared connection is let go and the text's worker paused: the
// change replaces the files under them. Both come back once it ends.

#include "maintenance/PantallaTrabajo.h"
#include "platform/db/ClaveCifrado.h"

class QLabel;
class QProgressBar;
class QPushButton;

class MClaveArchivo : public PantallaTrabajo {
  Q_OBJECT
 public:
  explicit MClaveArchivo(QWidget* parent = nullptr);

  // Asks for the new key, then changes it. False when nothing was changed.
  bool CambiarClave();
  // The change itself to this key, with the screen's progress; true when it finished.
  bool CambiarA(const bd::cifrado::Llave& nueva, bool recordar);
  QString TextoEstado() const;

 protected:
  void showEvent(QShowEvent* e) override;
  void PonerControles(bool trabajando) override;

 private:
  void MostrarEstado();

  QLabel* m_nEstado;
  QLabel* m_nFase;
  QProgressBar* m_barra;
  QPushButton* m_bCambiar;
  QPushButton* m_bParar;
  QPushButton* m_bSalir;
  bool m_colocado = false;
};
