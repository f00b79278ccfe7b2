#pragma once
// The archive's check as a utilities screen: runs the check (maintenance/ComprobacionArchivo.h)
// with its progress and a stop, shows the report, saves it as a text file, and removes the image
// rows no document points to once the user has confirmed it.
//
// The check reads through connections of its own, never the shared one: the window's events run
// while the engine works, and another screen may use the shared connection meanwhile.

#include "maintenance/ComprobacionArchivo.h"
#include "maintenance/PantallaTrabajo.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class MComprobar : public PantallaTrabajo {
  Q_OBJECT
 public:
  explicit MComprobar(QWidget* parent = nullptr);

  // Runs the check and shows its report. False when it could not run or was stopped.
  bool Comprobar();
  // Asks where, then writes the report there.
  void GuardarInforme();
  // Writes the report to the file; false (told to the user) when it cannot be written.
  bool GuardarInformeEn(const QString& ruta);
  // Asks for confirmation, then removes the orphan rows the last check found, and checks again.
  void BorrarHuerfanas();

  const InformeComprobacion& Informe() const { return m_informe; }
  QString TextoMostrado() const;

 protected:
  void PonerControles(bool trabajando) override;
  void Medir(QWidget* marco) override;
  QWidget* FocoInicial() override;

 private:
  QLabel* m_lExplicacion;
  QPlainTextEdit* m_tInforme;
  QPushButton* m_bComprobar;
  QPushButton* m_bGuardar;
  QPushButton* m_bBorrar;
  InformeComprobacion m_informe;
  bool m_hayInforme = false;
};
