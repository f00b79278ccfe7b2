#pragma once
// The busy window of long work on the document screen (a scan, a searchable PDF): a line of
// text, a bar, and a button that asks the work to stop. The window stays until the work has
// ended (Terminar), also after a stop, since the worker may still be writing; closing it by its
// frame or Escape asks to stop as the button does.

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class DialogoTrabajo : public QDialog {
  Q_OBJECT
 public:
  struct Forma {
    const char* Nombre;       // the window's object name
    QString Titulo;
    QString Trabajando;       // the line while the work runs
    QString Parando;          // the line once a stop is asked
    QString Boton;            // the stop button's caption
    const char* NombreBarra;  // object names of the bar and the button
    const char* NombreBoton;
  };
  DialogoTrabajo(const Forma& forma, QWidget* parent = nullptr);

  // 0 to 100; below 0 the bar keeps moving (how far the work has gone is not known). Nothing
  // once a stop is asked.
  void PonerProgreso(int porcentaje);
  // The line of text, for work that tells where it is ("page 3 of 40"). Nothing once a stop is
  // asked: the line then says the work is stopping.
  void PonerTexto(const QString& texto);
  // The work has ended: the window closes.
  void Terminar();
  bool Parado() const { return m_parado; }
  // Runs the work on a thread of its own while the window is up, with the busy cursor, and
  // returns once the work has ended: the window closes then, also after a stop.
  void Ejecutar(const std::function<void()>& trabajo);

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
  QString m_parando;
  bool m_parado = false;
  bool m_terminado = false;
};
