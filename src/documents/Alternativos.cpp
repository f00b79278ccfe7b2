#include "documents/Alternativos.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "base/Carpetas.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "base/Registro.h"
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
};

// ElegirArchivo as a save dialog offering the image as it is (JPEG, or PNG for a page stored as
// one) or a searchable PDF, and the whole document's PDF for a document of several pages. The
// name's own extension decides between image and PDF; a name without one takes the chosen
// filter's.
DestinoExportacion ElegirDestino(QWidget* ventana, const QString& extensionImagen, bool varias) {
  const QString filtroImagen =
      Traduccion.SustMen(101, 42) + QStringLiteral(" (*.") + extensionImagen + QLatin1Char(')');
  const QString filtroPdf = Traduccion.SustMen(101, 57) + QStringLiteral(" (*.pdf)");
  const QString filtroTodas = Traduccion.SustMen(101, 94) + QStringLiteral(" (*.pdf)");
  QFileDialog dialogo(ventana, Traduccion.SustMen(101, 41), CarpetaInicialExportacion());
  QStringList filtros{filtroImagen, filtroPdf};
  if (varias) filtros.append(filtroTodas);
  dialogo.setNameFilters(filtros);
  dialogo.setObjectName(QStringLiteral("Dialogo"));
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setAcceptMode(QFileDialog::AcceptSave);
  dialogo.setFileMode(QFileDialog::AnyFile);
  dialogo.setDefaultSuffix(extensionImagen);
  // The name without an extension gets the filter's, so that the overwrite question asks
  // about the file that will be written.
  QObject::connect(&dialogo, &QFileDialog::filterSelected, &dialogo,
                   [&dialogo, filtroImagen, extensionImagen](const QString& filtro) {
                     dialogo.setDefaultSuffix(filtro == filtroImagen ? extensionImagen
                                                                     : QStringLiteral("pdf"));
                   });
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return {};
  DestinoExportacion destino;
  destino.Ruta = QDir::toNativeSeparators(dialogo.selectedFiles().first());
  const QString extension = QFileInfo(destino.Ruta).suffix().toLower();
  const QString filtro = dialogo.selectedNameFilter();
  const bool imagen = extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") ||
                      extension == QLatin1String("png");
  destino.Pdf = extension == QLatin1String("pdf") || (filtro != filtroImagen && !imagen);
  destino.Todas = destino.Pdf && varias && filtro == filtroTodas;
  return destino;
}

}  // namespace

QString DocAlternativo(const QString& BaseDoc) {
  if (!BaseDoc.contains(MarcaAlternativo)) {
    if (!BaseDoc.isEmpty() && !EsNombreFichero(BaseDoc)) return {};
    return PonerBarra(CarpetaImagenes()) + BaseDoc;
  }
  const QString nombre = BaseDoc.mid(3);
  if (!EsNombreFichero(nombre)) return {};
  const QString unidad = UnidadCDROM();
  if (unidad.isEmpty()) return {};
  const QString ruta = PonerBarra(unidad) + nombre;
  if (DocAltPreparado(ruta)) return ruta;
  Mensaje(Traduccion.SustMen(101, 55) + QLatin1Char(' ') + nombre.toUpper() + QLatin1Char(' ') +
              Traduccion.SustMen(101, 56) + QLatin1Char(' ') + unidad,
          QMessageBox::Critical, Traduccion.SustMen(0, 3));
  return ruta;
}

int PaginasDocumento(qint64 IdDocumento, const QString& BaseDocumento) {
  if (BaseDocumento.isEmpty()) return 0;
  QString ruta;
  if (BaseDocumento.startsWith(MarcaAlternativo)) {
    const QString nombre = BaseDocumento.mid(MarcaAlternativo.size());
    const QString unidad = UnidadCDROM();
    if (!EsNombreFichero(nombre) || unidad.isEmpty()) return -1;
    ruta = LocalizarVolumen(PonerBarra(unidad) + nombre);
    // No disc is asked for: without it the count is not known.
    if (!QFileInfo(ruta).isFile()) return -1;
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
  const QString guardada = LeerClaveReg(QStringLiteral("CDROM"));
  if (guardada != QLatin1String("-1")) {
    // The options found no drive to offer; that is no drive either.
    if (guardada == ValorSinOpciones || guardada.trimmed().isEmpty()) return {};
    return guardada;
  }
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
                   VisorImagen* visor, int pagina, const std::function<QStringList()>& paginas) {
  const QString abortado = Traduccion.SustMen(101, 52);
  const QString ruta = DocAlternativo(BaseDocActual);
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
  const DestinoExportacion destino = ElegirDestino(ventana, extension, bool(paginas));
  if (destino.Ruta.isEmpty()) {
    Mensaje(abortado, QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return false;
  }
  if (destino.Todas) {
    const QStringList ficheros = paginas();
    // Pages that could not be had were already reported.
    if (ficheros.isEmpty()) return false;
    return SacarPdfPaginas(ficheros, destino.Ruta, ventana);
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
