/*
 * Moves the archive at a command's request and clears the remains of a cut-short move at the
 * start. The command turns its text into a server or folder destination, hands it to MoverArchivo
 * with a callback that prints progress, and turns the result into an exit code. The start-up path
 * works out where the archive is, looks for remains there, and deletes them only after telling the
 * user.
 */
#include "app/MudanzaOrdenes.h"

#include "app/CopiaOrdenes.h"
#include "app/MTrasladar.h"

#include <QDir>
#include <QTextStream>

#include "base/Carpetas.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "platform/db/UriServidor.h"
#include "transfer/MudanzaArchivo.h"
#include "ui/Mensajes.h"

bool EsDestinoServidor(const QString& destino) {
  // An equals sign anywhere is enough: "host=a dbname=b" counts as a server without any scheme.
  return destino.startsWith(QLatin1String("postgresql://")) ||
         destino.startsWith(QLatin1String("postgres://")) || destino.contains(u'=');
}

int MoverArchivoDesdeOrdenes(const QString& destino) {
  PrepararArchivoOrdenes();
  QTextStream salida(stdout), errores(stderr);
  const UbicacionArchivo origen = ArchivoActual();
  UbicacionArchivo hacia;
  if (EsDestinoServidor(destino)) {
    // Refused before anything is said of it: the URI is not echoed, nor used.
    if (bd::UriLlevaClave(destino)) {
      errores << Traduccion.SustMen(314, 4) << Qt::endl;
      return 2;
    }
    hacia.Servidor = destino;
  } else {
    // A relative folder is resolved against the current directory: "datos" given from /srv becomes
    // /srv/datos.
    hacia.Carpeta = QDir(destino).absolutePath();
    hacia.CarpetaVolumenes = hacia.Carpeta;
  }
  salida << origen.Describir() << " -> " << hacia.Describir() << Qt::endl;

  FaseMudanza ultima = FaseMudanza::Deshaciendo;
  // Ten below zero, so that a first report of 0% already passes the test. After a line at 17% the
  // same phase prints again at 27% or more.
  int ultimoPorcentaje = -10;
  const ResultadoMudanza r =
      MoverArchivo(origen, hacia, [&](FaseMudanza fase, int porcentaje, const QString& detalle) {
        // One line per phase and per tenth of the work: enough to follow, not a flood.
        if (fase != ultima || (porcentaje >= 0 && porcentaje >= ultimoPorcentaje + 10)) {
          salida << TextoFaseMudanza(fase);
          if (porcentaje >= 0) salida << ' ' << porcentaje << '%';
          if (!detalle.isEmpty()) salida << " (" << detalle << ')';
          salida << Qt::endl;
          ultima = fase;
          ultimoPorcentaje = porcentaje >= 0 ? porcentaje : -10;
        }
        return true;
      });
  if (!r.Hecha) {
    errores << r.Informe << Qt::endl;
    return 1;
  }
  // Megabytes are decimal here: 2500000 bytes show as 2.5.
  errores << TextoIdioma(QStringLiteral("Arxiu traslladat i verificat: %1 documents, %2 volums, "
                                        "%3 MB d'imatges."),
                         QStringLiteral("Archivo trasladado y verificado: %1 documentos, %2 "
                                        "volúmenes, %3 MB de imágenes."))
                 .arg(r.Documentos)
                 .arg(r.Volumenes)
                 .arg(double(r.Bytes) / 1e6, 0, 'f', 1)
          << Qt::endl;
  return 0;
}

bool LimpiarMudanzaCortada(const UbicacionArchivo& lugar) {
  const ResultadoSobrante hay = BuscarSobranteMudanza(lugar);
  switch (hay.Estado) {
    case EstadoSobrante::Ninguno:
      return true;
    case EstadoSobrante::Fallido:
      // The start's own open tells what is wrong with the place.
      return true;
    case EstadoSobrante::EnCurso:
      Mensaje(hay.Texto, QMessageBox::Warning, QStringLiteral("Karvolenta"));
      return false;
    case EstadoSobrante::Hay:
      break;
  }
  Mensaje(Traduccion.SustMen(305, 19).arg(lugar.Describir()), QMessageBox::Information,
          QStringLiteral("Karvolenta"));
  const ResultadoSobrante r = BorrarSobranteMudanza(lugar);
  // Looked at again because another move may have begun between the search and the deletion, while
  // the box was open.
  if (r.Estado == EstadoSobrante::EnCurso) {
    Mensaje(r.Texto, QMessageBox::Warning, QStringLiteral("Karvolenta"));
    return false;
  }
  // Remains that could not be cleared are reported, but do not stop the start.
  if (r.Estado != EstadoSobrante::Ninguno)
    Mensaje(r.Texto, QMessageBox::Critical, Traduccion.SustMen(0, 3));
  return true;
}

bool LimpiarMudanzaCortadaAlArrancar() {
  if (bd::HayServidor()) return LimpiarMudanzaCortada(ArchivoActual());
  if (!ExisteCarpeta(RutaBDD)) return true;
  UbicacionArchivo lugar;
  lugar.Carpeta = RutaBDD;
  const QString imagenes = LeerClaveReg(QStringLiteral("DirImagen"));
  // "-1" is what an unset setting reads as; the volumes are then looked for in the data folder.
  lugar.CarpetaVolumenes = imagenes == QLatin1String("-1") ? PonerBarra(CarpetaDatos()) : imagenes;
  return LimpiarMudanzaCortada(lugar);
}
