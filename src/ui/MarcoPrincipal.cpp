#include "ui/MarcoPrincipal.h"

#include <QPointer>
#include <QWidget>

namespace {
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
