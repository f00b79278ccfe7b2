#pragma once
// The routines that every maintenance screen shares: the button table of its states, the
// highest key, stepping to the neighbouring record, the close request during a change, the
// check of a typed key and the display formats of its fields.

#include <QString>
#include <QVariant>

class PantallaMantenimiento;

// States of a maintenance screen, as ActivarBotones receives them.
enum EstadoMantenimiento : int {
  EstadoAbriendo = 0,   // only as a state left
  EstadoVacia = 1,      // the table is empty: nothing shown
  EstadoConsulta = 2,   // one record shown, its fields locked
  EstadoAlta = 3,       // a new record is being entered
  EstadoModificar = 4,  // the shown record is being changed
  EstadoBorrado = 5,    // a record was just deleted (only as a state left)
};

// What ActivarBotones does for one transition. A pair that the table lacks leaves every button
// of the action set disabled and changes nothing else.
struct CambioBotones {
  enum class Titulos {
    Iguales,          // captions stay
    Aceptar,          // BAlta shows the accept caption; BSalir keeps its caption
    AceptarCancelar,  // BAlta the accept caption, BSalir the cancel caption
    Restaurar,        // both back to their own captions
  };
  bool Conocida = false;  // the pair is in the table
  bool Alta = false;      // enabled after the transition
  bool Modificar = false;
  bool Baja = false;
  bool Buscar = false;
  bool Navegar = false;   // BConsulta, BAnterior, BSiguiente and the screen's extras
  int TagAlta = -1;       // new tag of BAlta; -1 leaves it
  int TagModificar = -1;  // new tag of BModificar; -1 leaves it
  Titulos TitulosBotones = Titulos::Iguales;
  bool FocoAlta = false;  // the focus goes to BAlta
};

// The table of ActivarBotones, for the pair (ViejoEstado, NuevoEstado).
CambioBotones TransicionBotones(int ViejoEstado, int NuevoEstado);

// The highest key of the table as text (CampoATexto); "-1" when the table has no row. A
// failure is shown through MostrarErrores and gives "".
QString UltimoCodigo(const QString& NombreTabla, const QString& CampoClave);

// Makes the screen show the record before (direccion 0) or after (1) the one whose key is
// `valor`, in key order. Kind of key: 2 date, 3 text, any other a number. At either end the
// message "S'ha arribat al PRINCIPI/FINAL del fitxer" is shown and the record stays. A value
// that is no key of that kind counts as an end. True when a neighbour was shown. Failures are
// shown through MostrarErrores.
bool NavegarRegistro(const QString& valor, const QString& CampoClave, const QString& NombreTabla,
                     qint16 tipo, qint16 direccion, PantallaMantenimiento* pantalla);

// The message at either end of the table: direccion 0 the beginning, 1 the end.
QString TextoFinFichero(qint16 direccion);

// From the screen's close request: a change in progress is thrown away (the stored record
// comes back) before the screen closes. Never refuses the close.
void CancelarAlCerrar(PantallaMantenimiento* pantalla);

// Whether a typed key is acceptable: with Alta 1 (adding) when no row has it, with any other
// Alta when a row has it. An empty key, or a key that is no whole number when TipoCampo is
// not 3, is never acceptable. A failure is shown through MostrarErrores and answers false.
bool ExisteCodigo(const QString& NombreTabla, const QString& CampoClave, qint16 Alta,
                  const QString& IdCodigo, qint16 TipoCampo);

// A key typed or shown as text, as the engine compares it: kind 3 the text, kind 2 a date
// (dd/mm/yyyy), any other a whole number that an INTEGER key can hold. *ok false when the text
// is no key of that kind.
QVariant ValorClave(const QString& texto, qint16 tipo, bool* ok);

// The text of a field as a screen shows it: format "0" a whole number without separators,
// ">" every letter in capitals, a date format such as "dd/mm/yyyy" a date in it; "" (or any
// other format) the text unchanged.
QString FormatearCampo(const QString& texto, const QString& formato);

// The next number of the table for a screen that saves a new record: the counter's number,
// having asked the user for the first one when the table has none (a number past what a code
// can hold is refused and asked again). No lock is held while anything is shown. -1 on
// failure: when another workstation kept the lock, *ocupado is true and nothing is shown (the
// caller reports it as its own lock conflict); any other failure has been shown.
qint32 SiguienteContador(const QString& NomTabla, bool* ocupado = nullptr);
