#pragma once
// The move of the archive between its files and a database server, as a utilities screen:
// the archive in use is the source; the user names the destination (a server's connection URI
// or a folder), follows the progress and may stop. Once the copy is checked the user chooses
// whether the program uses it from its next start.

#include "maintenance/PantallaTrabajo.h"
#include "transfer/MudanzaArchivo.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the move is doing, in the user's language: for the screen and the command line alike.
QString TextoFaseMudanza(FaseMudanza fase);

class MTrasladar : public PantallaTrabajo {
  Q_OBJECT
 public:
  explicit MTrasladar(QWidget* parent = nullptr);
  // Moves the archive to the destination shown, with the end reported in a message box.
  void Trasladar();
  // The destination: a server's URI when `servidor`, else a folder.
  void PonerDestino(bool servidor, const QString& texto);

 protected:
  void PonerControles(bool trabajando) override;
  void Medir(QWidget* marco) override;
  QWidget* FocoInicial() override;

 private:
  void Escoger();
  void ClaseDestino();

  QLabel* m_nOrigen;
  QRadioButton* m_oServidor;
  QRadioButton* m_oCarpeta;
  QLineEdit* m_tServidor;
  QLineEdit* m_tCarpeta;
  QPushButton* m_bEscoger;
  QPushButton* m_bTrasladar;
};
