#pragma once
// The frame every utilities screen is built in: its title and help, its progress (a bar and a
// line saying what is being done), its Stop and Close buttons with their states, and its
// placement on the main window's area the first time it is shown. The screen makes only its own
// fields and buttons.
//
// A screen builds itself in this order: ConstruirMarco; its fields, added to Columna(); where
// the progress goes in the column, PonerProgreso (not with Parada::SalirPara, which shows it in
// the buttons' row); what goes below it; PonerBotones with its own buttons; then Rotular, which
// loads the catalogue's texts by the controls' names (the frame's are BarraProgreso, NFase,
// BParar and Close's, BSalir unless the form names it otherwise). Stop and Close are made in
// PonerBotones, after the screen's fields, so that Tab follows the order they were made in.
// The screen tells the frame each change between work and rest with PonerEstadoMarco
// (PantallaTrabajo does it for its screens).
//
// A screen that never calls ConstruirMarco has no frame: the accessors give null and nothing
// is placed when it is shown.

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

class MarcoUtilidad : public QWidget {
  Q_OBJECT
 public:
  // How the screen's work is stopped, and where its progress shows.
  enum class Parada {
    BotonPropio,  // a Stop button beside Close, which waits (disabled) while the work runs
    SalirPara,    // no Stop button: Close reads "Stop" while the work runs, and the progress
                  // shows beside it only then (its room kept, so the screen keeps its size)
    Fondo,        // the work goes on away from the screen: Stop takes it back, and Close and
                  // Esc close the screen at any time
  };
  // How the buttons' row shares its room (the form with Parada::SalirPara has the progress on
  // the left and every button on the right).
  enum class Fila {
    Separada,  // the screen's first buttons and Stop on the left, the rest and Close on the right
    Derecha,   // every button on the right
    Centrada,  // every button in the middle
  };
  // A text of the catalogue: screen and number.
  struct TextoCatalogo {
    int Pantalla = 0;
    int Numero = 0;
  };
  struct Forma {
    Parada Parar = Parada::BotonPropio;
    int AnchoBotones = 100;   // the least width of every button of the screen
    bool Fija = false;        // a single fixed border, neither minimised, maximised nor resized
    TextoCatalogo Salir{};    // with Parada::SalirPara: Close's text at rest
    TextoCatalogo Detener{};  // with Parada::SalirPara: its text while the work runs
    const char* NombreSalir = "BSalir";  // Close's name, which its catalogue's text goes by
  };

  explicit MarcoUtilidad(QWidget* parent = nullptr);

  // Asks the screen's work to stop, each screen in its own way.
  virtual void Parar() = 0;

 protected:
  void ConstruirMarco(const Forma& forma);
  // A button of the screen's own, as the frame's are: Enter presses it when it has the focus,
  // as everywhere in the program.
  QPushButton* NuevoBoton(const char* nombre, QWidget* padre = nullptr);
  // The screen's column, top to bottom.
  QVBoxLayout* Columna() const { return m_columna; }
  // The bar and, below it when `linea`, the line saying what is being done, at this point of
  // the column.
  void PonerProgreso(bool linea = true);
  // The row of buttons at the foot of the column: `antes` before Stop, `despues` before Close.
  void PonerBotones(Fila fila, const QList<QPushButton*>& antes,
                    const QList<QPushButton*>& despues = {});
  // The catalogue's texts of the screen `pantalla`, the title (the catalogue's own when null)
  // with the help key's hint, and the help's context.
  void Rotular(int pantalla, const QString& titulo, int ayuda);
  // The frame's controls while the work runs or at rest; the screen sets its own before.
  void PonerEstadoMarco(bool trabajando);

  QProgressBar* Barra() const { return m_barra; }
  QLabel* Fase() const { return m_nFase; }
  QPushButton* BotonParar() const { return m_bParar; }
  QPushButton* BotonSalir() const { return m_bSalir; }

  // Closes the screen (its subwindow when it has one).
  virtual void Cerrar();
  // The screen's size the first time it is shown, on the widget that frames it (its subwindow
  // or itself); the fixed frame then keeps it. By default, the size its contents ask for.
  virtual void Medir(QWidget* marco);
  // What has the focus the first time the screen is shown.
  virtual QWidget* FocoInicial() { return nullptr; }

  void showEvent(QShowEvent* e) override;

 private:
  void CrearProgreso(bool linea);

  Forma m_forma;
  QVBoxLayout* m_columna = nullptr;
  QProgressBar* m_barra = nullptr;
  QLabel* m_nFase = nullptr;
  QPushButton* m_bParar = nullptr;
  QPushButton* m_bSalir = nullptr;
  bool m_colocado = false;
};
