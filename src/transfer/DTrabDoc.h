#pragma once
// The document selection screen: ranges of values select documents, the grid shows them, and
// the screen's operation runs on every document that meets the same criteria. Operation 1
// moves the documents' images to a file for a CD-ROM.

#include <QElapsedTimer>
#include <QList>
#include <QWidget>

#include "transfer/SeleccionDocumentos.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;
class QTableView;

class DTrabDoc : public QWidget {
  Q_OBJECT
 public:
  explicit DTrabDoc(QWidget* parent = nullptr);

  // Configures the screen for the operation type (1: documents to CD-ROM); any other type
  // leaves it without criteria, title or operation caption.
  void SelecOper(qint16 TipoOperacion);
  const OperacionSeleccion& Operacion() const { return m_operacion; }

  // Composes the statement from the criteria and fills the grid (at most 2000 rows).
  void MostrarSeleccion();
  // Runs the operation of the type on the documents of the selection shown.
  void RealizarOperacion(qint16 Tipo);
  // The transfer of the selection's images to a new file for a CD-ROM.
  void PasarACDROM();

  // The progress legend and counter of the operation, repainted at once.
  void PonerLey(const QString& Mensaje);
  void Contador(const QString& Mensaje);
  // Closes the screen (stops the operation while one runs).
  void RutinaEscape();

  // Lets the user name the file to create with the toolkit's own save dialog, starting in
  // RutaInicial with the name Ruta; an existing file is chosen only after a confirmation. True
  // with Ruta set to the chosen full path; false when cancelled.
  static bool ElegirArchivo(QWidget* padre, QString& Ruta, const QString& RutaInicial);
  // Where the save dialog starts.
  static QString CarpetaInicialTraspaso();

  bool EnOperacion() const { return m_enOperacion; }
  const ModeloSeleccion* Modelo() const { return m_modelo; }

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void CrearControles();
  void Colocar();
  // The window over the whole inner area of the main window, from its top left corner.
  void LlenarArea();
  void IniFlex();
  void AjustarColumnas();
  void EnterInicial(int i);
  void EnterFinal(int i);
  void SalirInicial(int i);
  void SalirFinal(int i);
  void Avanzar(int i);
  bool EsFecha(int i) const;
  void EmpezarOperacion();
  void AcabarOperacion();
  void DejarCorrer();

  static constexpr int MaxCriterios = 4;

  OperacionSeleccion m_operacion;
  CondicionSql m_condicionMostrada;  // the criteria of the selection in the grid

  QGroupBox* m_fDosLimites = nullptr;
  QLabel* m_nLeyenda[MaxCriterios + 1] = {};
  QLineEdit* m_tCritPrin[MaxCriterios] = {};
  QLabel* m_nHasta[MaxCriterios] = {};
  QLineEdit* m_tCritFin[MaxCriterios] = {};
  QPushButton* m_bMostrar = nullptr;
  QLabel* m_leyendaCont = nullptr;
  QLabel* m_numCont = nullptr;
  QGroupBox* m_fUnicoLimite = nullptr;
  QComboBox* m_cIdCombo = nullptr;
  QCheckBox* m_chCrit[2] = {};
  QLabel* m_nContador = nullptr;
  QLabel* m_nLeyContador = nullptr;
  QTableView* m_flexDoc = nullptr;
  ModeloSeleccion* m_modelo = nullptr;
  QPushButton* m_bOperacion = nullptr;
  QPushButton* m_bCancelar = nullptr;

  bool m_colocado = false;
  QMdiSubWindow* m_ultimaActiva = nullptr;
  bool m_enOperacion = false;
  bool m_puedeParar = false;
  bool m_parar = false;
  QElapsedTimer m_reloj;  // since window events last ran during an operation
};
