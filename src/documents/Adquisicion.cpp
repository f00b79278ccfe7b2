/*
 * Brings images into the program from JPEG files, from importable files or from a scanner. The two
 * single-image methods check or scan one picture and load it into the viewer when there is one;
 * the two page methods return a list of page files for the caller to store. Imports run on a
 * worker thread and scans report by signals, both behind a modal busy window whose end lets the
 * method go on and judge the outcome. The scanner methods share the choice of source and the
 * settings' request, and the file methods share the folder last used.
 */
#include "documents/Adquisicion.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "data/Contadores.h"
#include "data/Conversiones.h"
#include "documents/FOpciones.h"
#include "documents/ImagenJpeg.h"
#include "documents/MensajesEscaner.h"
#include "documents/VisorDocumento.h"
#include "platform/Escaner.h"
#include "platform/FicherosPrivados.h"
#include "platform/ImagenPagina.h"
#include "base/Registro.h"
#include "volumes/OriginalesDocumento.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr int ErrorImagenNoValida = 481;

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

// The literal title these boxes carry, not the catalogue's (0, 3).
const QString TituloError = QStringLiteral("Error");

// Override cursors stack, so each one set must be restored once. The destructor does that on every
// way out of the block, and copying is barred because a copy would restore a second time.
class CursorEspera {
 public:
  CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorEspera() { QApplication::restoreOverrideCursor(); }
  CursorEspera(const CursorEspera&) = delete;
  CursorEspera& operator=(const CursorEspera&) = delete;
};

void Error(qint32 pantalla, qint32 literal, const QString& titulo) {
  Mensaje(Traduccion.SustMen(pantalla, literal), QMessageBox::Critical, titulo);
}

// A scan of the source with the settings' resolution, image type and paper source, as JPEG
// quality 70.
escaner::PeticionEscaneo PeticionDeAjustes(const QString& fuente) {
  escaner::PeticionEscaneo peticion;
  peticion.Fuente = fuente;
  peticion.Calidad = 70;
  const double resolucion = ValorNumero(LeerClaveReg(QStringLiteral("TwainRes")));
  // Zero or less leaves the request's own default resolution. A fraction is cut, not rounded:
  // 200.9 asks for 200.
  if (resolucion > 0) peticion.Resolucion = int(resolucion);
  const double tipo = ValorNumero(LeerClaveReg(QStringLiteral("ImgTwain")));
  // Only 0 to 98 is taken as an image type; 99 and above, like a negative number, leave the
  // request's default.
  if (tipo >= 0 && tipo < 99) peticion.TipoPixel = int(tipo);
  // "-1" (never chosen) and "-2" (the scanner offers no choice) keep the device's own.
  const QString origen = LeerClaveReg(ClaveOrigen);
  if (!origen.isEmpty() && origen != QLatin1String("-1") && origen != ValorSinOpciones)
    peticion.Origen = origen;
  return peticion;
}

// Where an import stands, written by its worker and read by the busy window's clock.
struct AvanceCompartido {
  // Guards `avance`, which has several fields and a string and must not be copied while the worker
  // is halfway through replacing it.
  QMutex cerrojo;
  AvanceImportacion avance;
  // Goes the other way, from the window to the worker. Being atomic, it needs no lock.
  std::atomic<bool> parar{false};
};

}  // namespace

bool ElegirArchivos(QWidget* padre, QStringList& Rutas, const QString& RutaInicial) {
  QFileDialog dialogo(padre ? padre : QApplication::activeWindow(), Traduccion.SustMen(101, 41),
                      RutaInicial);
  dialogo.setObjectName(QStringLiteral("Dialogo"));
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setNameFilter(FiltroImportacion());
  dialogo.setAcceptMode(QFileDialog::AcceptOpen);
  dialogo.setFileMode(QFileDialog::ExistingFiles);
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return false;
  // Cleared only after the user accepts, so a cancelled dialog leaves the caller's list as it was.
  Rutas.clear();
  for (const QString& r : dialogo.selectedFiles()) Rutas.append(Nativa(r));
  return true;
}

