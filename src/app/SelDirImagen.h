#pragma once
// The folder chooser: where the main database is or will be (mode 0), or where the series of
// image volumes will be created (mode 1). The choice goes to the settings.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class SelDirImagen : public QDialog {
  Q_OBJECT
 public:
  explicit SelDirImagen(QWidget* parent = nullptr);

  // Sets the mode before the dialog is shown: 0 main database, 1 image folder.
  void TipoMensaje(qint16 TipoMen);
  // True unless the user accepted.
  bool Cancelar() const { return m_cancelar; }

  // The folder field's text (for the tests and the callers that show it).
  QString Carpeta() const;
  void PonerCarpeta(const QString& carpeta);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Cargar();
  void Escoger();
  void Aceptar();

  qint16 m_tipoMen = 0;
  QString m_titulo, m_explicacion, m_etiqueta;
  bool m_cancelar = true;
  bool m_cargado = false;
  QLabel* m_nFrame = nullptr;
  QLabel* m_nTextBox = nullptr;
  QLineEdit* m_tDirImagen = nullptr;
  QPushButton* m_bEscoger = nullptr;
  QPushButton* m_bAceptar = nullptr;
  QPushButton* m_bCancelar = nullptr;
};
