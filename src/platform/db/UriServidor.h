#pragma once
// What a server's connection URI (or key=value string) asks of the connection, read as the
// client library reads it: whether it carries a password, and how it stands on TLS.
//
// A password never belongs in the URI: the URI is a setting, shown to the user and written to
// the settings file, and a password there would be kept in the clear. It belongs in the
// client's password file (~/.pgpass), in PGPASSWORD, or in the password box at the start.
//
// A connection is made with sslmode=verify-full unless its URI names another mode: the server's
// certificate must be signed by the authority in ~/.postgresql/root.crt and name the host. A URI
// that asks for less (disable, allow, prefer, require) is honoured and warned about. A server
// reached by its Unix socket alone is no network connection: the client library never uses TLS
// there, whatever the mode, and nothing crosses a network to be protected.

#include <QString>

namespace bd {

// The mode a connection gets when its URI names none.
inline constexpr const char* ModoTlsPorDefecto = "verify-full";

// Whether the URI carries a password (postgresql://user:secret@host/db, or password=... in
// key=value form). A text the client library cannot parse is looked at by its form: a password
// in a URI that is wrong in some other way must not slip through.
bool UriLlevaClave(const QString& uri);

// The sslmode the URI asks for when it is below verify-full and the server is reached over a
// network: "disable", "allow", "prefer" or "require". Empty when it names no mode (verify-full
// is used), names verify-ca or verify-full, or reaches the server by Unix sockets alone.
QString TlsRebajado(const QString& uri);

// Whether every host the URI names is a Unix socket's folder (or it names none, the client's
// default socket): the connection never leaves this machine.
bool ServidorPorSocket(const QString& uri);

// Whether the URI names an sslmode of its own.
bool UriConModoTls(const QString& uri);

}  // namespace bd