bool ElegirArchivo(QWidget* padre, QString& Ruta, const QString& RutaInicial, bool Guardar) {
  QFileDialog dialogo(padre ? padre : QApplication::activeWindow(), Traduccion.SustMen(101, 41),
                      RutaInicial);
  dialogo.setObjectName(QStringLiteral("Dialogo"));
  // The toolkit's own dialog on every system: the same look and keys everywhere.
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setNameFilter(Traduccion.SustMen(101, 42) + QStringLiteral(" (*.jpg)"));
  // A name typed without an extension gets this one: "foto" becomes "foto.jpg".
  dialogo.setDefaultSuffix(QStringLiteral("jpg"));
  dialogo.setAcceptMode(Guardar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // A file to be saved need not exist yet; one to be opened must.
  dialogo.setFileMode(Guardar ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!Ruta.isEmpty()) dialogo.selectFile(Ruta);
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return false;
  Ruta = Nativa(dialogo.selectedFiles().constFirst());
  return true;
}

Adquisicion::Adquisicion(VisorDocumento* visor, QObject* parent)
    : QObject(parent), m_visor(visor) {}

QString Adquisicion::CarpetaInicial() const {
  // The remembered folder is tested each time, as it may have been removed or unmounted since. The
  // pictures folder comes next and the home folder last.
  if (!m_carpeta.isEmpty() && QFileInfo(m_carpeta).isDir()) return m_carpeta;
  const QString imagenes = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!imagenes.isEmpty() && QFileInfo(imagenes).isDir()) return Nativa(imagenes);
  return Nativa(QDir::homePath());
}

bool Adquisicion::FalloFichero(int numero, const QString& descripcion) {
  // With number 0 nothing new is recorded, and the boxes tell whatever error is already pending.
  if (numero != 0) PonerErrorEjecucion(numero, descripcion);
  MostrarErrores();
  Error(101, 46, TituloError);
  return false;
}

