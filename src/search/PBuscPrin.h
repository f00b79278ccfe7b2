#pragma once
// The find dialog of the maintenance screens (F8): the user picks a field, types a text, and
// the calling screen shows the first record that matches; next and previous step the calling
// screen through the other matches. The dialog lists nothing itself: it moves the calling
// screen's recordset `Reg` over the keys of the matches and has the screen show each one
// through its public MostrarRegistro.

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QVariantList>

class ConjuntoRegistros;
class CampoEntrada;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the dialog needs of the screen that opens it: the record set it steps through, the
// showing of a record, and the screen's own window.
class MadreBusqueda {
 public:
  virtual ConjuntoRegistros& Reg() = 0;
  virtual bool MostrarRegistro(const QString& CodReg) = 0;
  virtual QWidget* VentanaMadre() = 0;

 protected:
  ~MadreBusqueda() = default;
};

// What the calling screen sets before it shows the dialog.
struct OpcionesBuscPrin {
  MadreBusqueda* FormMadre = nullptr;  // the calling screen: its Reg and MostrarRegistro
  QString TitForm;                             // dialog title
  // The search options, index 0 to NumOpc - 1 (no count in element 0).
  QStringList Campos;   // table field of each option
  QStringList TitCamp;  // caption of each option in the field list
  QList<qint16> Tipos;  // 0 number, 2 date, 3 text contained, 4 text equal; the key filter mode
  QList<qint16> Tabla;  // 1: the option searches the calling screen's table
  QString NomTabla;     // table searched
  QString CampoSel;     // key field: what is selected and handed to MostrarRegistro
  QString TipoSel = QStringLiteral("0");  // kind of CampoSel in conditions on it
  // A fixed condition of the caller's own joined with " and "; its values behind "?".
  QString CondAdic;
  QVariantList CondAdicParametros;

  int NumOpc() const { return int(Campos.size()); }
  // Adds one option on the screen's own table.
  void AnadirOpcion(const QString& campo, const QString& titulo, qint16 tipo) {
    Campos.append(campo);
    TitCamp.append(titulo);
    Tipos.append(tipo);
    Tabla.append(1);
  }
};

class PBuscPrin : public QDialog {
  Q_OBJECT
 public:
  PBuscPrin(const OpcionesBuscPrin& opciones, QWidget* parent = nullptr);

  // Key of the record the calling screen showed when the dialog opened.
  QString AntId() const { return m_antId; }
  // "1" after a successful search (Aceptar then keeps the match), "0" otherwise.
  QString TagAceptar() const;

  // The "Aceptar" button: searches when no match is shown, else keeps the match and closes.
  void Aceptar();
  // "Buscar Seguent >>" and "<< Buscar Anterior".
  void BuscarSiguiente();
  void BuscarAnterior();

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void done(int resultado) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void Buscar();
  void OpcionElegida();
  void TextoEnter();
  void PonerTag(const QString& tag);
  void Colocar();
  bool MostrarActual();
  void VolverAlRegistro();

  OpcionesBuscPrin m_op;
  QString m_antId;
  bool m_restaurarAlSalir = true;
  bool m_colocado = false;

  QLabel* m_label1 = nullptr;
  QLineEdit* m_tBusqueda = nullptr;
  CampoEntrada* m_entrada = nullptr;
  QLabel* m_label2 = nullptr;
  QComboBox* m_cCampoBusc = nullptr;
  QPushButton* m_bAceptar = nullptr;
  QPushButton* m_bCancelar = nullptr;
  QPushButton* m_bSiguiente = nullptr;
  QPushButton* m_bAnterior = nullptr;
};
