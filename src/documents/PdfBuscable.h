#pragma once
// The export of a document's page as a searchable PDF: the page's image with its text, as the
// engine recognises it, laid unseen over it. Recognising a page takes seconds, so the PDF is
// made on a worker thread while a modal window shows the work going on and offers to stop it;
// the screens keep being drawn meanwhile.

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

// Makes Destino the searchable PDF of the image file FicheroImagen, with the busy window up
// over `ventana` meanwhile, and tells the user how it ended: "Procès finalitzat amb èxit", the
// stop, or what failed (the language data missing, an image that cannot be read, a PDF that
// cannot be written there). Destino is replaced only by a complete PDF. True when written.
bool SacarPdfBuscable(const QString& FicheroImagen, const QString& Destino,
                      QWidget* ventana = nullptr);

// The busy window: a moving bar until the recognition tells how far it has gone, and a stop
// button (Esc and the window's close stop too). It stays up until the work has ended, also
// after a stop: the worker may still be writing beside the destination.
class DialogoPdfBuscable : public QDialog {
  Q_OBJECT
 public:
  explicit DialogoPdfBuscable(QWidget* parent = nullptr);
  // 0 to 100; below 1 the bar keeps moving (the page's layout is found before any word).
  void PonerProgreso(int porcentaje);
  // The work has ended: the window closes.
  void Terminar();
  bool Parado() const { return m_parado; }

 signals:
  void Parar();

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QLabel* m_nTexto;
  QProgressBar* m_barra;
  QPushButton* m_bParar;
  bool m_parado = false;
  bool m_terminado = false;
};
