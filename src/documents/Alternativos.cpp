#include "documents/Alternativos.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "base/Carpetas.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "documents/ExportacionOriginales.h"
#include "documents/PdfBuscable.h"
#include "documents/PdfPaginas.h"
#include "platform/FicherosPrivados.h"
#include "platform/Rutas.h"
#include "platform/Unidades.h"
#include "printing/Impresora.h"
#include "volumes/VolumenesImagen.h"

namespace {

const QString MarcaAlternativo = QStringLiteral("$$$");

void ErrorPropio(int numero, const QString& texto) {
  Conexion.LimpiarErrores();
  PonerErrorEjecucion(numero, texto);
}

QString CarpetaInicialExportacion() {
  QString carpeta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir()) carpeta = QDir::homePath();
  return carpeta;
}

// The file the export writes, and whether as the image, as a searchable PDF of the page, or as
// the PDF of every page.
struct DestinoExportacion {
  QString Ruta;  // "" when the user cancels
  bool Pdf = false;
  bool Todas = false;
  bool Original = false;  // the page's original file, byte for byte
};

// ElegirArchivo as a save dialog offering the image as it is (JPEG, or PNG for a page stored as
// one) or a searchable PDF, and the whole document's PDF for a document of several pages. The
// name's own extension decides between image and PDF; a name without one takes the chosen
// filter's.
// A page of an imported file is offered as its original too (`extensionOriginal`, "" for none).
DestinoExportacion ElegirDestino(QWidget* ventana, const QString& extensionImagen, bool varias,
                                 const QString& extensionOriginal = {}) {
  const QString filtroImagen =
      Traduccion.SustMen(101, 42) + QStringLiteral(" (*.") + extensionImagen + QLatin1Char(')');
  const QString filtroOriginal = Traduccion.SustMen(324, 3) + QStringLiteral(" (*.") +
                                 extensionOriginal + QLatin1Char(')');
  const QString filtroPdf = Traduccion.SustMen(101, 57) + QStringLiteral(" (*.pdf)");
  const QString filtroTodas = Traduccion.SustMen(101, 94) + QStringLiteral(" (*.pdf)");
  QFileDialog dialogo(ventana, Traduccion.SustMen(101, 41), CarpetaInicialExportacion());
  QStringList filtros{filtroImagen, filtroPdf};
  if (varias) filtros.append(filtroTodas);
  // A page of an imported file is offered first as the file itself, byte for byte.
  if (!extensionOriginal.isEmpty()) filtros.prepend(filtroOriginal);
  dialogo.setNameFilters(filtros);
  dialogo.setObjectName(QStringLiteral("Dialogo"));
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setAcceptMode(QFileDialog::AcceptSave);
  dialogo.setFileMode(QFileDialog::AnyFile);
  dialogo.setDefaultSuffix(extensionOriginal.isEmpty() ? extensionImagen : extensionOriginal);
  if (!extensionOriginal.isEmpty()) dialogo.selectNameFilter(filtroOriginal);
  // The name without an extension gets the filter's, so that the overwrite question asks
  // about the file that will be written.
  QObject::connect(&dialogo, &QFileDialog::filterSelected, &dialogo,
                   [&dialogo, filtroImagen, extensionImagen, filtroOriginal,
                    extensionOriginal](const QString& filtro) {
                     dialogo.setDefaultSuffix(filtro == filtroImagen     ? extensionImagen
                                              : filtro == filtroOriginal ? extensionOriginal
                                                                         : QStringLiteral("pdf"));
                   });
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return {};
  DestinoExportacion destino;
  destino.Ruta = QDir::toNativeSeparators(dialogo.selectedFiles().first());
  const QString extension = QFileInfo(destino.Ruta).suffix().toLower();
  const QString filtro = dialogo.selectedNameFilter();
  if (!extensionOriginal.isEmpty() && filtro == filtroOriginal) {
    destino.Original = true;
    return destino;
  }
  const bool imagen = extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") ||
                      extension == QLatin1String("png");
  destino.Pdf = extension == QLatin1String("pdf") || (filtro != filtroImagen && !imagen);
  destino.Todas = destino.Pdf && varias && filtro == filtroTodas;
  return destino;
}

}  // namespace

