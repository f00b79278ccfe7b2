#pragma once
// The compaction screen: the user names a database file (an image volume, a transfer file or a
// main database no program has open) and compacts it in place.

#include "maintenance/PantallaTrabajo.h"

class QLineEdit;
class QPushButton;

class MCompactar : public PantallaTrabajo {
  Q_OBJECT
 public:
  explicit MCompactar(QWidget* parent = nullptr);

  // The path typed or chosen.
  QString Nombre() const;
  void PonerNombre(const QString& ruta);

  // Compacts the file at the path, with the progress on the screen and the end reported in a
  // message box.
  void CompactarBase(const QString& Ruta);

  // Lets the user choose an existing database file with the toolkit's own dialog, starting in
  // RutaInicial with the name Ruta. True with Ruta set to the choice; false when cancelled.
  static bool ElegirArchivo(QWidget* padre, QString& Ruta, const QString& RutaInicial);

 protected:
  void PonerControles(bool trabajando) override;
  void Medir(QWidget* marco) override;
  QWidget* FocoInicial() override;

 private:
  void Escoger();

  QLineEdit* m_tNombre;
  QPushButton* m_bEscollir;
  QPushButton* m_bCompactar;
};
