#include "platform/db/UriServidor.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <optional>

namespace bd {

namespace {

// The options of the URI as the client library parses it (without the environment's
// defaults); nullopt when it cannot be parsed.
struct Opciones {
  QString ModoTls, Host, DireccionHost;
  bool HayClave = false;
};

std::optional<Opciones> Leer(const QString& uri) {
  char* error = nullptr;
  PQconninfoOption* opciones = PQconninfoParse(uri.toUtf8().constData(), &error);
  if (error) PQfreemem(error);
  if (!opciones) return std::nullopt;
  Opciones o;
  for (PQconninfoOption* p = opciones; p->keyword; ++p) {
    if (!p->val) continue;
    const QByteArray clave(p->keyword);
    const QString valor = QString::fromUtf8(p->val);
    if (clave == "password") {
      // An empty password is a password all the same: it names the field.
      o.HayClave = true;
    } else if (clave == "sslmode") {
      o.ModoTls = valor.trimmed().toLower();
    } else if (clave == "host") {
      o.Host = valor;
    } else if (clave == "hostaddr") {
      o.DireccionHost = valor;
    }
  }
  PQconninfoFree(opciones);
  return o;
}

bool EsSocket(const QString& host) {
  // A folder (an absolute path), or Linux's abstract namespace.
  return host.startsWith(u'/') || host.startsWith(u'@');
}

}  // namespace

bool UriLlevaClave(const QString& uri) {
  if (const auto o = Leer(uri)) return o->HayClave;
  // Not parsed: "scheme://user:secret@..." or "password=" anywhere.
  static const QRegularExpression enUri(
      QStringLiteral("^\\s*postgres(?:ql)?://[^/?#@]*:[^/?#@]*@"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression enClaves(QStringLiteral("(^|[\\s&?])password\\s*="),
                                           QRegularExpression::CaseInsensitiveOption);
  return enUri.match(uri).hasMatch() || enClaves.match(uri).hasMatch();
}

bool UriConModoTls(const QString& uri) {
  const auto o = Leer(uri);
  return o && !o->ModoTls.isEmpty();
}

bool ServidorPorSocket(const QString& uri) {
  const auto o = Leer(uri);
  if (!o) return false;
  if (!o->DireccionHost.isEmpty()) return false;
  QString host = o->Host;
  if (host.isEmpty()) host = qEnvironmentVariable("PGHOST");
#ifdef Q_OS_WIN
  if (host.isEmpty()) return false;  // the client's default there is localhost over TCP
#else
  if (host.isEmpty()) return true;
#endif
  for (const QString& h : host.split(u','))
    if (!EsSocket(h.trimmed())) return false;
  return true;
}

QString TlsRebajado(const QString& uri) {
  const auto o = Leer(uri);
  if (!o) return {};
  static const QStringList rebajados{QStringLiteral("disable"), QStringLiteral("allow"),
                                     QStringLiteral("prefer"), QStringLiteral("require")};
  if (!rebajados.contains(o->ModoTls)) return {};
  return ServidorPorSocket(uri) ? QString() : o->ModoTls;
}

}  // namespace bd
