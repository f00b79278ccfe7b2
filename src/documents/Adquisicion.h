#pragma once
// Where a document's new image comes from: a JPEG file the user chooses, or the scanner chosen
// in the options. Either way the image is checked, lands in a file and is drawn in the viewer;
// the document screen then holds it as its new image (EstadoImagen 3) and stores that file
// when the document is saved.
//
// Each failure is shown to the user here, with the catalogue's message and the cause; the
// caller only acts on the result.

#include <QObject>
#include <QString>

#include "documents/DialogoTrabajo.h"

class QLabel;
class QProgressBar;
class QPushButton;
class VisorDocumento;

enum class EstadoAdquisicion {
  Correcta,   // an image is drawn and waits in Ruta
  Cancelada,  // the user chose no file, or stopped the scan: nothing changed
  Fallida,    // the failure was shown; the file named by the viewer may have changed only
              // when the result of a scan could not be drawn
};

struct ResultadoAdquisicion {
  EstadoAdquisicion Estado = EstadoAdquisicion::Fallida;
  QString Ruta;  // the file that holds the new image; "" unless Correcta
};

// The file dialog (the toolkit's own, so that it looks and works the same everywhere): title
// (101, 41) "Escollir arxiu", filter (101, 42) "Fitxer gràfic" " (*.jpg)", default suffix
// "jpg", starting in RutaInicial with the name Ruta. An open dialog takes only an existing
// file; a save dialog asks before replacing one. True with Ruta the chosen path; false when the
// user cancels.
bool ElegirArchivo(QWidget* padre, QString& Ruta, const QString& RutaInicial, bool Guardar);

class Adquisicion : public QObject {
  Q_OBJECT
 public:
  // The viewer the images are drawn in (may be null: the image is then only checked and
  // written).
  explicit Adquisicion(VisorDocumento* visor, QObject* parent = nullptr);

  // "Ins. Fitxer": the user chooses a JPEG file. It must be a whole JPEG that the viewer can
  // show; its bytes are then written to `destino` (the file is replaced only once complete)
  // and drawn from there. With an empty `destino` the chosen file itself is drawn and is the
  // result, as the file the document will be stored from.
  // Cancelled dialog: (101, 45) and Cancelada. Any other failure: the cause through
  // MostrarErrores, then (101, 46), and Fallida; the viewer and `destino` keep what they had.
  ResultadoAdquisicion AdquirirDeFichero(QWidget* padre, const QString& destino = QString());

  // "Adquirir": scans one page from the scanner of the settings (TwainDev) with its resolution
  // (TwainRes) and image type (ImgTwain), into `destino` (FicheroImgTemp when empty) as a JPEG
  // of quality 70, and draws it. The scan runs in a worker thread while a small modal dialog
  // shows its progress with a button that stops it.
  // No scanner: (101, 48). No scanner chosen: with one attached it becomes the chosen one; with
  // several, (101, 49) and the options, then (101, 50) if still none is chosen. A chosen scanner
  // not attached: (101, 51). A failed scan: (101, 35) with the cause; `destino` is untouched.
  // A scan the user stopped shows nothing and gives Cancelada.
  ResultadoAdquisicion AdquirirDeEscaner(QWidget* padre, const QString& destino = QString());

  // The folder the file dialog opens in: the last folder a file was taken from, else the user's
  // pictures folder (the program's own folder holds no documents on this system).
  QString CarpetaInicial() const;
  void PonerCarpetaInicial(const QString& carpeta) { m_carpeta = carpeta; }

 private:
  bool FalloFichero(int numero, const QString& descripcion);
  VisorDocumento* m_visor;
  QString m_carpeta;
};

// The scan's progress (DialogoTrabajo); Cancelado when the user asked it to stop.
class DialogoEscaneo : public DialogoTrabajo {
  Q_OBJECT
 public:
  explicit DialogoEscaneo(const QString& fuente, QWidget* parent = nullptr);
  bool Cancelado() const { return Parado(); }
};
