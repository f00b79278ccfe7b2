/*
 * Lists the schema from sqlite_master first, then counts the rows of each table found there,
 * through the same connection.
 */
#include "platform/db/Contenido.h"

#include "platform/db/Conexion.h"

namespace bd {

namespace {

// Inner quotes are doubled so that the name stays one identifier: a"b becomes "a""b".
QString Entrecomillar(const QString& nombre) {
  QString n = nombre;
  n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

}  // namespace

// Appends to both lists, so `contenido` must come in empty; after a false it may be partly filled.
bool LeerContenido(Conexion& c, Contenido& contenido) {
  {
    Consulta objetos = c.Seleccionar(
        QStringLiteral("select type, name, tbl_name, sql from sqlite_master order by type, name"));
    for (; objetos.Valida() && !objetos.Fin(); objetos.Siguiente()) {
      contenido.esquema.append(
          objetos.Valor(0).toString() + QChar(0) + objetos.Valor(1).toString() + QChar(0) +
          objetos.Valor(2).toString() + QChar(0) + objetos.Valor(3).toString());
    }
    // The loop also stops on a failed step, which would otherwise pass for a shorter schema.
    if (!objetos.Valida()) return false;
  }
  for (const QString& objeto : std::as_const(contenido.esquema)) {
    const QStringList partes = objeto.split(QChar(0));
    // The engine's own tables, such as sqlite_sequence, stay in the schema list but their rows are
    // not counted.
    if (partes.at(0) != QLatin1String("table") || partes.at(1).startsWith(QLatin1String("sqlite_")))
      continue;
    bool ok = false;
    const QVariant n =
        c.Escalar(QStringLiteral("select count(*) from ") + Entrecomillar(partes.at(1)), {}, &ok);
    if (!ok) return false;
    contenido.filas.append(partes.at(1) + QChar(0) + n.toString());
  }
  return true;
}

}  // namespace bd
