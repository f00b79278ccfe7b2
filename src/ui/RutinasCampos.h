#pragma once
// The field and form routines every screen uses: entry fields, whole-text selection, date
// completion in a field, lists of controls, code lookup and combo boxes. What these routines
// decide without a widget (the key filter, date reading, apostrophe doubling) is in
// data/Conversiones.h and data/Fechas.h.
//
// A list of controls is a QStringList whose element 0 is the count n and whose elements 1 to n
// are control names (objectName) of one screen; a name beginning with "LS" (any case) stands
// for the control array named by the rest: the widgets NAME_0, NAME_1, ... of the screen.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <variant>

#include "data/Fechas.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

// Selects the whole text, so that the next key replaces it.
void SeleccionarTexto(QLineEdit* campo);

// ValidarFecha (data/Fechas.h) on the text of a field or label: the completed date is written
// back only when it differs, so that a date already complete is no change to the screen.
bool ValidarFecha(QLineEdit* campo);
bool ValidarFecha(QLabel* etiqueta);

// The walks over a list of controls of one screen, in the list's order. A name the screen
// lacks (or a list whose count is wrong) stops the walk: the controls handled before stay
// handled and the failure is shown through MostrarErrores.
//
// Clearing: a single text box or label is emptied, a combo box left with nothing selected, a
// check box unchecked, other kinds left alone; the members of an array that are text boxes,
// labels, check boxes or option buttons are emptied or unchecked, other members left alone.
void LimpiarControles(const QStringList& lista, QWidget* pantalla);
// Enables (disables) each named control or array member, whatever its kind.
void HabilitarControles(const QStringList& lista, QWidget* pantalla);
void DeshabilitarControles(const QStringList& lista, QWidget* pantalla);

// Where BuscarDescripcion puts the description.
using DestinoDescripcion = std::variant<QLineEdit*, QLabel*, QString*>;

// Looks the code up in the table and shows the description field's value in the target. Kind
// 3 compares the code as text, any other kind as a number. True when a row exists.
//
// The code reaches the engine only as a bound parameter. An empty code answers false and,
// except with kind 3, empties the target; a code that is no number, with a numeric kind,
// matches no row. With no description field named the target is never touched. A database
// failure is shown through MostrarErrores and answers false with the target as it was.
bool BuscarDescripcion(const QString& tabla, const QString& campoClave, const QString& codigo,
                       const QString& campoDescripcion, DestinoDescripcion destino,
                       qint16 tipoClave);

// Fills the combo from two lists whose element 0 is the count: texts and item data.
void LlenarCombo(QComboBox* combo, const QVariantList& textos, const QVariantList& datos);
// Selects the first item whose datum is the value; none when no item carries it.
void SeleccionarCombo(QComboBox* combo, qint16 valor);
// The selected item's datum as text; "0" when nothing is selected.
QString DatoCombo(const QComboBox* combo);
// The selected item's text; "" when nothing is selected.
QString TextoCombo(const QComboBox* combo);

// The behaviour of an entry field: its text is selected when it gets the focus, Enter calls
// `alEnter` (the screen validates and moves on), every other typed character passes through
// FiltrarTecla in the field's mode, and leaving the field calls `alSalir` when given.
//
// A dropped character never reaches the field; a changed one is inserted as its new
// character. Keys that type nothing (Tab, Escape, Delete, arrows, function keys) and
// shortcuts (Ctrl+V, Ctrl+A ...) are left to the field and the screen. Text committed by an
// input method (dead keys, compose) is filtered the same way. Pasted text is not filtered:
// the screens validate a field on Enter and on leaving it. The focus going to another window,
// a message box or a context menu neither selects the text nor counts as leaving the field.
class CampoEntrada : public QObject {
  Q_OBJECT
 public:
  static CampoEntrada* Instalar(QLineEdit* campo, qint16 modo, std::function<void()> alEnter = {},
                                std::function<void()> alSalir = {});
  void PonerModo(qint16 modo) { m_modo = modo; }
  qint16 Modo() const { return m_modo; }

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  CampoEntrada(QLineEdit* campo, qint16 modo);
  QLineEdit* m_campo;
  qint16 m_modo;
  std::function<void()> m_alEnter;
  std::function<void()> m_alSalir;
};
