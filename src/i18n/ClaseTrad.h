#pragma once
// The message catalogue: every caption and message the program shows, in one language,
// addressed by screen and literal.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

class ClaseTrad {
 public:
  // Sets the language (0 Catalan, 1 Spanish) and empties the catalogue.
  void IniIdioma(qint16 Idioma);
  // Adds one entry; the numbers are kept as 16-bit values.
  void InsMensaje(qint32 IdPantalla, qint32 IdLiteral, const QString& Mensaje, qint32 Inicial,
                  const QString& NomControl, qint32 SubControl);
  // The entry's text, or "!!!! SIN MENSAJE !!!! " when there is none. No word of the list is
  // put into the text: no catalogue text holds a place for one.
  QString SustMen(qint32 IdPantalla, qint32 IdLiteral, const QStringList& SustPalabra = {}) const;
  // "KarvolentaCat.hlp", "KarvolentaCast.hlp" or "" by language: the help set's name.
  QString FicheroHelp() const;
  // Applies the screen's caption entries to the form and its controls and menus, by name.
  bool CargarIniciales(qint32 IdPantalla, QWidget* Pant) const;
  // How CargarIniciales tells of a caption for a control the form lacks: the screens' layer,
  // which has the message boxes, sets it. Unset, the fault is only logged.
  using AvisoControl = void (*)(const QString& control, const QString& pantalla);
  static void PonerAvisoControl(AvisoControl aviso);
  // Fills the catalogue with the table of the language; nothing for an unknown language.
  void CargarIdioma();

  qint16 Idioma() const { return m_idioma; }

  static const QString SinMensaje;

 private:
  struct Entrada {
    qint16 IdLiteral;
    QString Mensaje;
    qint16 Inicial;
    QString NomControl;
    qint16 SubControl;
  };
  struct Pantalla {
    qint16 IdPantalla;
    QList<Entrada> Entradas;
  };
  const Pantalla* BuscarPantalla(qint32 IdPantalla) const;

  qint16 m_idioma = -1;
  QList<Pantalla> m_pantallas;
};

// One row of the language tables (both languages side by side).
struct FilaMensaje {
  qint16 IdPantalla;
  qint16 IdLiteral;
  qint16 Inicial;
  const char* NomControl;
  qint16 SubControl;
  const char8_t* Catalan;  // nullptr: the Catalan table has no such row
  const char8_t* Castellano;
};

// The rows in the order the tables list them, and the order in which screens are loaded.
QList<FilaMensaje> FilasMensajes();
QList<qint16> OrdenPantallas();