// Runs its checks from cheapest to dearest: the file can be read, its JPEG structure holds, its
// size is known and fits the viewer, and it decodes. Only then is `destino` written and the viewer
// loaded.
ResultadoAdquisicion Adquisicion::AdquirirDeFichero(QWidget* padre, const QString& destino) {
  const ResultadoAdquisicion fallida{EstadoAdquisicion::Fallida, {}};
  QString ruta;
  if (!ElegirArchivo(padre, ruta, PonerBarra(CarpetaInicial()), false)) {
    Error(101, 45, TituloError);
    return {EstadoAdquisicion::Cancelada, {}};
  }
  // Remembered as soon as a file is chosen, even if that file is then refused, so the next dialog
  // opens where the user was looking.
  m_carpeta = Nativa(QFileInfo(ruta).absolutePath());

  // The bytes are read once: what is checked is what is written and stored.
  QFile fichero(ruta);
  if (!fichero.exists()) {
    FalloFichero(ErrorFicheroNoEncontrado,
                 TextoIdioma(QStringLiteral("No es troba el fitxer %1"),
                             QStringLiteral("No se encuentra el fichero %1"))
                     .arg(Nativa(ruta)));
    return fallida;
  }
  if (!fichero.open(QIODevice::ReadOnly)) {
    FalloFichero(ErrorAccesoFichero, TextoIdioma(QStringLiteral("No es pot llegir el fitxer %1"),
                                                 QStringLiteral("No se puede leer el fichero %1"))
                                         .arg(Nativa(ruta)));
    return fallida;
  }
  QByteArray datos = fichero.readAll();
  fichero.close();

  switch (ComprobarJpeg(datos)) {
    case EstadoJpeg::Completo:
      break;
    case EstadoJpeg::NoEsJpeg:
      FalloFichero(ErrorImagenNoValida,
                   TextoIdioma(QStringLiteral("El fitxer %1 no és una imatge JPEG"),
                               QStringLiteral("El fichero %1 no es una imagen JPEG"))
                       .arg(Nativa(ruta)));
      return fallida;
    case EstadoJpeg::Truncado:
    case EstadoJpeg::Danado:
      FalloFichero(ErrorImagenNoValida,
                   TextoIdioma(QStringLiteral("La imatge del fitxer %1 està incompleta o malmesa"),
                               QStringLiteral("La imagen del fichero %1 está incompleta o dañada"))
                       .arg(Nativa(ruta)));
      return fallida;
  }
  QBuffer bufer(&datos);
  bufer.open(QIODevice::ReadOnly);
  // The format is named so that the reader uses the JPEG decoder and no other.
  QImageReader lector(&bufer, "jpeg");
  // The size comes from the header without decoding the picture, so an image too large for the
  // viewer is refused before memory is spent on its dots. An unreadable header gives an invalid
  // size, which isEmpty also catches.
  const QSize tamano = lector.size();
  if (!lector.canRead() || tamano.isEmpty()) {
    FalloFichero(ErrorImagenNoValida,
                 TextoIdioma(QStringLiteral("El fitxer %1 no és una imatge vàlida"),
                             QStringLiteral("El fichero %1 no es una imagen válida"))
                     .arg(Nativa(ruta)));
    return fallida;
  }
  if (m_visor && !m_visor->CabeImagen(tamano)) {
    FalloFichero(0, {});
    return fallida;
  }
  // A JPEG whose segments hold together may still carry data no decoder can use (a table
  // turned over): it is decoded here, before `destino` is replaced, so that such a file leaves
  // the image in hand as it was and the message names the file the user chose.
  if (QImage prueba; !lector.read(&prueba)) {
    FalloFichero(ErrorImagenNoValida,
                 TextoIdioma(QStringLiteral("El fitxer %1 no és una imatge vàlida"),
                             QStringLiteral("El fichero %1 no es una imagen válida"))
                     .arg(Nativa(ruta)));
    return fallida;
  }
  bufer.close();

  QString imagen = ruta;
  // With no `destino` the user's own file is loaded where it lies and no copy is made.
  if (!destino.isEmpty()) {
    // The copy is the temporary image, which must stay the owner's only like any image the
    // archive deciphers into it.
    QSaveFile copia(destino);
    // The order matters: permissions are narrowed before the first byte is written, and commit
    // puts the new file in place of the old only at the end. If any step fails the rest are
    // skipped and `destino` keeps its former content.
    if (!copia.open(QIODevice::WriteOnly) || !HacerPrivado(copia) ||
        copia.write(datos) != datos.size() || !copia.commit()) {
      FalloFichero(ErrorAccesoFichero,
                   TextoIdioma(QStringLiteral("No s'ha pogut escriure el fitxer %1"),
                               QStringLiteral("No se ha podido escribir el fichero %1"))
                       .arg(Nativa(destino)));
      return fallida;
    }
    imagen = destino;
  }
  if (m_visor && !m_visor->CargarImagen(imagen)) {
    Error(101, 46, TituloError);
    return fallida;
  }
  return {EstadoAdquisicion::Correcta, imagen};
}