namespace {

// The transfer files asked for on each screen, kept on the screen itself so that they go with it.
const char* const PropiedadPreguntados = "karvolentaSoportesPreguntados";

bool YaPreguntado(QWidget* pantalla, const QString& nombre) {
  if (!pantalla) return false;
  QStringList preguntados = pantalla->property(PropiedadPreguntados).toStringList();
  if (preguntados.contains(nombre, Qt::CaseInsensitive)) return true;
  preguntados.append(nombre);
  pantalla->setProperty(PropiedadPreguntados, preguntados);
  return false;
}

// Where the transfer file of that name is now: on the medium, else in the folder the user
// pointed at before; "" when in neither.
QString LocalizarTraspaso(const QString& unidad, const QString& nombre) {
  const QString buscada = LeerClaveReg(ClaveCarpetaBuscada);
  for (const QString& carpeta : {unidad, buscada == QLatin1String("-1") ? QString() : buscada}) {
    if (carpeta.trimmed().isEmpty()) continue;
    const QString ruta = PonerBarra(carpeta) + nombre;
    if (DocAltPreparado(ruta)) return ruta;
  }
  return {};
}

// The user points at the file: its folder is remembered. "" when cancelled or when the file
// chosen is not the one asked for (its name decides which documents it serves).
QString BuscarTraspaso(QWidget* padre, const QString& nombre, const QString& unidad) {
  QString inicio = unidad;
  if (inicio.isEmpty() || !QFileInfo(inicio).isDir()) inicio = QDir::homePath();
  QFileDialog dialogo(padre, Traduccion.SustMen(101, 104).arg(nombre.toUpper()), inicio,
                      Traduccion.SustMen(4, 11) + QStringLiteral(" (*.mdb *.MDB)"));
  dialogo.setObjectName(QStringLiteral("DialogoBuscar"));
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setFileMode(QFileDialog::ExistingFile);
  dialogo.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return {};
  const QString elegido = QDir::toNativeSeparators(dialogo.selectedFiles().constFirst());
  if (QFileInfo(elegido).fileName().compare(nombre, Qt::CaseInsensitive) != 0) {
    Mensaje(Traduccion.SustMen(101, 105).arg(nombre.toUpper()), QMessageBox::Critical,
            Traduccion.SustMen(0, 3));
    return {};
  }
  // A folder too long for the settings is still used now; it is just not remembered.
  if (!GrabarClaveReg(ClaveCarpetaBuscada, QFileInfo(elegido).absolutePath()))
    LimpiarErrorEjecucion();
  return LocalizarVolumen(elegido);
}

}  // namespace

QString DocAlternativo(const QString& BaseDoc, QWidget* pantalla) {
  if (!BaseDoc.contains(MarcaAlternativo)) {
    if (!BaseDoc.isEmpty() && !EsNombreFichero(BaseDoc)) return {};
    return PonerBarra(CarpetaImagenes()) + BaseDoc;
  }
  const QString nombre = BaseDoc.mid(3);
  if (!EsNombreFichero(nombre)) return {};
  QString unidad = UnidadCDROM();
  if (unidad.isEmpty()) return {};
  if (const QString hallada = LocalizarTraspaso(unidad, nombre); !hallada.isEmpty())
    return hallada;
  const QString ruta = PonerBarra(unidad) + nombre;
  if (YaPreguntado(pantalla, nombre)) return ruta;
  for (;;) {
    QMessageBox caja(QMessageBox::Critical, Traduccion.SustMen(0, 3),
                     Traduccion.SustMen(101, 55) + QLatin1Char(' ') + nombre.toUpper() +
                         QLatin1Char(' ') + Traduccion.SustMen(101, 56) + QLatin1Char(' ') +
                         NombreSoporte(unidad),
                     QMessageBox::Ok, pantalla ? pantalla->window() : QApplication::activeWindow());
    caja.setObjectName(QStringLiteral("Mensaje"));
    QPushButton* buscar = caja.addButton(Traduccion.SustMen(101, 102), QMessageBox::ActionRole);
    buscar->setObjectName(QStringLiteral("BBuscarTraspaso"));
    QPushButton* otraVez = caja.addButton(Traduccion.SustMen(101, 103), QMessageBox::ActionRole);
    otraVez->setObjectName(QStringLiteral("BReintentarTraspaso"));
    caja.setDefaultButton(QMessageBox::Ok);
    caja.exec();
    if (caja.clickedButton() == buscar) {
      const QString elegido = BuscarTraspaso(&caja, nombre, unidad);
      if (!elegido.isEmpty()) return elegido;
      continue;
    }
    if (caja.clickedButton() != otraVez) return ruta;
    // The medium may have come back under another root.
    unidad = UnidadCDROM();
    if (unidad.isEmpty()) return ruta;
    if (const QString hallada = LocalizarTraspaso(unidad, nombre); !hallada.isEmpty())
      return hallada;
  }
}

