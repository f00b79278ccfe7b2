#pragma once
// The scanner and storage options: the drive that alternative documents are read from, the
// default scanner with its resolution, image type and paper source, and the folder of the image
// volumes, kept in the settings as CDROM, TwainDev, TwainRes, ImgTwain, TwainOrigen and
// DirImagen.
//
// Every list holds texts with an item datum. A list the dialog disabled (no drive list, no
// scanner) is stored as ValorSinOpciones ("-2"). The scanner is stored by its device name, the
// resolution by the entry's text (a number or "Lliure"), the image type by its TWAIN code (99
// for "Lliure"), the paper source by the device's own name for it (shown in the user's words
// where the name is a usual one).

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/Escaner.h"
#include "platform/Unidades.h"

class QComboBox;

// The setting of the paper source (a flatbed's glass, a document feeder).
inline const QString ClaveOrigen = QStringLiteral("TwainOrigen");
class QLabel;
class QSpinBox;
class QLineEdit;
class QPushButton;

class FOpciones : public QDialog {
  Q_OBJECT
 public:
  explicit FOpciones(QWidget* parent = nullptr);

  // Fills the dialog from the drives, the scanners and the settings. False when no scanner list
  // could be built (no scanner attached, or the scanner library failed: reported), in which case
  // the three scanner lists are disabled.
  bool LeerInformacion();
  // Checks the choices and stores them. False (with the reason shown) when a list that is
  // enabled has no selection, or the image folder is empty or names nothing that exists.
  bool GrabarInformacion();
  // Rebuilds the resolution and image type lists for the selected scanner, selecting the stored
  // values when ConRegistro. False after the failure was shown.
  bool ScannerCapacidad(bool ConRegistro);

  // What the dialog would store now (ValorOpcion of each list, the folder's text). The medium
  // is ValorSinOpciones when none is chosen (the first entry), its root otherwise.
  QString Unidad() const;
  QString Escaner() const;
  QString Resolucion() const;
  QString TipoImagen() const;
  // The device's name of the chosen paper source; ValorSinOpciones when the list is disabled
  // (the scanner offers no choice).
  QString Origen() const;
  QString CarpetaImagen() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Centrar();
  void ElegirEscaner();
  void LlenarOrigenes(const escaner::Capacidades& capacidades, bool ConRegistro);
  void MostrarModelo();
  void Escoger();
  void LlenarSoportes();
  void AnadirSoporte(const Soporte& s);
  void EscogerSoporte();
  void Aceptar();

  bool m_cargando = false;  // the lists are being filled: choosing a scanner waits
  bool m_leido = false;
  QList<escaner::Fuente> m_fuentes;
  QComboBox* m_driveSec;
  QComboBox* m_cIdScanner;
  QComboBox* m_cIdResoluciones;
  QComboBox* m_cIdTipoImg;
  QComboBox* m_cIdOrigen;
  QLabel* m_nModelo;
  QLineEdit* m_tDirImagen;
  QSpinBox* m_sNucleos = nullptr;
  QLabel* m_nArchivo;
  QPushButton* m_bEscoger;
  QPushButton* m_bCarpetaSoporte;
  QPushButton* m_bAceptar;
  QPushButton* m_bCancelar;
};

// Shows the options modally over the main window.
void MostrarOpciones(QWidget* principal);

// The text of a TWAIN pixel type code given as text: (304, 13) to (304, 16) for 0 to 3, "CMY",
// "CMYK", "YUV", "YUVK", "CIEXYZ", "LAB" for 4 to 9, "" for any other.
QString TradInd(const QString& codigo);

// The resolutions a scanner offers as list entries: its own list, or "100", "150", "200",
// "300" when it gives none; (304, 12) "Lliure" last.
QStringList ResolucionesOfrecidas(const escaner::Capacidades& capacidades);
// A paper source in the user's words: (304, 25) to (304, 28) for the usual names of the glass,
// a feeder, a feeder of both sides and a film adapter; any other name as the device gives it.
QString TextoOrigen(const QString& origen);

// The image types as TWAIN codes, in the scanner's order, with 99 ("Lliure") last.
QList<int> TiposOfrecidos(const escaner::Capacidades& capacidades);

// ValorSinOpciones for a disabled list; else the selected entry's text (mode 0) or its datum
// (mode 1).
QString ValorOpcion(const QComboBox* lista, int modo);
// Fills the list with the values 1 to NumValor, their data the indices given (1, 2, ... when
// none are given). Nothing is selected afterwards.
void CargarValoresAlt(QComboBox* Lista, int NumValor, const QStringList& Valores,
                      const QList<int>& Indices = {});
// Selects the entry whose text equals Valor, letter case aside; none when no entry does.
void ValorLista(QComboBox* Lista, const QString& Valor);
