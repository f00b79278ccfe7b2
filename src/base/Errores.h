#pragma once
// The common error report and the program's own run-time errors.
//
// Storage never opens a window: a routine that fails returns so and leaves here (or in the
// shared connection's list) what the screen that called it is to show, once that screen holds
// no lock. The screens show it with MostrarErrores.
//
// Engine failures on the shared connection leave their errors in its list; every other
// failure (a file that cannot be read, a setting too long, an engine error on a connection of
// its own) is recorded here as the current run-time error. MostrarErrores shows the shared
// connection's errors when there are any, else a message recorded with PonerMensajeError, else
// the run-time error.

#include <QString>

namespace bd {
class Conexion;
struct ErrorMotor;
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
// An engine error's text for the user: the engine's own, after the catalogue's words for what
// it means where the engine's words would mislead (a connection to the server that was lost).
QString TextoErrorMotor(const bd::ErrorMotor& error);
void LimpiarErrorEjecucion();

// How a recorded message is to be shown.
enum class ClaseMensaje { Ninguno, Critico, Informacion };

// A failure reported with a message of its own (the catalogue's words) rather than an error
// number: shown with that title and icon. Clears the shared connection's older errors as
// PonerErrorEjecucion does.
struct MensajeError {
  ClaseMensaje Clase = ClaseMensaje::Ninguno;
  QString Texto;
  QString Titulo;
};
void PonerMensajeError(const QString& texto, const QString& titulo,
                       ClaseMensaje clase = ClaseMensaje::Critico);
// The message recorded last; Clase Ninguno when the current failure is a run-time error.
const MensajeError& MensajeErrorActual();
const ErrorEjecucion& ErrorEjecucionActual();

// The text of the shared connection's errors: each as its number, ": ", its description and
// a carriage return. Empty when the list is empty.
QString TextoErrores();

// A text in the catalogue's language for the program's own run-time errors, which have no
// catalogue entry: Catalan, or Spanish for any other language.
QString TextoIdioma(const QString& catalan, const QString& castellano);