int PaginasDocumento(qint64 IdDocumento, const QString& BaseDocumento) {
  if (BaseDocumento.isEmpty()) return 0;
  QString ruta;
  if (BaseDocumento.startsWith(MarcaAlternativo)) {
    const QString nombre = BaseDocumento.mid(MarcaAlternativo.size());
    const QString unidad = UnidadCDROM();
    if (!EsNombreFichero(nombre) || unidad.isEmpty()) return -1;
    // No disc is asked for: without it the count is not known.
    const QString hallada = LocalizarTraspaso(unidad, nombre);
    if (hallada.isEmpty()) return -1;
    ruta = LocalizarVolumen(hallada);
  } else {
    if (!EsNombreFichero(BaseDocumento)) return -1;
    ruta = LocalizarVolumen(PonerBarra(CarpetaImagenes()) + BaseDocumento);
  }
  return ContarPaginas(QString::number(IdDocumento), ruta);
}

bool DocAltPreparado(const QString& NomDoc) {
  if (NomDoc.isEmpty()) return false;
  // Names on a burnt disc may come in either letter case, as volume names do.
  if (QFileInfo(LocalizarVolumen(NomDoc)).isFile()) return true;
  // A drive without its disc is an empty folder: the file is just missing. A folder that is
  // there but cannot be read is something the user must hear about.
  const QFileInfo carpeta(QFileInfo(NomDoc).absolutePath());
  if (carpeta.isDir() && !(carpeta.isReadable() && carpeta.isExecutable())) {
    ErrorPropio(ErrorAccesoFichero, TextoIdioma(QStringLiteral("No es pot llegir la carpeta %1"),
                                                QStringLiteral("No se puede leer la carpeta %1"))
                                        .arg(QDir::toNativeSeparators(carpeta.filePath())));
    MostrarErrores();
    LimpiarErrorEjecucion();
  }
  return false;
}

QString UnidadCDROM() {
  if (LeerClaveReg(QStringLiteral("CDROM")) != QLatin1String("-1")) return SoporteGuardado();
  qint16 cuenta = 0;
  QStringList unidades;
  const qint16 optica = ListarUnidades(cuenta, unidades);
  if (optica <= 0 || optica >= unidades.size()) return {};
  const QString raiz = unidades.at(optica);
  if (!GrabarClaveReg(QStringLiteral("CDROM"), raiz)) {
    MostrarErrores();
    LimpiarErrorEjecucion();
  }
  return raiz;
}

