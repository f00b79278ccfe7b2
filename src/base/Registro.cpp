/*
 * Stores and reads named text values through QSettings in the user's scope. Reading and writing
 * turn the caller's key into a group in the same way, so a value must be read with the key it was
 * stored under. Writes share one path that checks the length, stores, and reports a failure as the
 * current run-time error, while a read reports it in the returned text.
 */
#include "base/Registro.h"

#include <QSettings>

#include "base/Errores.h"
#include "base/Estado.h"
#include "platform/db/UriServidor.h"

namespace {

// On Windows the native format is the registry key itself; elsewhere a per-user file.
QSettings Almacen() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("brantovelix"),
                   QStringLiteral("karvolenta"));
}

// Another key than the program's is kept as a group of its own.
QString Grupo(const QString& clave) {
  if (clave.isEmpty() || clave.compare(ClaveRegistroPrograma, Qt::CaseInsensitive) == 0)
    return {};
  QString g = clave;
  // QSettings nests groups by '/', so a key such as "otra\sub" becomes group "sub" inside group
  // "otra".
  g.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return g;
}

bool Grabar(const QString& Valor, const QString& Texto, const QString& Clave, int maximo) {
  // The limit itself is allowed: with 101, a text of 101 passes and one of 102 is refused before
  // the store is opened, so the earlier value stays.
  if (Texto.size() > maximo) {
    PonerErrorEjecucion(ErrorArgumentoInvalido,
                        TextoIdioma(QStringLiteral("El valor de \"%1\" passa de %2 caràcters"),
                                    QStringLiteral("El valor de \"%1\" pasa de %2 caracteres"))
                            .arg(Valor)
                            .arg(maximo));
    return false;
  }
  QSettings s = Almacen();
  const QString grupo = Grupo(Clave);
  if (!grupo.isEmpty()) s.beginGroup(grupo);
  s.setValue(Valor, Texto);
  // setValue reports nothing by itself; the sync writes now, so that status() can tell whether it
  // worked.
  s.sync();
  if (s.status() != QSettings::NoError) {
    PonerErrorEjecucion(ErrorAccesoFichero,
                        TextoIdioma(QStringLiteral("No s'ha pogut desar la configuració"),
                                    QStringLiteral("No se ha podido guardar la configuración")));
    return false;
  }
  return true;
}

}  // namespace

QString LeerClaveReg(const QString& Valor, const QString& Clave) {
  QSettings s = Almacen();
  const QString grupo = Grupo(Clave);
  if (!grupo.isEmpty()) s.beginGroup(grupo);
  const QVariant v = s.value(Valor);
  if (!v.isValid() || s.status() != QSettings::NoError) return QStringLiteral("-1");
  return v.toString();
}

bool GrabarClaveReg(const QString& Valor, const QString& Texto, const QString& Clave) {
  return Grabar(Valor, Texto, Clave, LongitudMaximaValorRegistro);
}

bool GrabarServidorReg(const QString& uri) {
  // A password would be kept in the clear in the settings file: never written there.
  if (bd::UriLlevaClave(uri)) {
    PonerErrorEjecucion(ErrorArgumentoInvalido, Traduccion.SustMen(314, 4));
    return false;
  }
  // The empty key puts it at the program's own level, where LeerClaveReg finds it with its default
  // key.
  return Grabar(QStringLiteral("Servidor"), uri, QString(), LongitudMaximaServidor);
}

