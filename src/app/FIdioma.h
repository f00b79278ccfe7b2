#pragma once
// The language chooser of the first start. It runs before the catalogue exists, so its texts
// are fixed, in Spanish. It only stores the choice as the "Idioma" setting.

#include <QDialog>

class QComboBox;
class QPushButton;

class FIdioma : public QDialog {
  Q_OBJECT
 public:
  explicit FIdioma(QWidget* parent = nullptr);

 protected:
  void done(int r) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void Guardar();
  QComboBox* m_cIdioma;
  QPushButton* m_bAceptar;
  bool m_guardado = false;
};