bool CopiarFichero(const QString& Origen, const QString& Destino) {
  QFile origen(Origen);
  if (!origen.open(QIODevice::ReadOnly)) {
    ErrorPropio(ErrorFicheroNoEncontrado,
                TextoIdioma(QStringLiteral("No es pot llegir el fitxer %1"),
                            QStringLiteral("No se puede leer el fichero %1"))
                    .arg(QDir::toNativeSeparators(Origen)));
    return false;
  }
  QSaveFile destino(Destino);
  if (!destino.open(QIODevice::WriteOnly)) {
    ErrorPropio(ErrorAccesoFichero, TextoFicheroNoEscribible(Destino));
    return false;
  }
  // A deciphered page: the user's alone, or the shared folder's, before any byte of it is in.
  AplicarPermisosCarpeta(destino);
  // In pieces: a scan may be large, and a failed read must not leave half a copy behind.
  constexpr qint64 Trozo = 1 << 20;
  while (!origen.atEnd()) {
    const QByteArray datos = origen.read(Trozo);
    if ((datos.isEmpty() && origen.error() != QFileDevice::NoError) ||
        destino.write(datos) != datos.size()) {
      destino.cancelWriting();
      ErrorPropio(ErrorAccesoFichero,
                  TextoIdioma(QStringLiteral("Error en copiar %1 a %2"),
                              QStringLiteral("Error al copiar %1 en %2"))
                      .arg(QDir::toNativeSeparators(Origen), QDir::toNativeSeparators(Destino)));
      return false;
    }
  }
  if (!destino.commit()) {
    ErrorPropio(ErrorAccesoFichero, TextoFicheroNoEscribible(Destino));
    return false;
  }
  return true;
}

bool SacarAFichero(const QString& IdDocumento, const QString& BaseDocActual, QWidget* ventana,
                   VisorImagen* visor, int pagina, const std::function<QStringList()>& paginas,
                   const std::function<QList<QByteArray>()>& palabras) {
  const QString abortado = Traduccion.SustMen(101, 52);
  const QString ruta = DocAlternativo(BaseDocActual, ventana);
  if (!LoadImagen(IdDocumento, ruta, true, visor, pagina)) {
    Mensaje(abortado, QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return false;
  }
  // A page stored as PNG (black and white) is offered as what it is.
  QString extension = QStringLiteral("jpg");
  {
    QFile f(FicheroImgTemp);
    if (f.open(QIODevice::ReadOnly) && f.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8))
      extension = QStringLiteral("png");
  }
  // A page of an imported file: the file itself is offered, and a picture of the page drawn.
  ReferenciaOriginal original;
  const bool deOriginal = PaginaDeOriginal(FicheroImgTemp, &original);
  const DestinoExportacion destino =
      ElegirDestino(ventana, extension, bool(paginas),
                    deOriginal ? ExtensionOriginal(original.Original) : QString());
  if (destino.Ruta.isEmpty()) {
    Mensaje(abortado, QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return false;
  }
  const auto fallo = [] {
    MostrarErrores();
    LimpiarErrorEjecucion();
    return false;
  };
  const auto hecho = [] {
    Mensaje(Traduccion.SustMen(101, 53), QMessageBox::Information, Traduccion.SustMen(0, 10));
    return true;
  };
  if (destino.Original) return EscribirOriginal(original, destino.Ruta) ? hecho() : fallo();
  if (deOriginal && !destino.Todas && !DibujarPaginaEnFichero(FicheroImgTemp)) return fallo();
  if (destino.Todas) {
    QStringList ficheros = paginas();
    // Pages that could not be had were already reported.
    if (ficheros.isEmpty()) return false;
    // Pages that all come from PDF files keep what those carry (text, links): taken over as
    // they are. Otherwise the pages of originals go in as pictures, as scanned pages do.
    if (TodasDePdf(ficheros)) return UnirPaginasPdf(ficheros, destino.Ruta) ? hecho() : fallo();
    ficheros = PaginasDibujadas(ficheros, QFileInfo(ficheros.first()).absolutePath());
    if (ficheros.isEmpty()) return fallo();
    return SacarPdfPaginas(ficheros, destino.Ruta, ventana,
                           palabras ? palabras() : QList<QByteArray>());
  }
  if (destino.Pdf) return SacarPdfBuscable(FicheroImgTemp, destino.Ruta, ventana);
  if (!CopiarFichero(FicheroImgTemp, destino.Ruta)) {
    MostrarErrores();
    LimpiarErrorEjecucion();
    return false;
  }
  Mensaje(Traduccion.SustMen(101, 53), QMessageBox::Information, Traduccion.SustMen(0, 10));
  return true;
}
