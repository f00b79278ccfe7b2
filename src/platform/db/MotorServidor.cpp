#include "platform/db/MotorServidor.h"

#include <libpq-fe.h>

#include <QDate>
#include <QDateTime>
#include <QMutex>
#include <QRegularExpression>
#include <atomic>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

#include "platform/db/ClaveCifrado.h"
#include "platform/db/UriServidor.h"

namespace bd {

namespace {

QMutex cerrojoServidor;
QString uriServidor;
QString claveServidor;    // given at the start by the user; only ever in memory
QString esquemaServidor;  // where new connections build and look first; empty: the database's own

// Type identifiers of the server's built-in types, fixed by the server.
enum : unsigned {
  OidBool = 16,
  OidBytea = 17,
  OidNombre = 19,
  OidInt8 = 20,
  OidInt2 = 21,
  OidInt4 = 23,
  OidTexto = 25,
  OidOid = 26,
  OidFloat4 = 700,
  OidFloat8 = 701,
  OidChar = 1042,
  OidVarchar = 1043,
  OidFecha = 1082,
  OidMarca = 1114,
  OidMarcaZona = 1184,
  OidNumerico = 1700,
};

// The oldest server whose statements and catalogue this engine relies on.
constexpr int VersionMinima = 120000;
constexpr const char* PrefijoRuta = "servidor:";

// What every database of an archive on the server holds beside its tables: the text collation
// the file archive has ("NOCASE": letters compared without regard to case, in every alphabet),
// and the two functions the file engine has built in that the program's statements use.
const char* const SentenciasCompatibilidad =
    "CREATE COLLATION IF NOT EXISTS nocase "
    "(provider = icu, locale = 'und-u-ks-level2', deterministic = false);"
    "CREATE OR REPLACE FUNCTION typeof(bytea) RETURNS text LANGUAGE sql IMMUTABLE "
    "AS $$ SELECT CASE WHEN $1 IS NULL THEN 'null' ELSE 'blob' END $$;"
    "CREATE OR REPLACE FUNCTION karvolenta_fila(tid) RETURNS bigint LANGUAGE sql IMMUTABLE "
    "AS $$ SELECT (((($1)::text)::point)[0]::bigint << 16) | ((($1)::text)::point)[1]::bigint $$;";

ErrorMotor ErrorDe(const char* estado, const QString& texto) {
  return {servidor::NumeroEstado(QByteArray(estado)),
          QString::fromLatin1(estado) + QStringLiteral(": ") + texto.trimmed()};
}

ErrorMotor ErrorDeResultado(const PGresult* r, PGconn* c) {
  const char* estado = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  QString texto = r ? QString::fromUtf8(PQresultErrorMessage(r)) : QString();
  if (texto.trimmed().isEmpty() && c) texto = QString::fromUtf8(PQerrorMessage(c));
  // The connection itself went (libpq says so in its own words): told as such, whatever the
  // statement was, so that no caller takes it for a missing table or file.
  if (c && PQstatus(c) != CONNECTION_OK)
    return {ErrorConexionPerdida, QStringLiteral("08006: ") + texto.trimmed()};
  // No state: the connection itself failed (libpq says so in its own words).
  return ErrorDe(estado && *estado ? estado : "08006", texto);
}

ErrorMotor ErrorPerdida(const QString& texto) {
  return {ErrorConexionPerdida, QStringLiteral("08006: ") + texto.trimmed()};
}

QByteArray TextoParametro(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
      return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate:
      return v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    case QMetaType::QDateTime:
      return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    default:
      return v.toString().toUtf8();
  }
}

// The parameters as the server takes them: binary data as binary, everything else as text of
// a type the server infers from where the parameter stands (or text, when asked).
struct Parametros {
  std::vector<QByteArray> valores;
  std::vector<const char*> punteros;
  std::vector<int> largos, formatos;
  std::vector<Oid> tipos;

  Parametros(const QVariantList& lista, bool comoTexto) {
    const size_t n = size_t(lista.size());
    valores.resize(n);
    punteros.assign(n, nullptr);
    largos.assign(n, 0);
    formatos.assign(n, 0);
    tipos.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
      const QVariant& v = lista.at(qsizetype(i));
      if (!v.isValid() || v.isNull()) continue;
      if (v.typeId() == QMetaType::QByteArray) {
        valores[i] = v.toByteArray();
        formatos[i] = 1;
        tipos[i] = OidBytea;
      } else {
        valores[i] = TextoParametro(v);
        // Numbers go as the widest of their kind: an integer column compares with them across
        // its whole range (a query's open range ends at the limits of 64 bits).
        switch (v.typeId()) {
          case QMetaType::Int:
          case QMetaType::UInt:
          case QMetaType::Short:
          case QMetaType::UShort:
          case QMetaType::Long:
          case QMetaType::LongLong:
          case QMetaType::ULong:
          case QMetaType::ULongLong:
          case QMetaType::Char:
          case QMetaType::UChar:
            tipos[i] = OidInt8;
            break;
          case QMetaType::Double:
          case QMetaType::Float:
            tipos[i] = OidFloat8;
            break;
          default:
            if (comoTexto) tipos[i] = OidTexto;
            break;
        }
      }
      punteros[i] = valores[i].constData();
      largos[i] = int(valores[i].size());
    }
  }
};

struct Resultado {
  PGresult* r = nullptr;
  explicit Resultado(PGresult* p = nullptr) : r(p) {}
  ~Resultado() {
    if (r) PQclear(r);
  }
  Resultado(const Resultado&) = delete;
  Resultado& operator=(const Resultado&) = delete;
  PGresult* Soltar() {
    PGresult* p = r;
    r = nullptr;
    return p;
  }
};

