#pragma once
// The about box: the program's name, its picture and its version, as a child screen of the
// main window.

#include <QWidget>

class QLabel;
class QPushButton;

class FAcercaDe : public QWidget {
  Q_OBJECT
 public:
  explicit FAcercaDe(QWidget* parent = nullptr);

  // The version the box shows.
  static QString Version() { return QStringLiteral("1.02"); }

  // The program's picture at the given side in pixels.
  static QPixmap ImagenPrograma(int lado);

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Cerrar();
  void Centrar();

  bool m_centrado = false;
  QLabel* m_nVersion;
  QPushButton* m_bAceptar;
};
