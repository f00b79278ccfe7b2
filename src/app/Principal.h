#pragma once
// The main window: a multiple-document frame whose menus open one screen at a time.

#include <QMainWindow>

#include "ui/MarcoPrincipal.h"

class QMdiArea;
class QMdiSubWindow;

class Principal : public QMainWindow, public MarcoPrincipal {
  Q_OBJECT
 public:
  explicit Principal(QWidget* parent = nullptr);

  // Runs the menu element of that identifier (101, 102, 201, 301-304, 401, 406, 5), after
  // closing the child screen that is open.
  void AccionMenu(int id);

  // Shows a screen as the child window of the frame.
  QMdiSubWindow* MostrarHijo(QWidget* pantalla) override;
  QMdiArea* Area() const override { return m_area; }

  // The open main window, or nullptr.
  static Principal* Instancia();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void CrearMenus();
  void AjustarAlAreaDeTrabajo();
  // The window, frame included, over the work area, once its frame is known; `tamanoNuevo`
  // when the size has just come from the window manager.
  void EncajarEnAreaDeTrabajo(bool tamanoNuevo);
  // Opens the first menu, its first entry lit, as F10 does.
  void AbrirMenus();
  QMdiArea* m_area;
  int m_encajesPendientes = 0;  // fittings left after a restore, while the size settles
};
