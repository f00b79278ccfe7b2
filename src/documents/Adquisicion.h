#pragma once
// Where a document's new image comes from: a JPEG file the user chooses, or the scanner chosen
// in the options. Either way the image is checked, lands in a file and is drawn in the viewer;
// the document screen then holds it as its new image (EstadoImagen 3) and stores that file
// when the document is saved.
//
// Each failure is shown to the user here, with the catalogue's message and the cause; the
// caller only acts on the result.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "documents/DialogoTrabajo.h"
#include "documents/ImportacionPaginas.h"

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

// New pages of a document: Correcta with at least one page, whose files the caller then owns;
// otherwise no page and no file left behind.
struct ResultadoPaginas {
  EstadoAdquisicion Estado = EstadoAdquisicion::Fallida;
  QList<PaginaNueva> Paginas;
};

// The file dialog (the toolkit's own, so that it looks and works the same everywhere): title
// (101, 41) "Escollir arxiu", filter (101, 42) "Fitxer gràfic" " (*.jpg)", default suffix
// "jpg", starting in RutaInicial with the name Ruta. An open dialog takes only an existing
// file; a save dialog asks before replacing one. True with Ruta the chosen path; false when the
// user cancels.
bool ElegirArchivo(QWidget* padre, QString& Ruta, const QString& RutaInicial, bool Guardar);

// The same dialog for several files at once, of every format pages are taken from
// (FiltroImportacion), open only. True with Rutas the chosen paths, in the dialog's order;
// false when the user cancels.
bool ElegirArchivos(QWidget* padre, QStringList& Rutas, const QString& RutaInicial);

// Whether the page in the file is blank: under one dark dot in a thousand, its edges aside.
bool PaginaEnBlanco(const QString& fichero);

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

  // "Ins. Fitxer" for a document of several pages: the user chooses files (PDF, TIFF, PNG,
  // JPEG; several at once), which become pages in `carpeta` (ImportarFicheros) for a document
  // that has `paginasExistentes` pages. The work runs in a worker thread behind the busy window,
  // which tells "page n of m" and has a button that stops it.
  // Cancelled dialog: (101, 45) and Cancelada. A stop keeps nothing: Cancelada. A failure is
  // shown naming the file and the page; when pages were read before it, the same box asks
  // whether to keep them (Yes: Correcta with them; No: Fallida, their files deleted).
  ResultadoPaginas AdquirirPaginasDeFicheros(QWidget* padre, const QString& carpeta,
                                             int paginasExistentes);

  // "Adquirir" for a document of several pages: the scanner of the settings (chosen as for
  // AdquirirDeEscaner), with its resolution, image type and paper source (TwainOrigen). From a
  // feeder, page after page until it is empty, each page written into `carpeta` as it comes
  // (JPEG quality 70); from the glass, one page. The busy window tells the page being scanned
  // and has a button that stops the scan.
  // An empty feeder: (101, 35) with (101, 86), Fallida. A jam or a failure after some pages:
  // (101, 35) with the cause and (101, 87), and the pages scanned are kept (Correcta). A stop
  // keeps the pages already whole (Correcta; Cancelada when there are none): their paper has
  // gone through the feeder. A document already full: (101, 89), Fallida. Pages that came out
  // blank are offered for removal, (325, 2), Yes removing them (Cancelada if none is left).
  ResultadoPaginas AdquirirPaginasDeEscaner(QWidget* padre, const QString& carpeta,
                                            int paginasExistentes);

  // The folder the file dialog opens in: the last folder a file was taken from, else the user's
  // pictures folder (the program's own folder holds no documents on this system).
  QString CarpetaInicial() const;
  void PonerCarpetaInicial(const QString& carpeta) { m_carpeta = carpeta; }

 private:
  bool FalloFichero(int numero, const QString& descripcion);
  // The source of the settings (TwainDev), chosen first when none is, as AdquirirDeEscaner
  // tells. False after the failure was shown.
  bool ElegirFuente(QWidget* padre, QString& fuente);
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
