#pragma once
// The export of the archive as a utilities screen: the folder, the codes, the category and the
// dates chosen, the export run with its progress and a stop, and its outcome shown
// (documents/ExportacionArchivo.h). The archive is only read.

#include "maintenance/PantallaTrabajo.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class MExportar : public PantallaTrabajo {
  Q_OBJECT
 public:
  explicit MExportar(QWidget* parent = nullptr);

  // Checks the choices and runs the export. False when it could not run, was stopped or did
  // not end whole.
  bool Exportar();
  QString TextoMostrado() const;

 protected:
  void PonerControles(bool trabajando) override;
  void Medir(QWidget* marco) override;
  QWidget* FocoInicial() override;

 private:
  void EscogerCarpeta();
  void LlenarCategorias();

  QLineEdit* m_tCarpeta;
  QPushButton* m_bEscogerCarpeta;
  QLineEdit* m_tCodigoDesde;
  QLineEdit* m_tCodigoHasta;
  QComboBox* m_cCategoria;
  QLineEdit* m_tFechaDesde;
  QLineEdit* m_tFechaHasta;
  QPlainTextEdit* m_tInforme;
  QPushButton* m_bExportar;
};
