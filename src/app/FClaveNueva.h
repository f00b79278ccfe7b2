#pragma once
// The box that gives a new archive its key: a passphrase the office chooses (typed twice, with
// a plain hint of its strength) or one the program generates, words of the user's language or
// groups of letters and digits. The checks and the generation are FrasesClave's; the box only
// shows them.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class FClaveNueva : public QDialog {
  Q_OBJECT
 public:
  // The words of a generated key are of this language (0 Catalan, 1 Spanish).
  explicit FClaveNueva(qint16 idioma, QWidget* parent = nullptr);
  ~FClaveNueva() override;

  // Without a secret store the key cannot be remembered here: the box is unticked and cannot
  // be ticked.
  void PermitirRecordar(bool permitir);

  // The box for the change of an existing archive's key: its title and its words say so.
  void PonerParaCambio(const QString& titulo, const QString& explicacion, const QString& aviso);

  // After exec() accepted: the key, handed over once (the box keeps no copy); whether the
  // program generated it; whether to remember it on this workstation.
  QString TomarFrase();
  bool Generada() const;
  bool Recordar() const;

 protected:
  void done(int r) override;

 private:
  enum Opcion { Elegida, Palabras, Grupos };
  void Elegir(int opcion);
  void Generar();
  void MostrarFuerza();
  void MostrarClave(bool mostrar);
  void MostrarGenerada();
  void Aceptar();

  const qint16 m_idioma;
  int m_opcion = Elegida;
  QString m_frase;
  QString m_generada;
  QLabel* m_lExplicacion;
  QButtonGroup* m_opciones;
  QRadioButton* m_oElegida;
  QRadioButton* m_oPalabras;
  QRadioButton* m_oGrupos;
  QLabel* m_lFrase;
  QLineEdit* m_tFrase;
  QLabel* m_lRepetir;
  QLineEdit* m_tRepetir;
  QLabel* m_nFuerza;
  QLabel* m_lGenerada;
  QLabel* m_nGenerada;  // the generated key, or a mask while it is not to be shown
  QPushButton* m_bOtra;
  QLabel* m_nBits;
  QLabel* m_lAviso;
  QCheckBox* m_chMostrar;
  QCheckBox* m_chRecordar;
  QPushButton* m_bAceptar;
  QPushButton* m_bCancelar;
};
