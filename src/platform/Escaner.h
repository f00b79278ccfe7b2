#pragma once
// The scanner: the SANE devices of the machine seen as sources, what each one offers, and the
// acquisition of one page into a JPEG file.
//
// A source is named by its SANE device name ("test:0"), which is unique and is what the settings
// keep as the chosen scanner; vendor and model come beside it for the lists the user sees.
// Resolutions come from the device's "resolution" option (a word list is an offered list, a
// range is not), pixel types from its "mode" option as TWAIN codes: Lineart 0, Gray 1, Color 2;
// modes that fit no code are left out.
//
// The library is started once per process, on first use, and ended when the process ends. Every
// call into it is serialised by one lock, except the reading of a running scan once its first
// block has come, which works on that scan's own device handle. No function here shows
// anything: the callers turn the status into the user's words.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QThread;
class QTimer;

namespace escaner {

// How a call on the scanner library ended.
enum class Estado {
  Correcto,
  SinLibreria,   // the scanner library could not be started
  NoExiste,      // no source of that name (unplugged, switched off, a name of another machine)
  Ocupado,       // the source is in use by another program
  Denegado,      // the user may not use the source
  Fallo,         // any other failure of the source
};

struct Fuente {
  QString Nombre;      // device name: the scanner's product name for the program
  QString Fabricante;  // vendor
  QString Modelo;      // model
  QString Tipo;        // "flatbed scanner", "virtual device", ...
};

// The sources attached now, in the library's order. Correcto with an empty list when there is
// none. `detalle` (when given) receives the library's own text of a failure, for a report.
Estado ListarFuentes(QList<Fuente>& fuentes, QString* detalle = nullptr);

// What a source offers.
struct Capacidades {
  bool ResolucionesEnLista = false;  // the source offers a list of resolutions
  QList<int> Resoluciones;           // that list, in dots per inch, in the order given
  int ResolucionMinima = 0;          // bounds of a resolution that is no list (0: none known)
  int ResolucionMaxima = 0;
  bool TiposEnLista = false;  // the source has a list of modes
  QList<int> TiposPixel;      // TWAIN pixel type codes of those modes, in the order given
  // Where the paper is taken from, as the device names its choices ("Flatbed", "Automatic
  // Document Feeder", "ADF Duplex", ...), in its order; empty when it offers no choice.
  QStringList Origenes;
  QString OrigenActual;  // the device's own choice when opened; "" when it offers none
};

// Whether the paper source named so is a document feeder (several sheets, one after another)
// rather than the glass of a flatbed or a film adapter. The name is the device's: SANE names
// feeders "ADF ...", "Automatic Document Feeder" or "... Duplex".
bool EsAlimentador(const QString& origen);

// Opens the source, reads what it offers and closes it again.
Estado LeerCapacidades(const QString& fuente, Capacidades& capacidades,
                       QString* detalle = nullptr);

// TWAIN pixel type code of a SANE mode name, -1 for a mode no code fits.
int TipoPixelDeModo(const QString& modo);

// What a finished acquisition reports: 0 an image was written, any other value a failure.
enum Bandera : int {
  BanderaImagen = 0,
  BanderaCancelada = 1,     // cancelled by the caller
  BanderaNoExiste = 2,      // no source of that name
  BanderaOcupado = 3,       // the source is in use
  BanderaDispositivo = 4,   // the source failed or went away during the scan
  BanderaSinDocumento = 5,  // the feeder is empty, jammed or the cover is open
  BanderaFichero = 6,       // the image could not be written to the file
  BanderaFormato = 7,       // the source sends image data of a kind this program cannot read
  BanderaDenegado = 8,      // the user may not use the source
  BanderaLibreria = 9,      // the scanner library could not be started
  BanderaAlimentadorVacio = 10,  // a scan from a feeder found no sheet at its first page
};

struct PeticionEscaneo {
  QString Fuente;       // device name
  int Resolucion = 0;   // dots per inch; 0 or less keeps the source's own
  int TipoPixel = -1;   // TWAIN code 0 to 98; any other value keeps the source's own mode
  QString Fichero;      // where the JPEG goes; replaced only when a whole image was read,
                        // by a file its owner alone may read (a page of the archive)
  int Calidad = 70;     // JPEG quality
  QString Origen = {};  // paper source, by the device's name for it; "" keeps the device's own
  // Pages mode, when set (Fichero is then not used): every page goes into a new file of this
  // folder as soon as it is read. From a feeder the scan goes on page after page until the
  // feeder is empty (or MaximoPaginas); from any other source it takes one page. A line-art
  // page (one bit a dot) is written as a one-bit PNG, any other as a JPEG.
  QString Carpeta = {};
  int MaximoPaginas = 1023;
};

// One acquisition at a time, in a worker thread. Start it with Iniciar; Progreso comes at most
// a few times per second while the page is read; Terminado comes once per started scan, on the
// thread that owns this object, after the worker is done with the file and the device.
class Escaneo : public QObject {
  Q_OBJECT
 public:
  explicit Escaneo(QObject* parent = nullptr);
  // A scan still running is cancelled and waited for; its Terminado is not delivered.
  ~Escaneo() override;

  // Starts the scan. False (and nothing starts) when one is already running or the request
  // names no source, or neither a file nor a folder.
  bool Iniciar(const PeticionEscaneo& peticion);
  // Asks a running scan to stop; it ends with BanderaCancelada unless the image was already
  // complete. The scan stops at its next block of data; a device that sends nothing more for a
  // second is cancelled in the backend itself. Nothing when no scan runs.
  void Cancelar();
  bool EnCurso() const;

  // Library's own text of the last failure, for a report; empty after a good scan.
  QString Detalle() const { return m_detalle; }
  // Pages mode: the files of the pages written, in order, once Terminado has come; also after
  // a failure or a stop, which leave the pages read before them. The caller owns the files.
  QStringList Paginas() const { return m_paginas; }

 signals:
  // Share of the page read, 0 to 100; -1 while the source cannot tell the page's length.
  void Progreso(int porcentaje);
  // Pages mode: the page being read now, from 1.
  void PaginaEnCurso(int numero);
  // 0 in pages mode when at least one page was written and the scan ended as it should (a
  // feeder that ran out of paper after its first sheet).
  void Terminado(int bandera);

 private:
  struct Trabajo;
  void Vigilar();
  void Finalizar();

  std::shared_ptr<Trabajo> m_trabajo;
  QThread* m_hilo = nullptr;
  QTimer* m_reloj;
  int m_ultimoProgreso = -2;
  int m_ultimaPagina = 0;
  QString m_detalle;
  QStringList m_paginas;
};

}  // namespace escaner
