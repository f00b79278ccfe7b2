#include "volumes/SoportesTraspaso.h"

#include <QFileInfo>

#include "base/Registro.h"
#include "platform/Unidades.h"

QString SoporteGuardado() {
  const QString guardada = LeerClaveReg(QStringLiteral("CDROM"));
  if (guardada == QLatin1String("-1") || guardada == ValorSinOpciones ||
      guardada.trimmed().isEmpty())
    return {};
  if (QFileInfo(guardada).isDir()) return guardada;
  const QString etiqueta = LeerClaveReg(ClaveEtiquetaSoporte);
  if (etiqueta != QLatin1String("-1")) {
    const QString otra = BuscarSoportePorEtiqueta(etiqueta);
    if (!otra.isEmpty()) return otra;
  }
  return guardada;
}

QString NombreSoporte(const QString& raiz) {
  const Soporte s = DescribirSoporte(raiz);
  QString etiqueta = s.Tipo == TipoSoporte::Carpeta ? QString() : s.Etiqueta;
  if (etiqueta.isEmpty()) {
    const QString guardada = LeerClaveReg(ClaveEtiquetaSoporte);
    if (guardada != QLatin1String("-1") && LeerClaveReg(QStringLiteral("CDROM")) == raiz)
      etiqueta = guardada;
  }
  if (etiqueta.isEmpty() || etiqueta == raiz) return raiz;
  return etiqueta + QStringLiteral(" (") + raiz + QLatin1Char(')');
}
