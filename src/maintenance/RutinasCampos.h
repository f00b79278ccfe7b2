#pragma once
// The field and form routines every screen uses: key filters, whole-text selection, date
// completion, apostrophe doubling, lists of controls, code lookup and combo boxes.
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

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

// Filters one typed key by the field's mode (0 whole number, 1 decimal with comma, 2 date,
// 3 and 4 capitals, 5 code, 6 decimal with point, 7 free text). The code is changed in place
// (0: the key is dropped) and returned.
qint16 FiltrarTecla(qint16& KeyAscii, qint16 Modo);

// Selects the whole text, so that the next key replaces it.
void SeleccionarTexto(QLineEdit* campo);

// Completes a loosely typed day/month[/year] to "dd/mm/yyyy" in the target and answers
// whether it is a valid date from 1/1/1900 to 1/1/2079.
bool ValidarFecha(QLineEdit* campo);
bool ValidarFecha(QLabel* etiqueta);
bool ValidarFecha(QString& texto);

// Each apostrophe doubled, for a text that goes into a quoted literal.
QString DoblarApostrofes(const QString& texto);

void LimpiarControles(const QStringList& lista, QWidget* pantalla);
void HabilitarControles(const QStringList& lista, QWidget* pantalla);
void DeshabilitarControles(const QStringList& lista, QWidget* pantalla);

// Where BuscarDescripcion puts the description.
using DestinoDescripcion = std::variant<QLineEdit*, QLabel*, QString*>;

// Looks the code up in the table and shows the description field's value in the target. Kind
// 3 compares the code as text, any other kind as a number. True when a row exists.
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
// `alEnter` (the screen validates and moves on), every other key passes through FiltrarTecla
// in the field's mode, and leaving the field calls `alSalir` when given.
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
