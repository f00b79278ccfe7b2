#pragma once
// What the screens ask of the main window, which lives above them: its work area and a place
// in it for a child screen.

class QMdiArea;
class QMdiSubWindow;
class QWidget;

class MarcoPrincipal {
 public:
  // Shows a screen as a child window of the frame.
  virtual QMdiSubWindow* MostrarHijo(QWidget* pantalla) = 0;
  virtual QMdiArea* Area() const = 0;

  // The open main window and its frame, or nullptr.
  static MarcoPrincipal* Actual();
  static QWidget* VentanaActual();

 protected:
  MarcoPrincipal() = default;
  ~MarcoPrincipal() = default;
  // The main window announces itself once it is built; it stops being the frame when it is
  // destroyed.
  static void Registrar(QWidget* ventana, MarcoPrincipal* marco);
};

// Closes the form; nothing when there is none. False when the form refused to close (a change
// in progress the user chose to keep).
bool DescargarForm(QWidget* form);

// Shows a child screen's frame centred in the main window's client area (never above or left
// of it); nothing for a frame outside any area.
void CentrarEnArea(QMdiSubWindow* sub);