// Lists the scanners present, takes the one stored in the settings and looks it up in that list.
// `fuente` is written only on success, and every failure has been shown to the user by the time
// this returns false.
bool Adquisicion::ElegirFuente(QWidget* padre, QString& fuente) {
  const QString tituloError = Traduccion.SustMen(0, 3);
  QList<escaner::Fuente> fuentes;
  escaner::Estado estado;
  {
    // The block ends the wait cursor before any message box can open.
    CursorEspera espera;
    estado = escaner::ListarFuentes(fuentes);
  }
  if (estado != escaner::Estado::Correcto) {
    PonerErrorEscaner(estado, QString());
    MostrarErrores();
    return false;
  }
  if (fuentes.isEmpty()) {
    Error(101, 48, tituloError);
    return false;
  }

  QString elegido = LeerClaveReg(QStringLiteral("TwainDev"));
  if (elegido == QLatin1String("-1")) {
    // A single scanner leaves nothing to choose: it is taken and stored, so that later scans find
    // it in the settings.
    if (fuentes.size() == 1) {
      elegido = fuentes.constFirst().Nombre;
      GrabarClaveReg(QStringLiteral("TwainDev"), elegido);
    } else {
      Error(101, 49, Traduccion.SustMen(101, 24));
      // The choice is made in the options window, which gives nothing back here. The setting is
      // read again, and a "-1" still there means that the user chose none.
      MostrarOpciones(padre ? padre->window() : QApplication::activeWindow());
      elegido = LeerClaveReg(QStringLiteral("TwainDev"));
      if (elegido == QLatin1String("-1")) {
        Error(101, 50, tituloError);
        return false;
      }
    }
  }
  // Letter case aside; of several equal names the last one counts.
  qsizetype indice = -1;
  for (qsizetype i = 0; i < fuentes.size(); ++i)
    if (fuentes.at(i).Nombre.compare(elegido, Qt::CaseInsensitive) == 0) indice = i;
  // Reached when the stored scanner is not among those present now, for instance because it is
  // switched off.
  if (indice < 0) {
    Error(101, 51, tituloError);
    return false;
  }
  // The name as the scanner list spells it is handed back, not the stored one, which may differ in
  // case.
  fuente = fuentes.at(indice).Nombre;
  return true;
}

// Scans a single image into `destino`, or into the temporary image when none is given, and waits
// in the busy window until the scan says that it has ended.
ResultadoAdquisicion Adquisicion::AdquirirDeEscaner(QWidget* padre, const QString& destino) {
  const ResultadoAdquisicion fallida{EstadoAdquisicion::Fallida, {}};
  const QString fichero = destino.isEmpty() ? FicheroImgTemp : destino;
  const QString tituloError = Traduccion.SustMen(0, 3);

  QString fuente;
  if (!ElegirFuente(padre, fuente)) return fallida;

  escaner::PeticionEscaneo peticion = PeticionDeAjustes(fuente);
  peticion.Fichero = fichero;

  escaner::Escaneo escaneo;
  DialogoEscaneo dialogo(peticion.Fuente, padre ? padre : QApplication::activeWindow());
  // Starts as a device failure, so a scan that does not start, or a window that closes without
  // Terminado, is not mistaken for a good image.
  int bandera = escaner::BanderaDispositivo;
  connect(&escaneo, &escaner::Escaneo::Progreso, &dialogo, &DialogoEscaneo::PonerProgreso);
  connect(&escaneo, &escaner::Escaneo::Terminado, &dialogo, [&](int b) {
    // Set before the window is told to end, so that the value is there when exec returns.
    bandera = b;
    dialogo.Terminar();
  });
  connect(&dialogo, &DialogoTrabajo::Parar, &escaneo, &escaner::Escaneo::Cancelar);
  if (escaneo.Iniciar(peticion)) dialogo.exec();

  if (bandera == escaner::BanderaImagen) {
    if (m_visor && !m_visor->CargarImagen(fichero)) return fallida;
    return {EstadoAdquisicion::Correcta, fichero};
  }
  // A cancelled scan passes in silence only when the user asked for it in this window. The same
  // flag without that falls through to the error box.
  if (bandera == escaner::BanderaCancelada && dialogo.Cancelado())
    return {EstadoAdquisicion::Cancelada, {}};
  Mensaje(Traduccion.SustMen(101, 35) + QLatin1Char('\n') +
              TextoBanderaEscaner(bandera, peticion.Fuente, fichero),
          QMessageBox::Critical, tituloError);
  return fallida;
}

