#pragma once
// Backup and restore of the archive as utilities screens (maintenance/CopiaSeguridad.h): one
// screen in two ways. Backing up names the folder that holds the dated backups and runs while
// the program and the other workstations keep working; restoring names one backup (or the folder
// of backups, whose latest is taken), closes the other screens and the shared connection, puts
// the backup in place and opens the archive again; it lists the replaced archives kept aside
// (put back or discarded from there), restores chosen documents from a backup into the archive
// and opens a backup in a folder of its own (maintenance/Restauracion.h). A backup's screen also
// shows when every file
// is next compared whole (and offers it now), and how many older backups are kept.

#include <functional>

#include "maintenance/PantallaTrabajo.h"
#include "maintenance/Restauracion.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class QLineEdit;
class QPushButton;

class MCopiaSeguridad : public PantallaTrabajo {
  Q_OBJECT
 public:
  explicit MCopiaSeguridad(bool restaurar, QWidget* parent = nullptr);

  void PonerCarpeta(const QString& carpeta);
  // Runs the backup or the restore on the folder shown; the end is told in a message box.
  // True when done.
  bool Ejecutar();

 protected:
  void PonerControles(bool trabajando) override;
  void Medir(QWidget* marco) override;
  QWidget* FocoInicial() override;

 private:
  bool Copiar(const QString& carpeta);
  bool Restaurar(const QString& carpeta);
  bool Avance(int porcentaje, const QString& detalle);
  void Examinar();
  // The schedule of whole comparisons of the backups in the folder shown.
  void MostrarCalendario();

  bool m_restaurar;
  QLabel* m_lExplicacion;
  QLabel* m_lCarpeta;
  QLineEdit* m_tCarpeta;
  QPushButton* m_bExaminar;
  QPushButton* m_bIniciar;
  QLabel* m_nVerificacion = nullptr;
  QCheckBox* m_chVerificar = nullptr;
  QSpinBox* m_tRecientes = nullptr;
  QSpinBox* m_tSemanales = nullptr;
  QSpinBox* m_tMensuales = nullptr;
  QLabel* m_lRetencion = nullptr;

  // Restoring: the kept replaced archives, chosen documents and a folder of its own.
 public:
  // The backup named on the screen (the folder of backups stands for its latest).
  QString CopiaElegida() const;
  // Copies the chosen documents' codes (as typed) from the backup into the archive.
  bool RestaurarDocumentosDe(const QString& codigos);
  // Restores the backup into the folder, as a separate archive.
  bool RestaurarEnOtraCarpeta(const QString& carpeta);
  void MostrarApartados();

 private:
  void ConstruirRestauracion(class QVBoxLayout* capa);
  // Closes what holds the archive's files, runs the work and opens the archive again; false
  // (the work not run) when a screen kept its change by refusing to close.
  bool ConArchivoCerrado(const std::function<ResultadoRestauracion()>& trabajo,
                         ResultadoRestauracion& r);
  void DescartarElegido();
  void ReponerElegido();
  class QListWidget* m_listaApartados = nullptr;
  QPushButton* m_bDescartar = nullptr;
  QPushButton* m_bReponer = nullptr;
  QPushButton* m_bDocumentos = nullptr;
  QPushButton* m_bEnCarpeta = nullptr;
};
