#include "app/Utilidades.h"

#include <QApplication>
#include <QDir>

#include "platform/FicherosPrivados.h"
#include "platform/db/Conexion.h"
#include "platform/db/UriServidor.h"

#include "app/ClaveArranque.h"
#include "app/SelDirImagen.h"
#include "base/Carpetas.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/EsquemaBDD.h"
#include "ui/Mensajes.h"
#include "volumes/InicioVolumenes.h"

namespace {

// A Yes/No question of the initialisation; true for Yes.
bool Preguntar(qint32 literal, QMessageBox::StandardButton porDefecto) {
  return Mensaje(Traduccion.SustMen(0, literal), QMessageBox::Question, Traduccion.SustMen(0, 7),
                 QMessageBox::Yes | QMessageBox::No, porDefecto) == QMessageBox::Yes;
}

}  // namespace

bool LocalizarBDD() {
  SelDirImagen selector;
  selector.TipoMensaje(0);
  selector.exec();
  if (selector.Cancelar()) return false;
  const QString dir = LeerClaveReg(QStringLiteral("DirBDD"));
  const QString fichero = PonerBarra(dir) + NombreFicheroBDD;
  if (ExisteFichero(fichero)) return true;
  // With its parents: on a new system even the per-user data folder may not exist yet.
  const bool nueva = !ExisteCarpeta(PonerBarra(dir));
  if (nueva && !QDir().mkpath(PonerBarra(dir))) {
    PonerErrorEjecucion(ErrorRutaNoEncontrada,
                        TextoIdioma(QStringLiteral("No es pot crear la carpeta %1"),
                                    QStringLiteral("No se puede crear la carpeta %1"))
                            .arg(QDir::toNativeSeparators(dir)));
    MostrarErrores();
    return false;
  }
  // A folder made for the archive is the user's alone, or as the shared folder it is in.
  if (nueva) AplicarPermisosCarpeta(dir);
  if (!PrepararClaveNueva(fichero)) return false;
  if (CrearBDD(fichero)) return true;
  MostrarErrores();
  return false;
}

void IniciarVolumenes(qint32) {
  // Nothing is changed until the image folder has been accepted: each of the three ways out
  // before it leaves the archive as it was.
  EstadoSerie estado;
  if (!LeerEstadoSerie(estado)) {
    MostrarErrores();
    return;
  }
  if (estado.Iniciada && !Preguntar(6, QMessageBox::No)) return;
  if (estado.Documentos != 0 && !Preguntar(8, QMessageBox::Yes)) return;
  // On a server the volumes are its tables: there is no folder to choose.
  if (!bd::HayServidor()) {
    SelDirImagen selector(QApplication::activeWindow());
    selector.TipoMensaje(1);
    selector.exec();
    if (selector.Cancelar()) {
      Mensaje(Traduccion.SustMen(0, 9), QMessageBox::Information, Traduccion.SustMen(0, 10));
      return;
    }
  }
  // From here on there is no way back.
  switch (EmpezarSerie(CarpetaImagenes())) {
    case ResultadoSerie::Hecha:
      Mensaje(Traduccion.SustMen(0, 12), QMessageBox::Information, Traduccion.SustMen(0, 10));
      return;
    case ResultadoSerie::SinVolumen:
      MostrarErrores();
      Mensaje(Traduccion.SustMen(0, 11), QMessageBox::Critical, Traduccion.SustMen(0, 3));
      return;
    case ResultadoSerie::Fallida:
      MostrarErrores();
      return;
  }
}

QString TextoArchivoEnUso() {
  if (!bd::HayServidor())
    return Traduccion.SustMen(306, 2).arg(
        QDir::toNativeSeparators(PonerBarra(RutaBDD) + NombreFicheroBDD),
        QDir::toNativeSeparators(CarpetaImagenes()));
  const QString version = Conexion.Escalar(QStringLiteral("show server_version")).toString();
  const bool cifrada =
      Conexion.Escalar(QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()"))
          .toInt() == 1;
  Conexion.LimpiarErrores();
  const QString aviso = AvisoTlsServidor(bd::Servidor());
  return Traduccion.SustMen(306, 3).arg(bd::DescribirServidor(bd::Servidor()), version,
                                        Traduccion.SustMen(306, cifrada ? 4 : 5)) +
         (aviso.isEmpty() ? QString() : QStringLiteral("\n\n") + aviso);
}

QString AvisoTlsServidor(const QString& uri) {
  const QString modo = bd::TlsRebajado(uri);
  if (modo.isEmpty()) return {};
  return Traduccion.SustMen(314, 5).arg(bd::DescribirServidor(uri), modo);
}

void MostrarArchivoEnUso() {
  Mensaje(TextoArchivoEnUso(), QMessageBox::Information, Traduccion.SustMen(306, 1));
}
