/*
 * Remembers the registered main window for the screens, and closes or centres their windows.
 */
#include "ui/MarcoPrincipal.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

namespace {
// Turns null when the window is destroyed; marcoPrincipal does not, so Actual tests this one
// first.
QPointer<QWidget> ventanaPrincipal;
MarcoPrincipal* marcoPrincipal = nullptr;
}  // namespace

void MarcoPrincipal::Registrar(QWidget* ventana, MarcoPrincipal* marco) {
  ventanaPrincipal = ventana;
  marcoPrincipal = marco;
}

MarcoPrincipal* MarcoPrincipal::Actual() { return ventanaPrincipal ? marcoPrincipal : nullptr; }

QWidget* MarcoPrincipal::VentanaActual() { return ventanaPrincipal; }

bool DescargarForm(QWidget* form) {
  if (!form) return true;
  return form->close();
}

void CentrarEnArea(QMdiSubWindow* sub) {
  if (!sub || !sub->mdiArea()) return;
  const QSize area = sub->mdiArea()->viewport()->size();
  // Area 800 wide, child 300: x = 400 - 150 = 250; a child wider than the area gets 0.
  sub->move(qMax(0, area.width() / 2 - sub->width() / 2),
            qMax(0, area.height() / 2 - sub->height() / 2));
  sub->show();
}
