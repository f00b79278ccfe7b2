#pragma once
// The common error report and the program's own run-time errors.
//
// Engine failures on the shared connection leave their errors in its list; every other
// failure (a file that cannot be read, a setting too long, an engine error on a connection of
// its own) is recorded here as the current run-time error. MostrarErrores shows the shared
// connection's errors when there are any, and the run-time error otherwise.

#include <QMessageBox>
#include <QString>

namespace bd {
class Conexion;
}

// Run-time error numbers of the program's own, kept to the numbers users of the old system
// reported to support.
enum NumeroErrorEjecucion : int {
  ErrorArgumentoInvalido = 5,
  ErrorDesbordamiento = 6,  // "Overflow": a number too large for where it goes
  ErrorSinObjeto = 91,
  ErrorFicheroNoEncontrado = 53,
  ErrorAccesoFichero = 75,
  ErrorRutaNoEncontrada = 76,
  ErrorControlInexistente = 730,
  ErrorBaseDatos = 3000,  // an engine error on a connection other than the shared one
};

struct ErrorEjecucion {
  int Numero = 0;
  QString Descripcion;
};

// Records a failure outside the shared connection; the shared connection's older errors are
// cleared so that the report shows this one.
void PonerErrorEjecucion(int numero, const QString& descripcion);
// Records the first error of a connection of its own as the current run-time error.
void PonerErrorEjecucion(const bd::Conexion& conexion);
void LimpiarErrorEjecucion();
const ErrorEjecucion& ErrorEjecucionActual();

// The text of the shared connection's errors: each as its number, ": ", its description and
// a carriage return. Empty when the list is empty.
QString TextoErrores();

// Shows the errors of the last failed operation. Never clears the connection's list.
void MostrarErrores();

// A text in the catalogue's language for the program's own run-time errors, which have no
// catalogue entry: Catalan, or Spanish for any other language.
QString TextoIdioma(const QString& catalan, const QString& castellano);

// A message box over the active window. Returns the button pressed.
QMessageBox::StandardButton Mensaje(const QString& texto, QMessageBox::Icon icono,
                                    const QString& titulo,
                                    QMessageBox::StandardButtons botones = QMessageBox::Ok,
                                    QMessageBox::StandardButton porDefecto = QMessageBox::NoButton);
