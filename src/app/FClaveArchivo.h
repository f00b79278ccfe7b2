#pragma once
// The box that asks for an archive's key at the start, when neither the environment nor this
// workstation's secret store gives one that opens it. A wrong key is told and asked again in
// the same box; Cancel leaves everything as it was, and the program ends.

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FClaveArchivo : public QDialog {
  Q_OBJECT
 public:
  // Whether the typed passphrase is the archive's key; it may take a moment (the key's
  // stretching), under the busy cursor.
  using Comprobacion = std::function<bool(const QString& frase)>;

  FClaveArchivo(const QString& nombreArchivo, Comprobacion comprobar, QWidget* parent = nullptr);
  ~FClaveArchivo() override;

  // A note above the field (the stored key no longer opens the archive, no secret store);
  // none when empty.
  void PonerAviso(const QString& aviso);
  // Whether the key can be remembered here: without a secret store the box is unticked and
  // cannot be ticked.
  void PermitirRecordar(bool permitir);

  // After exec() accepted: the key typed, handed over once (the box keeps no copy), and
  // whether to remember it on this workstation.
  QString TomarFrase();
  bool Recordar() const;

 protected:
  void done(int r) override;

 private:
  void Aceptar();

  Comprobacion m_comprobar;
  QString m_frase;
  QLabel* m_lExplicacion;
  QLabel* m_lAviso;
  QLabel* m_lClave;
  QLineEdit* m_tClave;
  QCheckBox* m_chRecordar;
  QPushButton* m_bAceptar;
  QPushButton* m_bCancelar;
};