// Imports the chosen files on a worker thread, as many times as the user's answers require. On
// Correcta the page files in the result pass to the caller; on the other ways out they are deleted
// here.
ResultadoPaginas Adquisicion::AdquirirPaginasDeFicheros(QWidget* padre, const QString& carpeta,
                                                        int paginasExistentes) {
  QStringList rutas;
  if (!ElegirArchivos(padre, rutas, PonerBarra(CarpetaInicial()))) {
    Error(101, 45, TituloError);
    return {EstadoAdquisicion::Cancelada, {}};
  }
  m_carpeta = Nativa(QFileInfo(rutas.constFirst()).absolutePath());

  // A file is kept whole in one row of a volume: one larger than a row can take is refused.
  OpcionesImportacion opciones;
  opciones.BytesMaximos = BytesMaximosOriginal;
  // The import runs again when the user gives a PDF's password or takes the first pages of a
  // file that has too many: nothing of a run that stopped there was kept.
  for (;;) {
    // Made anew on each turn, so neither a stop nor the progress of an earlier run reaches this
    // one. The worker holds its own share of both objects.
    auto compartido = std::make_shared<AvanceCompartido>();
    auto resultado = std::make_shared<ResultadoImportacion>();
    DialogoTrabajo dialogo({"DImportacion", Traduccion.SustMen(101, 8),
                            Traduccion.SustMen(101, 83).arg(QFileInfo(rutas.constFirst()).fileName()),
                            Traduccion.SustMen(101, 84), Traduccion.SustMen(101, 38), "Progreso",
                            "BCancelar"},
                           padre ? padre : QApplication::activeWindow());
    dialogo.PonerProgreso(0);
    // The worker only writes where it is; the window looks a few times a second.
    QTimer reloj;
    reloj.setInterval(100);
    connect(&reloj, &QTimer::timeout, &dialogo, [&dialogo, compartido] {
      AvanceImportacion a;
      {
        QMutexLocker l(&compartido->cerrojo);
        // Copied under the lock and used after it is released, so the worker does not wait while
        // the window repaints.
        a = compartido->avance;
      }
      // No file count yet means that the worker has not reported; the window keeps its opening
      // text.
      if (a.Ficheros <= 0) return;
      // The page count of this file is not known yet, so only its name is told.
      if (a.Paginas <= 0) {
        dialogo.PonerTexto(Traduccion.SustMen(101, 83).arg(a.Nombre));
      } else {
        // `Pagina` counts the pages done, so the one in hand is the next. The cap keeps the end
        // right: 5 done of 5 shows 5, not 6.
        const int pagina = std::min(a.Pagina + 1, a.Paginas);
        dialogo.PonerTexto(Traduccion.SustMen(101, 82).arg(QString::number(pagina),
                                                           QString::number(a.Paginas), a.Nombre));
      }
      const double hecho = a.Paginas > 0 ? double(a.Pagina) / a.Paginas : 0.0;
      // Each file weighs the same whatever its length. In the second of four files, with 5 of 10
      // pages done, this is 100 * (2 - 1 + 0.5) / 4 = 37.5, shown as 37.
      dialogo.PonerProgreso(int(100.0 * (a.Fichero - 1 + hecho) / a.Ficheros));
    });
    // Only raises the flag. The worker sees it at its next progress report, whose false answer
    // asks the import to stop.
    connect(&dialogo, &DialogoTrabajo::Parar, &dialogo, [compartido] { compartido->parar = true; });
    // Everything is captured by value, so the worker has its own copies of the paths and options
    // and shares only the two objects made for this run.
    QThread* hilo = QThread::create([=] {
      *resultado = ImportarFicheros(rutas, carpeta, paginasExistentes,
                                    [compartido](const AvanceImportacion& a) {
                                      QMutexLocker l(&compartido->cerrojo);
                                      compartido->avance = a;
                                      return !compartido->parar.load();
                                    },
                                    opciones);
    });
    hilo->setObjectName(QStringLiteral("Importacion"));
    // Queued, so it runs in the window's own thread and inside its event loop. An import that ends
    // before exec begins still closes the window.
    connect(hilo, &QThread::finished, &dialogo, &DialogoTrabajo::Terminar, Qt::QueuedConnection);
    hilo->start();
    reloj.start();
    dialogo.exec();
    reloj.stop();
    // The thread must have ended before `resultado` is read and before the thread object is
    // deleted, however the window came to close.
    hilo->wait();
    delete hilo;

    ResultadoImportacion& r = *resultado;
    // Asked once per file. If the password given fails, the file is already in `Claves` and the
    // next branch ends the import with a message.
    if (r.Fallo == FalloImportacion::PdfConClave && !opciones.Claves.contains(r.Fichero)) {
      // The next run starts again from the first file, so the pages of this one would be left over
      // as duplicates.
      BorrarPaginas(r.Paginas);
      bool aceptada = false;
      const QString clave = QInputDialog::getText(
          padre, Traduccion.SustMen(324, 8), Traduccion.SustMen(324, 7).arg(Nativa(r.Fichero)),
          QLineEdit::Password, {}, &aceptada);
      if (!aceptada || clave.isEmpty()) return {EstadoAdquisicion::Cancelada, {}};
      // Earlier passwords stay in the map, so with several protected files each run gets past
      // those already answered and stops at the next.
      opciones.Claves.insert(r.Fichero, clave.toUtf8());
      continue;
    }
    if (r.Fallo == FalloImportacion::PdfConClave) {
      BorrarPaginas(r.Paginas);
      Mensaje(Traduccion.SustMen(324, 9).arg(Nativa(r.Fichero)), QMessageBox::Critical,
              Traduccion.SustMen(0, 3));
      return {EstadoAdquisicion::Fallida, {}};
    }
    // Told before any page of the file was read: the user may take its first pages.
    if (r.Fallo == FalloImportacion::DemasiadasPaginas && r.PaginasFichero > 0 && r.Sitio > 0 &&
        !opciones.Recortar) {
      BorrarPaginas(r.Paginas);
      const auto respuesta = Mensaje(
          Traduccion.SustMen(324, 6).arg(Nativa(r.Fichero), QString::number(r.PaginasFichero),
                                         QString::number(PaginasMaximas), QString::number(r.Sitio)),
          QMessageBox::Question, Traduccion.SustMen(0, 7), QMessageBox::Yes | QMessageBox::No,
          QMessageBox::No);
      if (respuesta != QMessageBox::Yes) return {EstadoAdquisicion::Cancelada, {}};
      // Holds for the whole selection and not just this file: the question is not put again in the
      // runs that follow.
      opciones.Recortar = true;
      continue;
    }
    switch (r.Fallo) {
      case FalloImportacion::Ninguno:
        return {EstadoAdquisicion::Correcta, r.Paginas};
      case FalloImportacion::Parado:
        // A stop by the user discards even the finished pages, unlike a stopped scan, which keeps
        // them.
        BorrarPaginas(r.Paginas);
        return {EstadoAdquisicion::Cancelada, {}};
      default:
        break;
    }
    const QString texto = TextoFalloImportacion(r);
    if (r.Paginas.isEmpty()) {
      Mensaje(texto, QMessageBox::Critical, Traduccion.SustMen(0, 3));
      return {EstadoAdquisicion::Fallida, {}};
    }
    // Nothing is stored half without the user's word: the pages read so far, or none.
    const auto respuesta =
        Mensaje(texto + QStringLiteral("\n\n") +
                    Traduccion.SustMen(101, 81).arg(QString::number(r.Paginas.size())),
                QMessageBox::Warning, Traduccion.SustMen(0, 7),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Partial pages accepted by the user are returned as Correcta, so the caller treats them like
    // a whole import.
    if (respuesta == QMessageBox::Yes) return {EstadoAdquisicion::Correcta, r.Paginas};
    BorrarPaginas(r.Paginas);
    return {EstadoAdquisicion::Fallida, {}};
  }
}

// Counts the dark dots of a reduced grey copy, leaving out a margin on each side, and calls the
// page blank when they are very few.
bool PaginaEnBlanco(const QString& fichero) {
  // Seen small, in grey: a sheet's dust and the scanner's noise are a few dots, a line of text
  // already hundreds. The edges (a shadow of the sheet's border, a punched hole) do not count.
  const ImagenPagina leida = LeerImagenPaginaFichero(fichero, QSize(400, 400));
  // A page that cannot be read is not called blank, so it is never offered for removal.
  if (leida.Estado != EstadoImagenPagina::Correcta) return false;
  const QImage gris = leida.Imagen.convertToFormat(QImage::Format_Grayscale8);
  // A twentieth is left out on each side. An image of 283 by 400 dots loses 14 and 20, which
  // leaves 255 by 360, or 91800 dots to count.
  const int mx = gris.width() / 20, my = gris.height() / 20;
  qint64 oscuros = 0, total = 0;
  for (int y = my; y < gris.height() - my; ++y) {
    // Grayscale8 has one byte per dot, from 0 for black to 255 for white, so the column indexes
    // the line directly.
    const uchar* linea = gris.constScanLine(y);
    for (int x = mx; x < gris.width() - mx; ++x, ++total)
      if (linea[x] < 128) ++oscuros;
  }
  // Multiplying keeps the test in whole numbers. Of 91800 dots, 91 dark ones still pass as blank
  // (91000 < 91800) and 92 do not. An empty image has no dots and is not blank.
  return total > 0 && oscuros * 1000 < total;  // under one dot in a thousand
}

namespace {

// Pages of a feeder that came out blank (the back of a one-sided sheet, a separator) are
// offered for removal; the user decides, and without a word from the user nothing goes.
void OfrecerQuitarEnBlanco(QList<PaginaNueva>& paginas) {
  QStringList numeros;
  QList<int> blancas;
  for (int i = 0; i < paginas.size(); ++i) {
    if (!PaginaEnBlanco(paginas.at(i).Fichero)) continue;
    // Positions from 0 are kept for the removal, while the user is shown page numbers from 1.
    blancas.append(i);
    numeros.append(QString::number(i + 1));
  }
  if (blancas.isEmpty()) return;
  if (Mensaje(Traduccion.SustMen(325, 2).arg(numeros.join(QStringLiteral(", "))),
              QMessageBox::Question, Traduccion.SustMen(0, 7),
              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
    return;
  // From the last to the first, so that a removal does not shift the positions still to come. With
  // blanks at 1 and 3 of four pages, removing 1 first would leave no position 3.
  for (qsizetype k = blancas.size() - 1; k >= 0; --k) {
    // The file goes before its entry, which holds the only path to it here.
    QFile::remove(paginas.at(blancas.at(k)).Fichero);
    paginas.removeAt(blancas.at(k));
  }
}

}  // namespace

// Scans page after page into `carpeta`. Pages finished before a stop or a failure are kept and
// returned as Correcta, so that sheets already fed need not be scanned again.
ResultadoPaginas Adquisicion::AdquirirPaginasDeEscaner(QWidget* padre, const QString& carpeta,
                                                       int paginasExistentes) {
  const QString tituloError = Traduccion.SustMen(0, 3);
  // Checked before the scanner is touched; it also ensures that the limit worked out below is at
  // least 1.
  if (paginasExistentes >= PaginasMaximas) {
    Error(101, 89, tituloError);
    return {EstadoAdquisicion::Fallida, {}};
  }
  QString fuente;
  if (!ElegirFuente(padre, fuente)) return {EstadoAdquisicion::Fallida, {}};

  escaner::PeticionEscaneo peticion = PeticionDeAjustes(fuente);
  peticion.Carpeta = carpeta;
  peticion.MaximoPaginas = PaginasMaximas - paginasExistentes;

  escaner::Escaneo escaneo;
  // The scan's own busy window, telling the page in hand.
  DialogoEscaneo dialogo(fuente, padre ? padre : QApplication::activeWindow());
  dialogo.PonerTexto(Traduccion.SustMen(101, 85).arg(QStringLiteral("1"), fuente));
  // Stays a device failure unless Terminado brings another outcome.
  int bandera = escaner::BanderaDispositivo;
  connect(&escaneo, &escaner::Escaneo::Progreso, &dialogo, &DialogoTrabajo::PonerProgreso);
  connect(&escaneo, &escaner::Escaneo::PaginaEnCurso, &dialogo, [&](int numero) {
    dialogo.PonerTexto(Traduccion.SustMen(101, 85).arg(QString::number(numero), fuente));
    // The bar follows one page at a time and goes back to zero for each.
    dialogo.PonerProgreso(0);
  });
  connect(&escaneo, &escaner::Escaneo::Terminado, &dialogo, [&](int b) {
    bandera = b;
    dialogo.Terminar();
  });
  connect(&dialogo, &DialogoTrabajo::Parar, &escaneo, &escaner::Escaneo::Cancelar);
  if (escaneo.Iniciar(peticion)) dialogo.exec();

  QList<PaginaNueva> paginas;
  // Collected before the flag is looked at, since each outcome below depends on whether any page
  // was finished.
  for (const QString& f : escaneo.Paginas()) paginas.append(PaginaNueva{f, {}, {}});
  if (bandera == escaner::BanderaImagen && !paginas.isEmpty()) {
    OfrecerQuitarEnBlanco(paginas);
    // If every page was blank and the user let them all go, nothing is left to store and the
    // result counts as cancelled.
    return {paginas.isEmpty() ? EstadoAdquisicion::Cancelada : EstadoAdquisicion::Correcta,
            paginas};
  }
  // Here the pages done so far are kept without the offer to remove blanks.
  if (bandera == escaner::BanderaCancelada && dialogo.Parado()) {
    return {paginas.isEmpty() ? EstadoAdquisicion::Cancelada : EstadoAdquisicion::Correcta,
            paginas};
  }
  QString texto = Traduccion.SustMen(101, 35) + QLatin1Char('\n') +
                  TextoBanderaEscaner(bandera, fuente, carpeta);
  if (paginas.isEmpty()) {
    Mensaje(texto, QMessageBox::Critical, tituloError);
    return {EstadoAdquisicion::Fallida, {}};
  }
  // The failure is still told, along with the number of pages saved from it.
  texto += QLatin1Char('\n') + Traduccion.SustMen(101, 87).arg(QString::number(paginas.size()));
  Mensaje(texto, QMessageBox::Warning, tituloError);
  return {EstadoAdquisicion::Correcta, paginas};
}

// Gives the general busy window its texts for a scan. The progress and the end come from the
// connections that each scanning method makes.
DialogoEscaneo::DialogoEscaneo(const QString& fuente, QWidget* parent)
    : DialogoTrabajo(
          {"DEscaneo", Traduccion.SustMen(101, 7),
           TextoIdioma(QStringLiteral("Escanejant la imatge amb l'escàner %1..."),
                       QStringLiteral("Escaneando la imagen con el escáner %1..."))
               .arg(fuente),
           TextoIdioma(QStringLiteral("Cancel·lant l'escanejat..."),
                       QStringLiteral("Cancelando el escaneado...")),
           Traduccion.SustMen(101, 38), "Progreso", "BCancelar"},
          parent) {
  PonerProgreso(0);
}
