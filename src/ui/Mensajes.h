#pragma once
// The screens' message boxes, and the one place the error report becomes a box.

#include <QMessageBox>
#include <QString>

#include "base/Errores.h"

// Shows the errors of the last failed operation: the shared connection's, else the recorded
// message, else the run-time error. Never clears the connection's list. A caller holding the
// main database's lock releases it first: the box waits for the user, the other workstations
// must not.
void MostrarErrores();

// A message box over the active window. Returns the button pressed.
QMessageBox::StandardButton Mensaje(const QString& texto, QMessageBox::Icon icono,
                                    const QString& titulo,
                                    QMessageBox::StandardButtons botones = QMessageBox::Ok,
                                    QMessageBox::StandardButton porDefecto = QMessageBox::NoButton);