bool EsPalabra(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

QString QuitarMedianoche(const QString& texto) {
  if (texto.size() == 19 && texto.endsWith(QLatin1String(" 00:00:00"))) return texto.left(10);
  return texto;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void PonerServidor(const QString& uri) {
  QMutexLocker l(&cerrojoServidor);
  uriServidor = uri.trimmed();
}

QString Servidor() {
  QMutexLocker l(&cerrojoServidor);
  return uriServidor;
}

void PonerClaveServidor(const QString& clave) {
  QMutexLocker l(&cerrojoServidor);
  // The password given before is wiped, unless a connection being opened still holds it: its
  // own wipe then takes it.
  cifrado::Borrar(claveServidor);
  claveServidor = clave;
}

void PonerEsquemaServidor(const QString& esquema) {
  QMutexLocker l(&cerrojoServidor);
  esquemaServidor = esquema;
}

QString EsquemaServidor() {
  QMutexLocker l(&cerrojoServidor);
  return esquemaServidor;
}

bool EsRutaServidor(const QString& ruta) { return ruta.startsWith(QLatin1String(PrefijoRuta)); }

QString RutaServidor(const QString& nombre) { return QLatin1String(PrefijoRuta) + nombre; }

QString DescribirServidor(const QString& uri) {
  PQconninfoOption* opciones = PQconninfoParse(uri.toUtf8().constData(), nullptr);
  // What cannot be read is shown as it is, but never a password it may hold.
  if (!opciones) return UriLlevaClave(uri) ? QStringLiteral("***") : uri;
  QString host, puerto, base, usuario;
  for (PQconninfoOption* o = opciones; o->keyword; ++o) {
    if (!o->val) continue;
    const QString valor = QString::fromUtf8(o->val);
    const QByteArray clave(o->keyword);
    if (clave == "host")
      host = valor;
    else if (clave == "port")
      puerto = valor;
    else if (clave == "dbname")
      base = valor;
    else if (clave == "user")
      usuario = valor;
  }
  PQconninfoFree(opciones);
  QString texto = base;
  if (!host.isEmpty()) texto += QStringLiteral(" @ ") + host;
  if (!puerto.isEmpty()) texto += u':' + puerto;
  if (!usuario.isEmpty()) texto = usuario + u'/' + texto;
  return texto;
}

// ---------------------------------------------------------------------------------------------

namespace servidor {

QString Objeto::Tabla() const {
  return Volumen ? QStringLiteral("imagen") + QString::number(Numero) : QString();
}

Objeto ObjetoDeRuta(const QString& ruta) {
  static const QRegularExpression volumen(QStringLiteral("^imagen(\\d{1,5})\\.mdb$"),
                                          QRegularExpression::CaseInsensitiveOption);
  Objeto o;
  QString nombre = ruta.mid(qsizetype(qstrlen(PrefijoRuta)));
  nombre = nombre.mid(qMax(nombre.lastIndexOf(u'/'), nombre.lastIndexOf(u'\\')) + 1);
  if (nombre == QLatin1String(NombreBase)) o.Base = true;
  const auto m = volumen.match(nombre);
  if (m.hasMatch()) {
    o.Volumen = true;
    o.Numero = m.captured(1).toInt();
  }
  return o;
}

int NumeroEstado(const QByteArray& sqlstate) {
  int n = 0;
  for (char c : sqlstate.left(5)) {
    const int digito = c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 0);
    n = n * 36 + digito;
  }
  return n;
}

QString Traducir(const QString& sql, const Objeto& objeto) {
  // Words, quoted texts and quoted names, and single characters.
  struct Pieza {
    QString texto;
    bool palabra = false;
  };
  QList<Pieza> piezas;
  for (qsizetype i = 0; i < sql.size();) {
    const QChar c = sql.at(i);
    if (c == u'\'' || c == u'"') {
      qsizetype j = i + 1;
      while (j < sql.size()) {
        if (sql.at(j) == c) {
          if (j + 1 < sql.size() && sql.at(j + 1) == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      piezas.append({sql.mid(i, j + 1 - i), false});
      i = j + 1;
    } else if (EsPalabra(c)) {
      qsizetype j = i;
      while (j < sql.size() && EsPalabra(sql.at(j))) ++j;
      piezas.append({sql.mid(i, j - i), true});
      i = j;
    } else {
      piezas.append({QString(c), false});
      ++i;
    }
  }
  const auto es = [&piezas](qsizetype k, const char* palabra) {
    return k >= 0 && k < piezas.size() && piezas.at(k).palabra &&
           piezas.at(k).texto.compare(QLatin1String(palabra), Qt::CaseInsensitive) == 0;
  };
  // The next word after k, skipping white space.
  const auto siguiente = [&piezas](qsizetype k) {
    for (++k; k < piezas.size(); ++k)
      if (!piezas.at(k).texto.trimmed().isEmpty()) return k;
    return k;
  };
  const auto anterior = [&piezas](qsizetype k) {
    for (--k; k >= 0; --k)
      if (!piezas.at(k).texto.trimmed().isEmpty()) return k;
    return k;
  };

  const qsizetype primera = siguiente(-1);
  const bool crearTabla = es(primera, "create") && es(siguiente(primera), "table");
  QString tablaCreada;
  if (crearTabla) {
    const qsizetype k = siguiente(siguiente(primera));
    if (k < piezas.size()) tablaCreada = piezas.at(k).texto.toLower();
    if (objeto.Volumen && tablaCreada == QLatin1String("imgpedidos")) tablaCreada = objeto.Tabla();
  }
  // A transaction begun in so many words reads one snapshot, as the file engine's does: the
  // rows read by number within it stay where they were read.
  if (es(primera, "begin") && siguiente(primera) >= piezas.size())
    return QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ");
  if (es(primera, "begin") && es(siguiente(primera), "immediate")) return QStringLiteral("BEGIN");

  QString salida;
  int numero = 0;
  // The file engine sorts NULL before every value, and after them in descending order; the
  // server does the opposite unless told. Each sort key of an ORDER BY is told.
  int profundidad = 0, profundidadOrden = -1;
  bool descendente = false, nulosDichos = false;
  const auto cerrarClave = [&] {
    if (!nulosDichos)
      salida = salida.trimmed() +
               (descendente ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"));
    descendente = nulosDichos = false;
  };
  static const QStringList finOrden{QStringLiteral("limit"),     QStringLiteral("offset"),
                                    QStringLiteral("for"),       QStringLiteral("union"),
                                    QStringLiteral("intersect"), QStringLiteral("except")};
  for (qsizetype k = 0; k < piezas.size(); ++k) {
    const Pieza& p = piezas.at(k);
    if (!p.palabra) {
      if (p.texto == QLatin1String("(")) ++profundidad;
      if (profundidadOrden == profundidad &&
          (p.texto == QLatin1String(",") || p.texto == QLatin1String(")") ||
           p.texto == QLatin1String(";"))) {
        cerrarClave();
        if (p.texto != QLatin1String(",")) profundidadOrden = -1;
      }
      if (p.texto == QLatin1String(")")) --profundidad;
      salida +=
          p.texto == QLatin1String("?") ? QStringLiteral("$") + QString::number(++numero) : p.texto;
      continue;
    }
    const QString palabra = p.texto.toLower();
    if (profundidadOrden == profundidad) {
      if (finOrden.contains(palabra)) {
        cerrarClave();
        profundidadOrden = -1;
        salida += u' ';
      } else if (palabra == QLatin1String("desc")) {
        descendente = true;
      } else if (palabra == QLatin1String("nulls")) {
        nulosDichos = true;
      }
    }
    if (palabra == QLatin1String("by") && es(anterior(k), "order")) {
      salida += p.texto;
      profundidadOrden = profundidad;
      descendente = nulosDichos = false;
      continue;
    }
    if (objeto.Volumen && palabra == QLatin1String("imgpedidos")) {
      salida += objeto.Tabla();
    } else if (palabra == QLatin1String("rowid")) {
      salida += QStringLiteral("karvolenta_fila(ctid)");
    } else if (palabra == QLatin1String("like")) {
      // The server's nocase collation cannot match patterns; a case-blind match with the
      // collation of every alphabet does what the file engine's LIKE does.
      // COLLATE binds to the operand just written, so it goes before a NOT.
      salida = salida.trimmed();
      bool negada = false;
      if (salida.endsWith(QLatin1String("not"), Qt::CaseInsensitive) &&
          (salida.size() == 3 || !EsPalabra(salida.at(salida.size() - 4)))) {
        negada = true;
        salida = salida.left(salida.size() - 3).trimmed();
      }
      salida += QStringLiteral(" COLLATE \"und-x-icu\" ") +
                (negada ? QStringLiteral("NOT ILIKE") : QStringLiteral("ILIKE"));
    } else if (crearTabla && palabra == QLatin1String("datetime")) {
      salida += QStringLiteral("timestamp(0)");
    } else if (crearTabla && palabra == QLatin1String("tinyint")) {
      salida += QStringLiteral("smallint");
    } else if (crearTabla && palabra == QLatin1String("blob")) {
      salida += QStringLiteral("bytea");
    } else if (crearTabla && palabra == QLatin1String("real")) {
      salida += QStringLiteral("double precision");
    } else if (crearTabla && palabra == QLatin1String("without") && es(siguiente(k), "rowid")) {
      k = siguiente(k);
    } else if (crearTabla && palabra == QLatin1String("unica") && es(anterior(k), "constraint")) {
      // A key's name is the schema's, not the table's, on the server.
      salida += tablaCreada + QStringLiteral("_unica");
    } else {
      salida += p.texto;
    }
  }
  if (profundidadOrden >= 0) cerrarClave();
  return salida.trimmed();
}

// ---------------------------------------------------------------------------------------------

Cursor::Cursor(void* resultado) : m_resultado(resultado) {
  const auto* r = static_cast<PGresult*>(m_resultado);
  const int n = PQnfields(r);
  m_tipos.resize(size_t(n));
  for (int i = 0; i < n; ++i) m_tipos[size_t(i)] = PQftype(r, i);
}

Cursor::~Cursor() { PQclear(static_cast<PGresult*>(m_resultado)); }

int Cursor::Filas() const { return PQntuples(static_cast<PGresult*>(m_resultado)); }
int Cursor::Campos() const { return int(m_tipos.size()); }

QString Cursor::Nombre(int i) const {
  return QString::fromUtf8(PQfname(static_cast<PGresult*>(m_resultado), i));
}

int Cursor::Tipo(int i) const {
  switch (m_tipos[size_t(i)]) {
    case OidInt2:
      return TipoByte;
    case OidBool:
    case OidInt4:
    case OidInt8:
    case OidOid:
      return TipoEntero;
    case OidFloat4:
    case OidFloat8:
    case OidNumerico:
      return TipoDoble;
    case OidFecha:
    case OidMarca:
    case OidMarcaZona:
      return TipoFecha;
    case OidTexto:
    case OidVarchar:
    case OidChar:
    case OidNombre:
      return TipoTexto;
    case OidBytea:
      return TipoBinario;
    default:
      return TipoDesconocido;
  }
}

int Cursor::Tamano(int i) const {
  const unsigned t = m_tipos[size_t(i)];
  if (t != OidVarchar && t != OidChar) return 0;
  const int modificador = PQfmod(static_cast<PGresult*>(m_resultado), i);
  return modificador >= 4 ? modificador - 4 : 0;
}

bool Cursor::Nulo(int fila, int i) const {
  return PQgetisnull(static_cast<PGresult*>(m_resultado), fila, i);
}

Consulta::Clase Cursor::Clase(int fila, int i) const {
  if (Nulo(fila, i)) return Consulta::Clase::Nulo;
  switch (m_tipos[size_t(i)]) {
    case OidBool:
    case OidInt2:
    case OidInt4:
    case OidInt8:
    case OidOid:
      return Consulta::Clase::Entero;
    case OidNumerico:
      return std::strchr(PQgetvalue(static_cast<PGresult*>(m_resultado), fila, i), '.')
                 ? Consulta::Clase::Doble
                 : Consulta::Clase::Entero;
    case OidFloat4:
    case OidFloat8:
      return Consulta::Clase::Doble;
    case OidBytea:
      return Consulta::Clase::Binario;
    default:
      return Consulta::Clase::Texto;
  }
}

qint64 Cursor::Entero(int fila, int i) const {
  if (Nulo(fila, i)) return 0;
  const char* p = PQgetvalue(static_cast<PGresult*>(m_resultado), fila, i);
  if (m_tipos[size_t(i)] == OidBool) return *p == 't' ? 1 : 0;
  if (Clase(fila, i) == Consulta::Clase::Doble) return qint64(Doble(fila, i));
  return QByteArray(p).toLongLong();
}

double Cursor::Doble(int fila, int i) const {
  if (Nulo(fila, i)) return 0;
  if (m_tipos[size_t(i)] == OidBool) return double(Entero(fila, i));
  return QByteArray(PQgetvalue(static_cast<PGresult*>(m_resultado), fila, i)).toDouble();
}

const char* Cursor::Bytes(int fila, int i, int* largo) const {
  *largo = 0;
  if (Nulo(fila, i)) return nullptr;
  auto* r = static_cast<PGresult*>(m_resultado);
  const char* p = PQgetvalue(r, fila, i);
  const int n = PQgetlength(r, fila, i);
  switch (m_tipos[size_t(i)]) {
    case OidBytea: {
      size_t tam = 0;
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &tam);
      m_binario =
          bytes ? QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(tam)) : QByteArray();
      if (bytes) PQfreemem(bytes);
      *largo = int(m_binario.size());
      return m_binario.constData();
    }
    case OidMarca:
    case OidMarcaZona:
      // A date held as a timestamp reads as the file engine stores a date.
      *largo = n == 19 && qstrcmp(p + 10, " 00:00:00") == 0 ? 10 : n;
      return p;
    default:
      *largo = n;
      return p;
  }
}

QVariant Cursor::Valor(int fila, int i) const {
  if (Nulo(fila, i)) return {};
  switch (Clase(fila, i)) {
    case Consulta::Clase::Nulo:
      return {};
    case Consulta::Clase::Entero:
      return QVariant(qlonglong(Entero(fila, i)));
    case Consulta::Clase::Doble:
      return QVariant(Doble(fila, i));
    case Consulta::Clase::Binario: {
      int n = 0;
      const char* p = Bytes(fila, i, &n);
      return QVariant(QByteArray(p, n));
    }
    case Consulta::Clase::Texto:
      break;
  }
  const QString texto = QString::fromUtf8(PQgetvalue(static_cast<PGresult*>(m_resultado), fila, i));
  if (Tipo(i) == TipoFecha) return ValorFecha(QuitarMedianoche(texto.left(19)));
  return texto;
}

// ---------------------------------------------------------------------------------------------

struct Enlace::Datos {
  PGconn* conexion = nullptr;
  Objeto objeto;
  QString esquema;  // the schema the connection builds in and looks in first; empty: the default
  std::atomic<qint64> version{0};
  // Whether the last statement left a transaction open: what a connection found dead had of
  // its own that the server has since undone.
  bool transaccion = false;
  // The connection was lost with a transaction open. Until the caller undoes it, every
  // statement fails as lost, a commit included: nothing of it may pass for written.
  bool perdida = false;
  // A bulk load in progress, and the server's types of its columns, in order.
  bool cargando = false;
  std::vector<unsigned> tiposCarga;

  // Session settings every connection needs whatever the server's defaults: ISO dates, the
  // normal wait for another workstation's lock, bytes as hexadecimal text, no notices; and room
  // to sort a query's listing in memory (the document query of a large archive sorts tens of
  // thousands of rows, which the server's default of 4 MB sends to disk). It is a ceiling, not
  // memory taken.
  bool Preparar(QList<ErrorMotor>& errores) {
    PQsetClientEncoding(conexion, "UTF8");
    // The server's notices (a shutdown on its way, a table not there to drop) are no errors
    // of the statement in hand; what fails is told through the error list.
    PQsetNoticeProcessor(
        conexion, [](void*, const char*) {}, nullptr);
    const QByteArray ajustes = "SELECT set_config('datestyle', 'ISO, YMD', false), "
                               "set_config('lock_timeout', '" +
                               QByteArray::number(EsperaOcupado()) +
                               "', false), "
                               "set_config('bytea_output', 'hex', false), "
                               "set_config('client_min_messages', 'warning', false), "
                               "set_config('standard_conforming_strings', 'on', false), "
                               "set_config('work_mem', '64MB', false)";
    Resultado r(PQexec(conexion, ajustes.constData()));
    if (PQresultStatus(r.r) != PGRES_TUPLES_OK) {
      errores.append(ErrorDeResultado(r.r, conexion));
      return false;
    }
    // A schema of its own (a move being built) comes first; the database's own schemas stay
    // after it, for what the database has already (an extension).
    if (!esquema.isEmpty()) {
      const QByteArray nombre = esquema.toUtf8();
      const char* valores[] = {nombre.constData()};
      Resultado e(PQexecParams(conexion,
                               "SELECT set_config('search_path', quote_ident($1) || ', ' || "
                               "current_setting('search_path'), false)",
                               1, nullptr, valores, nullptr, nullptr, 0));
      if (PQresultStatus(e.r) != PGRES_TUPLES_OK) {
        errores.append(ErrorDeResultado(e.r, conexion));
        return false;
      }
    }
    // A volume's statements carry whole images as parameters; a plan made for each value
    // would copy the image into the plan, and planning them would cost more than storing.
    if (objeto.Volumen) {
      Resultado p(PQexec(conexion, "SET plan_cache_mode = force_generic_plan"));
      if (PQresultStatus(p.r) != PGRES_COMMAND_OK) {
        errores.append(ErrorDeResultado(p.r, conexion));
        return false;
      }
    }
    return true;
  }

  // Whether the server has ended this connection (a restart, a network cut): looked at before
  // a statement is sent. An idle connection has nothing to read; when it has, it is what the
  // server said on leaving, or the end of the connection.
  // A server that ends its connections says so first (a message, then the end of the
  // connection): what there is to read is read until nothing is left or the end is seen.
  bool Muerta() {
    for (int lecturas = 0; lecturas < 16; ++lecturas) {
      if (PQstatus(conexion) != CONNECTION_OK) return true;
      const int s = PQsocket(conexion);
      if (s < 0) return true;
#ifdef _WIN32
      WSAPOLLFD p{};
      p.fd = SOCKET(s);
      p.events = POLLRDNORM;
      if (WSAPoll(&p, 1, 0) <= 0) return false;
#else
      pollfd p{};
      p.fd = s;
      p.events = POLLIN;
      if (::poll(&p, 1, 0) <= 0) return false;
#endif
      if (!PQconsumeInput(conexion)) return true;
      // What an idle connection is told is parsed (a notice goes to the notice processor).
      while (PGnotify* n = PQnotifies(conexion)) PQfreemem(n);
    }
    return PQstatus(conexion) != CONNECTION_OK;
  }

  // Before a statement is sent: a connection found dead is made again, and the statement then
  // goes on the new one (it never reached the old one, so it runs once). A connection lost with
  // a transaction open is made again too, but the statement fails: the server has undone the
  // transaction, and the caller must say so rather than go on with half of it.
  bool Asegurar(QList<ErrorMotor>& errores) {
    if (!conexion) {
      errores.append(ErrorDe("08003", QStringLiteral("the connection is closed")));
      return false;
    }
    if (cargando) {
      errores.append(ErrorDe("55000", QStringLiteral("a bulk load is in progress")));
      return false;
    }
    if (perdida) {
      errores.append(ErrorPerdida(QStringLiteral("the transaction was undone by the server")));
      return false;
    }
    if (!Muerta()) return true;
    const bool enTransaccion = transaccion;
    transaccion = false;
    PQreset(conexion);
    if (PQstatus(conexion) != CONNECTION_OK) {
      errores.append(ErrorPerdida(QString::fromUtf8(PQerrorMessage(conexion))));
      perdida = enTransaccion;
      return false;
    }
    if (!Preparar(errores)) return false;
    if (enTransaccion) {
      perdida = true;
      errores.append(ErrorPerdida(QStringLiteral("the transaction was undone by the server")));
      return false;
    }
    return true;
  }

  // After a statement: what it left open, and, when the connection went with a transaction
  // open, the mark that keeps the rest of that transaction from running.
  void Anotar() {
    if (PQstatus(conexion) != CONNECTION_OK) {
      if (transaccion) perdida = true;
      transaccion = false;
      return;
    }
    const PGTransactionStatusType t = PQtransactionStatus(conexion);
    transaccion = t == PQTRANS_INTRANS || t == PQTRANS_INERROR;
  }

  PGresult* Ejecutar(const QString& sql, const QVariantList& parametros, int formato) {
    const QByteArray texto = Traducir(sql, objeto).toUtf8();
    for (int intento = 0; intento < 2; ++intento) {
      Parametros p(parametros, intento == 1);
      PGresult* r = PQexecParams(conexion, texto.constData(), int(p.valores.size()), p.tipos.data(),
                                 p.punteros.data(), p.largos.data(), p.formatos.data(), formato);
      // A parameter whose type nothing around it tells ("select ?") is taken as text.
      const char* estado = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
      if (intento == 0 && estado && qstrcmp(estado, "42P18") == 0 &&
          PQtransactionStatus(conexion) == PQTRANS_IDLE) {
        PQclear(r);
        continue;
      }
      Anotar();
      return r;
    }
    return nullptr;
  }
};

Enlace::Enlace() : d(std::make_unique<Datos>()) {}
Enlace::~Enlace() { Cerrar(); }

void Enlace::Cerrar() {
  if (d->conexion) PQfinish(d->conexion);
  d->conexion = nullptr;
  d->transaccion = d->perdida = d->cargando = false;
}

bool Enlace::Abierto() const { return d->conexion != nullptr; }

Apertura Enlace::Abrir(const QString& ruta, bool crear, QList<ErrorMotor>& errores) {
  Cerrar();
  d->objeto = ObjetoDeRuta(ruta);
  QString uri, clave;
  {
    QMutexLocker l(&cerrojoServidor);
    uri = uriServidor;
    clave = claveServidor;
    d->esquema = esquemaServidor;
  }
  if (uri.isEmpty()) {
    errores.append(ErrorDe("08001", QStringLiteral("no server is configured")));
    return Apertura::SinAcceso;
  }
  // A password written into the URI would live in the settings in the clear: such a URI is
  // refused wherever it is typed, and never used.
  if (UriLlevaClave(uri)) {
    errores.append(ErrorDe("28000", QStringLiteral("the server's URI carries a password")));
    return Apertura::Fallida;
  }
  const QByteArray uriBytes = uri.toUtf8();
  QByteArray claveBytes = clave.toUtf8();
  // The mode comes before the URI, which overrides it when it names one of its own: a URI
  // that names none gets the server's certificate checked against the office's authority and
  // the host's name.
  std::vector<const char*> claves{"sslmode", "dbname", "fallback_application_name",
                                  "connect_timeout"};
  std::vector<const char*> valores{ModoTlsPorDefecto, uriBytes.constData(), "karvolenta", "10"};
  if (!clave.isEmpty()) {
    claves.push_back("password");
    valores.push_back(claveBytes.constData());
  }
  claves.push_back(nullptr);
  valores.push_back(nullptr);
  d->conexion = PQconnectdbParams(claves.data(), valores.data(), 1);
  // The client library keeps a copy of its own for the connection; this one is done with.
  cifrado::Borrar(claveBytes);
  cifrado::Borrar(clave);
  if (!d->conexion) {
    errores.append(ErrorDe("08001", QStringLiteral("out of memory")));
    return Apertura::Fallida;
  }
  if (PQstatus(d->conexion) != CONNECTION_OK) {
    const QString texto = QString::fromUtf8(PQerrorMessage(d->conexion));
    const bool clavePedida =
        PQconnectionNeedsPassword(d->conexion) || PQconnectionUsedPassword(d->conexion);
    errores.append(ErrorDe(clavePedida ? "28P01" : "08001", texto));
    Cerrar();
    return clavePedida ? Apertura::ClaveServidor : Apertura::SinAcceso;
  }
  if (PQserverVersion(d->conexion) < VersionMinima) {
    errores.append(ErrorDe(
        "0A000", QStringLiteral("server version %1 is older than 12")
                     .arg(QString::fromUtf8(PQparameterStatus(d->conexion, "server_version")))));
    Cerrar();
    return Apertura::Fallida;
  }
  if (!d->Preparar(errores)) {
    Cerrar();
    return Apertura::Fallida;
  }
  // A schema being built is made with the first of its objects.
  if (crear && !d->esquema.isEmpty()) {
    const QByteArray nombre = d->esquema.toUtf8();
    const char* valores[] = {nombre.constData()};
    Resultado e(PQexecParams(d->conexion,
                             "SELECT format('CREATE SCHEMA IF NOT EXISTS %I', $1::text)", 1,
                             nullptr, valores, nullptr, nullptr, 0));
    Resultado c(PQresultStatus(e.r) == PGRES_TUPLES_OK ? PQexec(d->conexion, PQgetvalue(e.r, 0, 0))
                                                       : nullptr);
    if (PQresultStatus(c.r) != PGRES_COMMAND_OK) {
      errores.append(ErrorDeResultado(c.r ? c.r : e.r, d->conexion));
      Cerrar();
      return Apertura::Fallida;
    }
  }

  if (d->objeto.Base) return Apertura::Abierta;

  // What the database holds decides what it is: an archive, an empty database, or another
  // program's.
  const QByteArray tabla = d->objeto.Tabla().toUtf8();
  Resultado r;
  if (d->objeto.Volumen) {
    const char* valores1[] = {tabla.constData()};
    r.r = PQexecParams(d->conexion, "SELECT to_regclass(quote_ident($1)) IS NOT NULL, true, 0", 1,
                       nullptr, valores1, nullptr, nullptr, 0);
  } else {
    r.r = PQexec(d->conexion,
                 "SELECT to_regclass('documentos') IS NOT NULL, "
                 "to_regclass('pargenerales') IS NOT NULL, "
                 "(SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                 "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'p'))");
  }
  if (PQresultStatus(r.r) != PGRES_TUPLES_OK) {
    errores.append(ErrorDeResultado(r.r, d->conexion));
    Cerrar();
    return Apertura::Fallida;
  }
  const bool hay = *PQgetvalue(r.r, 0, 0) == 't' && *PQgetvalue(r.r, 0, 1) == 't';
  const bool vacia = QByteArray(PQgetvalue(r.r, 0, 2)).toLongLong() == 0;
  if (crear) {
    if (d->objeto.Volumen ? hay : !vacia) {
      errores.append(ErrorDe(
          "42P07", d->objeto.Volumen
                       ? QStringLiteral("table %1 already exists").arg(QString::fromUtf8(tabla))
                       : QStringLiteral("the database is not empty")));
      Cerrar();
      return Apertura::Fallida;
    }
    if (!d->objeto.Volumen) {
      Resultado c(PQexec(d->conexion, SentenciasCompatibilidad));
      if (PQresultStatus(c.r) != PGRES_COMMAND_OK) {
        errores.append(ErrorDeResultado(c.r, d->conexion));
        Cerrar();
        return Apertura::Fallida;
      }
    }
    return Apertura::Abierta;
  }
  // Whether a database that holds tables is an archive is the program's to judge.
  if (hay || (!d->objeto.Volumen && !vacia)) return Apertura::Abierta;
  errores.append(
      ErrorDe("42P01", d->objeto.Volumen
                           ? QStringLiteral("table %1 does not exist").arg(QString::fromUtf8(tabla))
                           : QStringLiteral("the database holds no archive")));
  Cerrar();
  return Apertura::NoExiste;
}

bool Enlace::Ejecutar(const QString& sql, const QVariantList& parametros, qint64* filas,
                      QList<ErrorMotor>& errores) {
  if (!d->Asegurar(errores)) return false;
  Resultado r(d->Ejecutar(sql, parametros, 0));
  const ExecStatusType estado = PQresultStatus(r.r);
  if (estado != PGRES_COMMAND_OK && estado != PGRES_TUPLES_OK) {
    errores.append(ErrorDeResultado(r.r, d->conexion));
    return false;
  }
  // A transaction that failed earlier ends in a rollback even when asked to commit.
  if (qstrcmp(PQcmdStatus(r.r), "ROLLBACK") == 0 &&
      sql.trimmed().compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0) {
    errores.append(ErrorDe("40000", QStringLiteral("the transaction was rolled back")));
    return false;
  }
  if (filas) *filas = QByteArray(PQcmdTuples(r.r)).toLongLong();
  return true;
}

std::unique_ptr<Cursor> Enlace::Seleccionar(const QString& sql, const QVariantList& parametros,
                                            QList<ErrorMotor>& errores) {
  if (!d->Asegurar(errores)) return nullptr;
  Resultado r(d->Ejecutar(sql, parametros, 0));
  if (PQresultStatus(r.r) != PGRES_TUPLES_OK) {
    errores.append(ErrorDeResultado(r.r, d->conexion));
    return nullptr;
  }
  return std::make_unique<Cursor>(r.Soltar());
}

bool Enlace::Bloquear(int esperaMs, QList<ErrorMotor>& errores) {
  if (!d->Asegurar(errores)) return false;
  // The lock is on the rows the transaction goes on to write or read for update, each taken
  // as it is reached: other rows stay free for other workstations. Only this short a wait for
  // a row another holds; then the lock conflict.
  const QByteArray texto = "BEGIN; SET LOCAL lock_timeout = " + QByteArray::number(esperaMs) + ";";
  Resultado r(PQexec(d->conexion, texto.constData()));
  d->Anotar();
  if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
    errores.append(ErrorDeResultado(r.r, d->conexion));
    Deshacer();
    return false;
  }
  return true;
}

bool Enlace::EnTransaccion() const {
  if (!d->conexion) return false;
  // A transaction lost with its connection is the caller's until it undoes it: its commit
  // must fail, not be skipped as if nothing were open.
  if (d->perdida) return true;
  const PGTransactionStatusType t = PQtransactionStatus(d->conexion);
  return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
}

void Enlace::Deshacer() {
  if (d->cargando) {
    QList<ErrorMotor> errores;
    TerminarCarga(true, errores);
  }
  if (d->perdida) {
    // The server undid it when the connection went; the next statement makes a new one.
    d->perdida = d->transaccion = false;
    return;
  }
  if (EnTransaccion()) PQclear(PQexec(d->conexion, "ROLLBACK"));
  if (d->conexion) d->Anotar();
}

bool Enlace::LeerBinario(const QString& tabla, const QString& columna, qint64 fila,
                         QByteArray& datos, QList<ErrorMotor>& errores) {
  datos.clear();
  static const QRegularExpression nombre(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!nombre.match(tabla).hasMatch() || !nombre.match(columna).hasMatch()) {
    errores.append(ErrorDe("42602", QStringLiteral("invalid name")));
    return false;
  }
  if (!d->Asegurar(errores)) return false;
  // The row's number is its physical place (block, item), read in this same transaction.
  const QString sql = QStringLiteral("select %1 from %2 where ctid = ?::tid")
                          .arg(columna.toLower(), tabla.toLower());
  const QString lugar = QStringLiteral("(%1,%2)").arg(fila >> 16).arg(fila & 0xFFFF);
  Resultado r(d->Ejecutar(sql, {lugar}, 1));
  if (PQresultStatus(r.r) != PGRES_TUPLES_OK) {
    errores.append(ErrorDeResultado(r.r, d->conexion));
    return false;
  }
  if (PQntuples(r.r) == 0) {
    errores.append(ErrorDe("02000", QStringLiteral("no such row")));
    return false;
  }
  if (!PQgetisnull(r.r, 0, 0)) datos = QByteArray(PQgetvalue(r.r, 0, 0), PQgetlength(r.r, 0, 0));
  return true;
}

bool Enlace::LeerValorBinario(const QString& sql, const QVariantList& parametros, QByteArray& datos,
                              bool* hayFila, QList<ErrorMotor>& errores) {
  datos.clear();
  if (hayFila) *hayFila = false;
  if (!d->Asegurar(errores)) return false;
  // The value as the server holds it, not as text: an image is not sent as twice its size.
  Resultado r(d->Ejecutar(sql, parametros, 1));
  if (PQresultStatus(r.r) != PGRES_TUPLES_OK) {
    errores.append(ErrorDeResultado(r.r, d->conexion));
    return false;
  }
  if (PQntuples(r.r) == 0 || PQnfields(r.r) == 0) return true;
  if (hayFila) *hayFila = true;
  if (!PQgetisnull(r.r, 0, 0)) datos = QByteArray(PQgetvalue(r.r, 0, 0), PQgetlength(r.r, 0, 0));
  return true;
}

QString Enlace::Opcion(const char* nombre) const {
  if (!d->conexion) return {};
  PQconninfoOption* opciones = PQconninfo(d->conexion);
  QString valor;
  for (PQconninfoOption* o = opciones; o && o->keyword; ++o)
    if (qstrcmp(o->keyword, nombre) == 0 && o->val && qstrcmp(nombre, "password") != 0)
      valor = QString::fromUtf8(o->val);
  PQconninfoFree(opciones);
  return valor;
}

bool Enlace::Cifrado() const { return d->conexion && PQsslInUse(d->conexion) == 1; }

qint64 Enlace::VersionDatos() {
  // The server keeps no cheap change count of a table: every look is taken for a change, so
  // nothing read earlier is ever taken for what the server holds now.
  return d->conexion ? ++d->version : -1;
}

// ---------------------------------------------------------------------------------------------
// Rows in the server's binary form, for streams of rows both ways. Numbers are big-endian;
// dates count days, and timestamps microseconds, from 2000-01-01.

namespace {

const QDate EpocaServidor(2000, 1, 1);

quint64 LeerGrande(const char* p, int n) {
  quint64 v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | quint8(p[i]);
  return v;
}

void PonerGrande(QByteArray& b, quint64 v, int n) {
  for (int i = n - 1; i >= 0; --i) b.append(char((v >> (8 * i)) & 0xff));
}

// A value of a binary row as a cursor gives it; false for a type the stream does not know.
bool ValorBinario(unsigned tipo, const char* p, int n, QVariant& v) {
  switch (tipo) {
    case OidBool:
      v = QVariant(qlonglong(n > 0 && p[0] ? 1 : 0));
      return true;
    case OidInt2:
      v = QVariant(qlonglong(qint16(LeerGrande(p, 2))));
      return n == 2;
    case OidInt4:
    case OidOid:
      v = QVariant(qlonglong(tipo == OidOid ? qint64(quint32(LeerGrande(p, 4)))
                                            : qint64(qint32(LeerGrande(p, 4)))));
      return n == 4;
    case OidInt8:
      v = QVariant(qlonglong(LeerGrande(p, 8)));
      return n == 8;
    case OidFloat4: {
      const quint32 bits = quint32(LeerGrande(p, 4));
      float f = 0;
      std::memcpy(&f, &bits, 4);
      v = QVariant(double(f));
      return n == 4;
    }
    case OidFloat8: {
      const quint64 bits = LeerGrande(p, 8);
      double f = 0;
      std::memcpy(&f, &bits, 8);
      v = QVariant(f);
      return n == 8;
    }
    case OidBytea:
      v = QVariant(QByteArray(p, n));
      return true;
    case OidTexto:
    case OidVarchar:
    case OidChar:
    case OidNombre:
      v = QVariant(QString::fromUtf8(p, n));
      return true;
    case OidFecha:
      v = QVariant(EpocaServidor.addDays(qint32(LeerGrande(p, 4))));
      return n == 4;
    case OidMarca: {
      const qint64 us = qint64(LeerGrande(p, 8));
      // A timestamp has no zone: counted in UTC, so that no change of the clocks shifts it.
      const QDateTime u = QDateTime(EpocaServidor, QTime(0, 0), Qt::UTC).addMSecs(us / 1000);
      const QDateTime t(u.date(), u.time());
      // A date held as a timestamp reads as the file engine stores a date.
      v = t.time() == QTime(0, 0) ? QVariant(t.date()) : QVariant(t);
      return n == 8;
    }
    default:
      return false;
  }
}

// A value in the binary form of the column's type; false for a type the stream does not know.
bool BinarioValor(unsigned tipo, const QVariant& v, QByteArray& b) {
  switch (tipo) {
    case OidBool:
      b.append(char(v.toBool() ? 1 : 0));
      return true;
    case OidInt2:
      PonerGrande(b, quint64(v.toLongLong()), 2);
      return true;
    case OidInt4:
    case OidOid:
      PonerGrande(b, quint64(v.toLongLong()), 4);
      return true;
    case OidInt8:
      PonerGrande(b, quint64(v.toLongLong()), 8);
      return true;
    case OidFloat4: {
      const float f = v.toFloat();
      quint32 bits = 0;
      std::memcpy(&bits, &f, 4);
      PonerGrande(b, bits, 4);
      return true;
    }
    case OidFloat8: {
      const double f = v.toDouble();
      quint64 bits = 0;
      std::memcpy(&bits, &f, 8);
      PonerGrande(b, bits, 8);
      return true;
    }
    case OidBytea:
      b.append(v.toByteArray());
      return true;
    case OidTexto:
    case OidVarchar:
    case OidChar:
    case OidNombre:
      b.append(v.toString().toUtf8());
      return true;
    case OidFecha:
      PonerGrande(b, quint64(qint64(EpocaServidor.daysTo(v.toDate()))), 4);
      return true;
    case OidMarca: {
      const QDateTime t =
          v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
      const qint64 us = QDateTime(EpocaServidor, QTime(0, 0), Qt::UTC)
                            .msecsTo(QDateTime(t.date(), t.time(), Qt::UTC)) *
                        1000;
      PonerGrande(b, quint64(us), 8);
      return true;
    }
    default:
      return false;
  }
}

ErrorMotor ErrorTipoFlujo(unsigned tipo) {
  return ErrorDe("0A000", QStringLiteral("a column of type %1 cannot be streamed").arg(tipo));
}

}  // namespace

bool Enlace::Recorrer(const QString& sql, const std::function<bool(const QVariantList&)>& fila,
                      QList<ErrorMotor>& errores) {
  if (d->cargando) {
    errores.append(ErrorDe("55000", QStringLiteral("a bulk load is in progress")));
    return false;
  }
  if (!d->Asegurar(errores)) return false;
  const QByteArray texto = Traducir(sql, d->objeto).toUtf8();
  if (!PQsendQueryParams(d->conexion, texto.constData(), 0, nullptr, nullptr, nullptr, nullptr,
                         1) ||
      !PQsetSingleRowMode(d->conexion)) {
    errores.append(ErrorDeResultado(nullptr, d->conexion));
    while (PGresult* r = PQgetResult(d->conexion)) PQclear(r);
    d->Anotar();
    return false;
  }
  bool seguir = true, ok = true;
  QVariantList valores;
  while (PGresult* r = PQgetResult(d->conexion)) {
    Resultado guardia(r);
    const ExecStatusType estado = PQresultStatus(r);
    if (estado == PGRES_SINGLE_TUPLE && seguir && ok) {
      const int n = PQnfields(r);
      valores.clear();
      valores.reserve(n);
      for (int i = 0; i < n && ok; ++i) {
        QVariant v;
        if (!PQgetisnull(r, 0, i) &&
            !ValorBinario(PQftype(r, i), PQgetvalue(r, 0, i), PQgetlength(r, 0, i), v)) {
          errores.append(ErrorTipoFlujo(PQftype(r, i)));
          ok = false;
        }
        valores.append(v);
      }
      if (ok && !fila(valores)) seguir = false;
      // What is left of the result is not wanted: the server is asked to stop sending it.
      if (!seguir || !ok) {
        if (PGcancel* c = PQgetCancel(d->conexion)) {
          char mensaje[256];
          PQcancel(c, mensaje, int(sizeof mensaje));
          PQfreeCancel(c);
        }
      }
    } else if (estado != PGRES_SINGLE_TUPLE && estado != PGRES_TUPLES_OK && seguir && ok) {
      errores.append(ErrorDeResultado(r, d->conexion));
      ok = false;
    }
  }
  d->Anotar();
  return ok && seguir;
}

bool Enlace::IniciarCarga(const QString& tabla, const QStringList& columnas,
                          QList<ErrorMotor>& errores) {
  static const QRegularExpression nombre(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  bool nombres = nombre.match(tabla).hasMatch() && !columnas.isEmpty();
  for (const QString& c : columnas) nombres = nombres && nombre.match(c).hasMatch();
  if (!nombres) {
    errores.append(ErrorDe("42602", QStringLiteral("invalid name")));
    return false;
  }
  if (d->cargando) {
    errores.append(ErrorDe("55000", QStringLiteral("a bulk load is in progress")));
    return false;
  }
  if (!d->Asegurar(errores)) return false;
  const QString lista = columnas.join(u',').toLower();
  // The columns' types decide each value's binary form: asked of the table itself.
  {
    const QByteArray tipos =
        Traducir(QStringLiteral("select %1 from %2 where false").arg(lista, tabla.toLower()),
                 d->objeto)
            .toUtf8();
    Resultado r(
        PQexecParams(d->conexion, tipos.constData(), 0, nullptr, nullptr, nullptr, nullptr, 1));
    d->Anotar();
    if (PQresultStatus(r.r) != PGRES_TUPLES_OK) {
      errores.append(ErrorDeResultado(r.r, d->conexion));
      return false;
    }
    d->tiposCarga.clear();
    for (int i = 0; i < PQnfields(r.r); ++i) d->tiposCarga.push_back(PQftype(r.r, i));
  }
  const QByteArray copia =
      Traducir(QStringLiteral("copy %1 (%2) from stdin").arg(tabla.toLower(), lista), d->objeto)
          .toUtf8() +
      " (FORMAT binary)";
  Resultado r(PQexec(d->conexion, copia.constData()));
  if (PQresultStatus(r.r) != PGRES_COPY_IN) {
    errores.append(ErrorDeResultado(r.r, d->conexion));
    d->Anotar();
    return false;
  }
  d->cargando = true;
  // The binary form's signature, its flags and the length of its (empty) extension.
  static const char cabecera[] = "PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0";
  if (PQputCopyData(d->conexion, cabecera, 19) != 1) {
    errores.append(ErrorDeResultado(nullptr, d->conexion));
    TerminarCarga(true, errores);
    return false;
  }
  return true;
}

bool Enlace::CargarFila(const QVariantList& valores, QList<ErrorMotor>& errores) {
  if (!d->cargando || size_t(valores.size()) != d->tiposCarga.size()) {
    errores.append(ErrorDe("55000", QStringLiteral("no bulk load of these columns")));
    return false;
  }
  QByteArray fila;
  qsizetype largo = 2;
  for (const QVariant& v : valores)
    largo += 4 + (v.typeId() == QMetaType::QByteArray ? v.toByteArray().size() : 16);
  fila.reserve(largo);
  PonerGrande(fila, quint64(valores.size()), 2);
  for (qsizetype i = 0; i < valores.size(); ++i) {
    const QVariant& v = valores.at(i);
    if (!v.isValid() || v.isNull()) {
      PonerGrande(fila, 0xffffffffu, 4);
      continue;
    }
    const qsizetype inicio = fila.size();
    PonerGrande(fila, 0, 4);
    if (!BinarioValor(d->tiposCarga[size_t(i)], v, fila)) {
      errores.append(ErrorTipoFlujo(d->tiposCarga[size_t(i)]));
      return false;
    }
    const quint32 n = quint32(fila.size() - inicio - 4);
    for (int k = 0; k < 4; ++k) fila[inicio + k] = char((n >> (8 * (3 - k))) & 0xff);
  }
  if (PQputCopyData(d->conexion, fila.constData(), int(fila.size())) != 1) {
    errores.append(ErrorDeResultado(nullptr, d->conexion));
    return false;
  }
  return true;
}

bool Enlace::TerminarCarga(bool abandonar, QList<ErrorMotor>& errores) {
  if (!d->cargando) return !abandonar;
  d->cargando = false;
  bool ok = true;
  if (!abandonar) {
    static const char fin[] = "\xff\xff";
    ok = PQputCopyData(d->conexion, fin, 2) == 1;
  }
  if (PQputCopyEnd(d->conexion, abandonar || !ok ? "the load was given up" : nullptr) != 1)
    ok = false;
  while (PGresult* r = PQgetResult(d->conexion)) {
    Resultado guardia(r);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      if (ok && !abandonar) errores.append(ErrorDeResultado(r, d->conexion));
      ok = false;
    }
  }
  if (!ok && !abandonar && errores.isEmpty())
    errores.append(ErrorDeResultado(nullptr, d->conexion));
  d->Anotar();
  return ok && !abandonar;
}

bool Enlace::Cargando() const { return d->cargando; }

}  // namespace servidor

}  // namespace bd
