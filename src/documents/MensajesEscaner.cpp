/*
 * Turns the outcome of a scanner call or of an acquisition into a sentence for the user, in
 * Catalan or Spanish as TextoIdioma picks. Two mappings do the work: one from the service's state,
 * one from an acquisition's flag, and the second hands the flags that have a matching state to the
 * first. An empty string means there is nothing to report. The texts are built anew on each call
 * and nothing is kept here; only the last function has an effect, passing a state's text on as the
 * run-time error.
 */
#include "documents/MensajesEscaner.h"

#include <QDir>

#include "base/Estado.h"
#include "ui/Mensajes.h"

QString TextoEstadoEscaner(escaner::Estado estado, const QString& fuente) {
  using escaner::Estado;
  switch (estado) {
    case Estado::Correcto:
      return {};
    case Estado::SinLibreria:
      return TextoIdioma(QStringLiteral("No s'ha pogut iniciar el servei d'escàners (SANE)."),
                         QStringLiteral("No se ha podido iniciar el servicio de escáneres (SANE)."));
    case Estado::NoExiste:
      return TextoIdioma(QStringLiteral("L'escàner %1 no està connectat o no respon."),
                         QStringLiteral("El escáner %1 no está conectado o no responde."))
          .arg(fuente);
    case Estado::Ocupado:
      return TextoIdioma(QStringLiteral("L'escàner %1 està ocupat per un altre programa."),
                         QStringLiteral("El escáner %1 está ocupado por otro programa."))
          .arg(fuente);
    case Estado::Denegado:
      return TextoIdioma(QStringLiteral("No té permís per utilitzar l'escàner %1."),
                         QStringLiteral("No tiene permiso para usar el escáner %1."))
          .arg(fuente);
    // Leaves the switch for the general texts below, as would a value outside the enumeration.
    // With no default label, a compiler can warn when a new state has no case.
    case Estado::Fallo:
      break;
  }
  // Without a source name the failure is told as one of listing the devices, since the other
  // sentence needs a name for its %1.
  if (fuente.isEmpty())
    return TextoIdioma(QStringLiteral("El servei d'escàners no ha pogut llistar els dispositius."),
                       QStringLiteral("El servicio de escáneres no ha podido listar los "
                                      "dispositivos."));
  return TextoIdioma(QStringLiteral("L'escàner %1 ha fallat."),
                     QStringLiteral("El escáner %1 ha fallado."))
      .arg(fuente);
}

QString TextoBanderaEscaner(int bandera, const QString& fuente, const QString& fichero) {
  using namespace escaner;
  switch (bandera) {
    case BanderaImagen:
      return {};
    case BanderaCancelada:
      return TextoIdioma(QStringLiteral("S'ha cancel·lat l'escanejat."),
                         QStringLiteral("Se ha cancelado el escaneado."));
    case BanderaNoExiste:
      // Same wording as for a failed call: BanderaNoExiste with source "A" gives "El escáner A no
      // está conectado o no responde."
      return TextoEstadoEscaner(Estado::NoExiste, fuente);
    case BanderaOcupado:
      return TextoEstadoEscaner(Estado::Ocupado, fuente);
    case BanderaDenegado:
      return TextoEstadoEscaner(Estado::Denegado, fuente);
    case BanderaLibreria:
      return TextoEstadoEscaner(Estado::SinLibreria, fuente);
    case BanderaSinDocumento:
      return TextoIdioma(
          QStringLiteral("L'escàner %1 no té cap full a l'alimentador, s'ha encallat o té la tapa "
                         "oberta."),
          QStringLiteral("El escáner %1 no tiene ninguna hoja en el alimentador, se ha atascado o "
                         "tiene la tapa abierta."))
          .arg(fuente);
    // This text comes from the message catalogue, so its place for the source name is kept there,
    // not here.
    case BanderaAlimentadorVacio:
      return Traduccion.SustMen(101, 86).arg(fuente);
    case BanderaFichero:
      return TextoIdioma(QStringLiteral("No s'ha pogut escriure la imatge al fitxer %1."),
                         QStringLiteral("No se ha podido escribir la imagen en el fichero %1."))
          .arg(QDir::toNativeSeparators(fichero));
    case BanderaFormato:
      return TextoIdioma(
          QStringLiteral("L'escàner %1 envia la imatge en una forma que el programa no sap llegir."),
          QStringLiteral("El escáner %1 envía la imagen en una forma que el programa no sabe "
                         "leer."))
          .arg(fuente);
    // Also takes flags with no case above, so an unknown flag still yields a failure text, never
    // the empty string of success.
    default:
      return TextoIdioma(
          QStringLiteral("L'escàner %1 ha fallat o s'ha desconnectat durant l'escanejat."),
          QStringLiteral("El escáner %1 ha fallado o se ha desconectado durante el escaneado."))
          .arg(fuente);
  }
}

void PonerErrorEscaner(escaner::Estado estado, const QString& fuente) {
  PonerErrorEjecucion(ErrorEscaner, TextoEstadoEscaner(estado, fuente));
}
