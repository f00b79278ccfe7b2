#include "volumes/InicioVolumenes.h"

#include <QApplication>

#include "base/Carpetas.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "app/SelDirImagen.h"
#include "data/Contadores.h"
#include "data/Conversiones.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr qint32 ParIniciada = 1000;
constexpr qint32 ParNumeroVolumen = 1001;

// A Yes/No question of the initialisation; true for Yes.
bool Preguntar(qint32 literal, QMessageBox::StandardButton porDefecto) {
  return Mensaje(Traduccion.SustMen(0, literal), QMessageBox::Question, Traduccion.SustMen(0, 7),
                 QMessageBox::Yes | QMessageBox::No, porDefecto) == QMessageBox::Yes;
}

}  // namespace

void IniciarVolumenes(qint32) {
  // Nothing is changed until the image folder has been accepted: each of the three ways out
  // before it leaves the archive as it was.
  bool ok = false;
  const QString iniciada = LeerParametro(ParIniciada, &ok);
  if (!ok) {
    MostrarErrores();
    return;
  }
  if (ValorNumero(iniciada) == 1 && !Preguntar(6, QMessageBox::No)) return;

  const QVariant documentos =
      Conexion.Escalar(QStringLiteral("select count(*) from documentos"), {}, &ok);
  if (!ok) {
    MostrarErrores();
    return;
  }
  if (documentos.toLongLong() != 0 && !Preguntar(8, QMessageBox::Yes)) return;

  {
    SelDirImagen selector(QApplication::activeWindow());
    selector.TipoMensaje(1);
    selector.exec();
    if (selector.Cancelar()) {
      Mensaje(Traduccion.SustMen(0, 9), QMessageBox::Information, Traduccion.SustMen(0, 10));
      return;
    }
  }

  // From here on there is no way back: a run that stops leaves parameter 1000 at "0", and the
  // next start of the program runs the initialisation again.
  if (!Conexion.Ejecutar(QStringLiteral("delete from documentos"))) {
    MostrarErrores();
    return;
  }
  if (!GrabarParametro(ParIniciada, QStringLiteral("0"))) return;
  if (!GrabarParametro(ParNumeroVolumen, QStringLiteral("0"))) return;

  // Volumes above 0 of an earlier series stay where they are: nothing refers to them any more,
  // and each is replaced when the roll-over reaches its number.
  if (!CrearVolumenImagen(PonerBarra(CarpetaImagenes()) + QStringLiteral("imagen0.mdb"))) {
    Mensaje(Traduccion.SustMen(0, 11), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }
  if (!GrabarParametro(ParIniciada, QStringLiteral("1"))) return;
  // The next document gets the first code again.
  if (!Conexion.Ejecutar(QStringLiteral("delete from contadores where nomtabla='documentos'"))) {
    MostrarErrores();
    return;
  }
  Mensaje(Traduccion.SustMen(0, 12), QMessageBox::Information, Traduccion.SustMen(0, 10));
}
