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
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "data/Conversiones.h"
#include "documents/FOpciones.h"
#include "documents/ImagenJpeg.h"
#include "documents/MensajesEscaner.h"
#include "documents/VisorDocumento.h"
#include "platform/Escaner.h"
#include "platform/FicherosPrivados.h"
#include "base/Registro.h"

namespace {

constexpr int ErrorImagenNoValida = 481;

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

// The literal title these boxes carry, not the catalogue's (0, 3).
const QString TituloError = QStringLiteral("Error");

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

}  // namespace

bool ElegirArchivo(QWidget* padre, QString& Ruta, const QString& RutaInicial, bool Guardar) {
  QFileDialog dialogo(padre ? padre : QApplication::activeWindow(), Traduccion.SustMen(101, 41),
                      RutaInicial);
  dialogo.setObjectName(QStringLiteral("Dialogo"));
  // The toolkit's own dialog on every system: the same look and keys everywhere.
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setNameFilter(Traduccion.SustMen(101, 42) + QStringLiteral(" (*.jpg)"));
  dialogo.setDefaultSuffix(QStringLiteral("jpg"));
  dialogo.setAcceptMode(Guardar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialogo.setFileMode(Guardar ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!Ruta.isEmpty()) dialogo.selectFile(Ruta);
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return false;
  Ruta = Nativa(dialogo.selectedFiles().constFirst());
  return true;
}

Adquisicion::Adquisicion(VisorDocumento* visor, QObject* parent)
    : QObject(parent), m_visor(visor) {}

QString Adquisicion::CarpetaInicial() const {
  if (!m_carpeta.isEmpty() && QFileInfo(m_carpeta).isDir()) return m_carpeta;
  const QString imagenes = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!imagenes.isEmpty() && QFileInfo(imagenes).isDir()) return Nativa(imagenes);
  return Nativa(QDir::homePath());
}

bool Adquisicion::FalloFichero(int numero, const QString& descripcion) {
  if (numero != 0) PonerErrorEjecucion(numero, descripcion);
  MostrarErrores();
  Error(101, 46, TituloError);
  return false;
}

ResultadoAdquisicion Adquisicion::AdquirirDeFichero(QWidget* padre, const QString& destino) {
  const ResultadoAdquisicion fallida{EstadoAdquisicion::Fallida, {}};
  QString ruta;
  if (!ElegirArchivo(padre, ruta, PonerBarra(CarpetaInicial()), false)) {
    Error(101, 45, TituloError);
    return {EstadoAdquisicion::Cancelada, {}};
  }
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
  QImageReader lector(&bufer, "jpeg");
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
  if (!destino.isEmpty()) {
    // The copy is the temporary image, which must stay the owner's only like any image the
    // archive deciphers into it.
    QSaveFile copia(destino);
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

ResultadoAdquisicion Adquisicion::AdquirirDeEscaner(QWidget* padre, const QString& destino) {
  const ResultadoAdquisicion fallida{EstadoAdquisicion::Fallida, {}};
  const QString fichero = destino.isEmpty() ? FicheroImgTemp : destino;
  const QString tituloError = Traduccion.SustMen(0, 3);

  QList<escaner::Fuente> fuentes;
  escaner::Estado estado;
  {
    CursorEspera espera;
    estado = escaner::ListarFuentes(fuentes);
  }
  if (estado != escaner::Estado::Correcto) {
    PonerErrorEscaner(estado, QString());
    MostrarErrores();
    return fallida;
  }
  if (fuentes.isEmpty()) {
    Error(101, 48, tituloError);
    return fallida;
  }

  QString elegido = LeerClaveReg(QStringLiteral("TwainDev"));
  if (elegido == QLatin1String("-1")) {
    if (fuentes.size() == 1) {
      elegido = fuentes.constFirst().Nombre;
      GrabarClaveReg(QStringLiteral("TwainDev"), elegido);
    } else {
      Error(101, 49, Traduccion.SustMen(101, 24));
      MostrarOpciones(padre ? padre->window() : QApplication::activeWindow());
      elegido = LeerClaveReg(QStringLiteral("TwainDev"));
      if (elegido == QLatin1String("-1")) {
        Error(101, 50, tituloError);
        return fallida;
      }
    }
  }
  // Letter case aside; of several equal names the last one counts.
  qsizetype indice = -1;
  for (qsizetype i = 0; i < fuentes.size(); ++i)
    if (fuentes.at(i).Nombre.compare(elegido, Qt::CaseInsensitive) == 0) indice = i;
  if (indice < 0) {
    Error(101, 51, tituloError);
    return fallida;
  }

  escaner::PeticionEscaneo peticion;
  peticion.Fuente = fuentes.at(indice).Nombre;
  peticion.Fichero = fichero;
  peticion.Calidad = 70;
  const double resolucion = ValorNumero(LeerClaveReg(QStringLiteral("TwainRes")));
  if (resolucion > 0) peticion.Resolucion = int(resolucion);
  const double tipo = ValorNumero(LeerClaveReg(QStringLiteral("ImgTwain")));
  if (tipo >= 0 && tipo < 99) peticion.TipoPixel = int(tipo);

  escaner::Escaneo escaneo;
  DialogoEscaneo dialogo(peticion.Fuente, padre ? padre : QApplication::activeWindow());
  int bandera = escaner::BanderaDispositivo;
  connect(&escaneo, &escaner::Escaneo::Progreso, &dialogo, &DialogoEscaneo::PonerProgreso);
  connect(&escaneo, &escaner::Escaneo::Terminado, &dialogo, [&](int b) {
    bandera = b;
    dialogo.Terminar();
  });
  connect(&dialogo, &DialogoTrabajo::Parar, &escaneo, &escaner::Escaneo::Cancelar);
  if (escaneo.Iniciar(peticion)) dialogo.exec();

  if (bandera == escaner::BanderaImagen) {
    if (m_visor && !m_visor->CargarImagen(fichero)) return fallida;
    return {EstadoAdquisicion::Correcta, fichero};
  }
  if (bandera == escaner::BanderaCancelada && dialogo.Cancelado())
    return {EstadoAdquisicion::Cancelada, {}};
  Mensaje(Traduccion.SustMen(101, 35) + QLatin1Char('\n') +
              TextoBanderaEscaner(bandera, peticion.Fuente, fichero),
          QMessageBox::Critical, tituloError);
  return fallida;
}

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
