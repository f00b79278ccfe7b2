#pragma once
// The generic query screen: the user types values for up to four criteria of a table, lists
// the matching rows and double-clicks one to choose it. The caller describes the query in a
// PeticionBusqueda and reads the chosen key (or "-1") from it afterwards.

#include <QDialog>
#include <QList>

#include "search/PeticionBusqueda.h"

class ModeloResultados;
class QGroupBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;

class PantBuscar : public QDialog {
  Q_OBJECT
 public:
  // Above this many rows a search shows its progress and can be stopped.
  static constexpr int FilasSinProgreso = 500;

  explicit PantBuscar(PeticionBusqueda& peticion = Busqueda, QWidget* parent = nullptr);

  // Shows the screen modally and answers the request's ClaveElegida: the chosen key, or "-1".
  static QString Elegir(QWidget* parent = nullptr, PeticionBusqueda& peticion = Busqueda);

  // The "Buscar" button: lists the rows matching the typed criteria. A failure of the engine
  // is shown through MostrarErrores and answers false; the screen is then back as after a
  // search. Nothing happens while a search runs.
  bool Buscar();
  // The criteria fields and the grid as the request describes them; done once, when the
  // screen is first shown (or before the first search).
  void Preparar();

  // The grid's header format: columns separated by tabs, each with its alignment mark and its
  // caption padded to its width.
  QString Cabecera() const { return m_cabecera; }
  ModeloResultados* Resultados() const { return m_modelo; }
  QTableView* Rejilla() const { return m_fgResultados; }
  bool Buscando() const { return m_buscando; }

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;
  void done(int resultado) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void Salir();
  void ElegirFila(int fila);
  void IniFlex();
  void AjustarColumnas();
  void CriterioEnter(int i);
  void CriterioSalir(int i);
  void MostrarProgreso(bool visible);
  bool FallarBusqueda();

  PeticionBusqueda& m_peticion;
  bool m_sinSeleccion = true;
  bool m_primeraVez = true;
  bool m_parar = false;
  bool m_buscando = false;
  QString m_cabecera;

  QGroupBox* m_fCriterios = nullptr;
  QList<QLineEdit*> m_tCriterio;
  QList<QLabel*> m_nCriterio;
  QPushButton* m_bBuscar = nullptr;
  QLabel* m_label1 = nullptr;
  QTableView* m_fgResultados = nullptr;
  ModeloResultados* m_modelo = nullptr;
  QLabel* m_nLeyenda = nullptr;
  QLabel* m_nReg = nullptr;
  QPushButton* m_bSalir = nullptr;
};
