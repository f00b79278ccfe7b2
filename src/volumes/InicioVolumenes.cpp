#include "volumes/InicioVolumenes.h"

#include "base/Estado.h"
#include "data/Contadores.h"
#include "data/Conversiones.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr qint32 ParIniciada = 1000;
constexpr qint32 ParNumeroVolumen = 1001;

}  // namespace

bool LeerEstadoSerie(EstadoSerie& estado) {
  bool ok = false;
  const QString iniciada = LeerParametro(ParIniciada, &ok);
  if (!ok) return false;
  estado.Iniciada = ValorNumero(iniciada) == 1;
  const QVariant documentos =
      Conexion.Escalar(QStringLiteral("select count(*) from documentos"), {}, &ok);
  if (!ok) return false;
  estado.Documentos = documentos.toLongLong();
  return true;
}

ResultadoSerie EmpezarSerie(const QString& carpeta) {
  if (!Conexion.Ejecutar(QStringLiteral("delete from documentos"))) return ResultadoSerie::Fallida;
  if (!GrabarParametro(ParIniciada, QStringLiteral("0"))) return ResultadoSerie::Fallida;
  if (!GrabarParametro(ParNumeroVolumen, QStringLiteral("0"))) return ResultadoSerie::Fallida;

  // Volumes above 0 of an earlier series stay where they are: nothing refers to them any more,
  // and each is replaced when the roll-over reaches its number.
  if (!CrearVolumenImagen(PonerBarra(carpeta) + QStringLiteral("imagen0.mdb")))
    return ResultadoSerie::SinVolumen;
  if (!GrabarParametro(ParIniciada, QStringLiteral("1"))) return ResultadoSerie::Fallida;
  // The next document gets the first code again.
  if (!Conexion.Ejecutar(QStringLiteral("delete from contadores where nomtabla='documentos'")))
    return ResultadoSerie::Fallida;
  return ResultadoSerie::Hecha;
}
