#include "platform/db/Conexion.h"

#include <atomic>

#include <sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/FicherosPrivados.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/ComparacionLike.h"
#include "platform/db/HuellaMotor.h"
#include "platform/db/Contenido.h"
#include "platform/db/MotorServidor.h"
#include "platform/db/Vigilancia.h"

namespace bd {

namespace {

// One cipher configuration for every file of the archive. Images dominate what the archive
// reads and writes; a 16 KB page moves a scanned page in a sixteenth of the pages (and page
// checks) of the cipher's 1 KB default, and measured fastest for 1-5 MB images.
constexpr int TamanoPaginaCifrado = 16384;
// Ordinary statements wait this long for another workstation's lock before failing
// (PonerEsperaOcupado).
std::atomic<int> esperaNormalMs{EsperaOcupadoPredeterminada};
// The pessimistic lock waits only briefly: a conflict is the caller's to handle.
constexpr int EsperaBloqueoMs = 300;

constexpr int ErrorSinAcceso = SQLITE_CANTOPEN;
constexpr int ErrorNoEsBaseDatos = SQLITE_NOTADB;
constexpr int ErrorSinClave = SQLITE_AUTH;

// The cipher's settings stated in full after the key, so that a file opens the same under
// every version of the library: SQLCipher 4 reads the version-3 format only when told (the
// statement is unknown to version 3, which ignores it), and the page size is the archive's.
QByteArray SentenciasCifrado() {
  return "PRAGMA cipher_compatibility = 3;PRAGMA cipher_page_size = " +
         QByteArray::number(TamanoPaginaCifrado) + ";";
}

// What new files are keyed with: the process's current key; without one, a script's or a
// test's passphrase from the environment, for a new archive of its own.
cifrado::Llave LlaveParaCrear() {
  if (cifrado::HayLlaveActual()) return cifrado::LlaveActual();
  const QString frase = cifrado::FraseEntorno();
  if (frase.isEmpty()) return {};
  const cifrado::Llave llave = cifrado::DerivarLlave(frase, cifrado::SalNueva());
  if (llave.Valida()) cifrado::PonerLlaveActual(llave);
  return llave;
}

// The keys that may open a file with this salt, likeliest first: the archive's own keys of
// that salt (the current one, then its earlier ones), the environment's passphrase (both
// ways), and last the old keys, whose stretching each file's salt pays anew.
QList<cifrado::Llave> LlavesParaAbrir(const QByteArray& sal) {
  const QList<cifrado::Llave> conocidas = cifrado::LlavesConocidas();
  QList<cifrado::Llave> lista;
  for (const cifrado::Llave& l : conocidas)
    if (!l.Antigua() && l.Sal == sal) lista.append(l);
  const QString frase = cifrado::FraseEntorno();
  if (!frase.isEmpty()) {
    const cifrado::Llave propia = cifrado::DerivarLlave(frase, sal);
    if (propia.Valida() && !lista.contains(propia)) lista.append(propia);
    const cifrado::Llave antigua = cifrado::LlaveAntigua(frase);
    if (!conocidas.contains(antigua)) lista.append(antigua);
  }
  for (const cifrado::Llave& l : conocidas)
    if (l.Antigua()) lista.append(l);
  return lista;
}


QString FechaATexto(const QDate& f) { return f.toString(QStringLiteral("yyyy-MM-dd")); }
QString FechaHoraATexto(const QDateTime& f) {
  return f.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Binds the values in order. Blobs are bound without a copy: `vivos` keeps their bytes alive
// for as long as the statement may read them.
int Enlazar(sqlite3_stmt* st, const QVariantList& parametros, std::vector<QByteArray>& vivos) {
  vivos.reserve(size_t(parametros.size()));
  for (int i = 0; i < parametros.size(); ++i) {
    const QVariant& v = parametros.at(i);
    const int pos = i + 1;
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
      rc = sqlite3_bind_null(st, pos);
    } else {
      switch (v.typeId()) {
        case QMetaType::Bool:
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
          rc = sqlite3_bind_int64(st, pos, v.toLongLong());
          break;
        case QMetaType::Double:
        case QMetaType::Float:
          rc = sqlite3_bind_double(st, pos, v.toDouble());
          break;
        case QMetaType::QByteArray:
          vivos.push_back(v.toByteArray());
          rc = sqlite3_bind_blob64(st, pos, vivos.back().constData(),
                                   sqlite3_uint64(vivos.back().size()), SQLITE_STATIC);
          break;
        case QMetaType::QDate: {
          const QByteArray t = FechaATexto(v.toDate()).toUtf8();
          rc = sqlite3_bind_text(st, pos, t.constData(), int(t.size()), SQLITE_TRANSIENT);
          break;
        }
        case QMetaType::QDateTime: {
          const QByteArray t = FechaHoraATexto(v.toDateTime()).toUtf8();
          rc = sqlite3_bind_text(st, pos, t.constData(), int(t.size()), SQLITE_TRANSIENT);
          break;
        }
        default: {
          const QByteArray t = v.toString().toUtf8();
          rc = sqlite3_bind_text(st, pos, t.constData(), int(t.size()), SQLITE_TRANSIENT);
          break;
        }
      }
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// The file engine locks the whole file for a writer, so a row read "for update" is already
// kept from every other writer; the words are the server's, where they lock that row.
QString SinParaCambiar(const QString& sql) {
  static const QRegularExpression final(QStringLiteral("\\s+for\\s+update(\\s+nowait|\\s+skip\\s+locked)?\\s*;?\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
  if (!sql.contains(QLatin1String("update"), Qt::CaseInsensitive)) return sql;
  QString s = sql;
  return s.remove(final);
}

struct TipoDeclarado {
  int tipo = TipoDesconocido;
  int tamano = 0;
};

TipoDeclarado InterpretarDeclarado(const char* decl) {
  TipoDeclarado t;
  if (!decl) return t;
  const QString d = QString::fromUtf8(decl).trimmed().toUpper();
  if (d.startsWith(u"TINYINT")) {
    t.tipo = TipoByte;
  } else if (d.startsWith(u"INT")) {
    t.tipo = TipoEntero;
  } else if (d.startsWith(u"DATE")) {
    t.tipo = TipoFecha;
  } else if (d.startsWith(u"VARCHAR") || d.startsWith(u"TEXT") || d.startsWith(u"CHAR")) {
    t.tipo = TipoTexto;
    static const QRegularExpression re(QStringLiteral("\\((\\d+)\\)"));
    const auto m = re.match(d);
    if (m.hasMatch()) t.tamano = m.captured(1).toInt();
  } else if (d.startsWith(u"BLOB")) {
    t.tipo = TipoBinario;
  } else if (d.startsWith(u"REAL") || d.startsWith(u"DOUBLE") || d.startsWith(u"FLOAT")) {
    t.tipo = TipoDoble;
  }
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct Conexion::Datos {
  sqlite3* db = nullptr;
  cifrado::Llave llave;  // the key that opened the file
  std::unique_ptr<servidor::Enlace> srv;  // on the database server instead of a file
  QString ruta;
  QList<ErrorMotor> errores;
  sqlite3_stmt* carga = nullptr;  // the insert of a bulk load in a file
  std::vector<QByteArray> vivosCarga;

  void TerminarCarga() {
    if (carga) sqlite3_finalize(carga);
    carga = nullptr;
    vivosCarga.clear();
  }
  void Error(int numero, const QString& texto) { errores.append({numero, texto}); }
  void ErrorMotorActual() {
    if (!db) return;
    errores.append({sqlite3_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))});
  }
};

struct Consulta::Datos {
  std::shared_ptr<Conexion::Datos> conexion;  // keeps the error list reachable
  sqlite3_stmt* st = nullptr;
  std::unique_ptr<servidor::Cursor> srv;  // a server's result, read row by row
  int fila = 0;
  bool valida = false;
  bool fin = true;
  std::vector<TipoDeclarado> tipos;
  QStringList nombres;
  std::vector<QByteArray> vivos;  // bound blobs, alive as long as the statement

  ~Datos() {
    if (st) sqlite3_finalize(st);
  }
  void Paso() {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      fin = false;
    } else {
      fin = true;
      if (rc != SQLITE_DONE) {
        valida = false;
        if (conexion) conexion->ErrorMotorActual();
      }
      // Release the statement's read lock at once: a finished cursor must not keep another
      // workstation from writing.
      sqlite3_reset(st);
    }
  }
};

Conexion::Conexion() : d(std::make_shared<Datos>()) {}

Conexion::~Conexion() { Cerrar(); }

void Conexion::Cerrar() {
  d->TerminarCarga();
  if (d->srv) {
    d->srv.reset();
    return;
  }
  if (!d->db) return;
  if (!sqlite3_get_autocommit(d->db)) sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
  // close_v2 waits for cursors still open before it lets the file go.
  sqlite3_close_v2(d->db);
  d->db = nullptr;
}

bool Conexion::Abierta() const { return d->db != nullptr || (d->srv && d->srv->Abierto()); }
bool Conexion::EsServidor() const { return d->srv != nullptr; }
QString Conexion::Ruta() const { return d->ruta; }
void* Conexion::Manejador() const { return d->db; }

const QList<ErrorMotor>& Conexion::Errores() const { return d->errores; }
void Conexion::LimpiarErrores() { d->errores.clear(); }
void Conexion::AnadirError(int numero, const QString& descripcion) {
  d->Error(numero, descripcion);
}
void Conexion::GuardarErrorMotor() { d->ErrorMotorActual(); }

bool Conexion::EsConflictoBloqueo(int numeroError) {
  // On the server: a row another transaction holds (55P03), a deadlock (40P01), a write that
  // crossed another's (40001).
  static const int servidor[] = {servidor::NumeroEstado("55P03"), servidor::NumeroEstado("40P01"),
                                 servidor::NumeroEstado("40001")};
  return numeroError == SQLITE_BUSY || numeroError == SQLITE_LOCKED ||
         std::find(std::begin(servidor), std::end(servidor), numeroError) != std::end(servidor);
}

QString Conexion::TextoErrores() const {
  QStringList partes;
  for (const auto& e : d->errores)
    partes.append(QString::number(e.Numero) + QStringLiteral(": ") + e.Descripcion);
  return partes.join(QStringLiteral("; "));
}

bool Conexion::HayConflictoBloqueo() const {
  for (const auto& e : d->errores)
    if (EsConflictoBloqueo(e.Numero)) return true;
  return false;
}

Apertura Conexion::Abrir(const QString& ruta) { return AbrirConClave(ruta, false, nullptr); }
Apertura Conexion::Crear(const QString& ruta) { return AbrirConClave(ruta, true, nullptr); }
Apertura Conexion::Crear(const QString& ruta, const cifrado::Llave& llave) {
  return AbrirConClave(ruta, true, &llave);
}
const cifrado::Llave& Conexion::LlaveFichero() const { return d->llave; }

Apertura Conexion::AbrirConClave(const QString& ruta, bool crear, const cifrado::Llave* dada) {
  Cerrar();
  d->errores.clear();
  d->ruta = ruta;
  d->llave = {};
  if (EsRutaServidor(ruta)) {
    d->srv = std::make_unique<servidor::Enlace>();
    const Apertura a = d->srv->Abrir(ruta, crear, d->errores);
    if (a != Apertura::Abierta) d->srv.reset();
    return a;
  }
  QByteArray sal;
  QList<cifrado::Llave> candidatas;
  if (crear) {
    if (QFileInfo::exists(ruta)) {
      d->Error(SQLITE_CANTOPEN, QStringLiteral("file already exists: %1").arg(ruta));
      return Apertura::Fallida;
    }
    const cifrado::Llave llave = dada ? *dada : LlaveParaCrear();
    if (!llave.Valida()) {
      d->Error(ErrorSinClave, QStringLiteral("no key for the archive"));
      return Apertura::Fallida;
    }
    // An archive's own key keys every file with the archive's salt; the old key, each file with
    // a salt of its own, as it always did.
    sal = llave.Antigua() ? cifrado::SalNueva() : llave.Sal;
    candidatas.append(llave);
  } else {
    QFile f(ruta);
    if (!f.exists()) {
      d->Error(SQLITE_CANTOPEN, QStringLiteral("unable to open database file: %1").arg(ruta));
      return Apertura::NoExiste;
    }
    if (!f.open(QIODevice::ReadOnly)) {
      d->Error(ErrorSinAcceso, QStringLiteral("unable to open database file: %1 (%2)")
                                   .arg(ruta, f.errorString()));
      return Apertura::SinAcceso;
    }
    sal = f.read(cifrado::LongitudSal);
    // An empty or cut file would be taken by the engine for a new database and overwritten.
    if (sal.size() < cifrado::LongitudSal) {
      d->Error(ErrorNoEsBaseDatos, QStringLiteral("file is encrypted or is not a database"));
      return Apertura::NoEsBaseDatos;
    }
    candidatas = LlavesParaAbrir(sal);
  }
  if (sal.isEmpty()) {
    d->Error(SQLITE_ERROR, QStringLiteral("key derivation failed"));
    return Apertura::Fallida;
  }

  Apertura resultado = Apertura::NoEsBaseDatos;
  for (const cifrado::Llave& llave : candidatas) {
    QByteArray clave = cifrado::ClaveFichero(llave, sal);
    if (clave.isEmpty()) continue;
    d->errores.clear();
    resultado = AbrirFichero(ruta, crear, clave, sal);
    cifrado::Borrar(clave);
    if (resultado == Apertura::Abierta) {
      d->llave = llave;
      return resultado;
    }
    // Another key may open it; anything but a wrong key will not change with the key.
    if (resultado != Apertura::NoEsBaseDatos) return resultado;
  }
  if (d->errores.isEmpty())
    d->Error(ErrorNoEsBaseDatos, QStringLiteral("file is encrypted or is not a database"));
  return resultado;
}

Apertura Conexion::AbrirFichero(const QString& ruta, bool crear, const QByteArray& clave,
                                const QByteArray& sal) {
  const int flags = SQLITE_OPEN_READWRITE | (crear ? SQLITE_OPEN_CREATE : 0);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(QFile::encodeName(ruta).constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    d->db = db;
    d->ErrorMotorActual();
    sqlite3_close_v2(db);
    d->db = nullptr;
    return rc == SQLITE_CANTOPEN || rc == SQLITE_PERM ? Apertura::SinAcceso : Apertura::Fallida;
  }
  d->db = db;
  // The engine made the file empty, with the system's default permissions; it becomes the
  // user's, or the shared folder's, before the first page is written. Its journal takes the
  // file's permissions from the engine.
  if (crear) AplicarPermisosCarpeta(ruta);
  sqlite3_extended_result_codes(db, 0);
  rc = RegistrarLike(db);
  if (rc == SQLITE_OK) rc = RegistrarHuella(db);
  if (rc != SQLITE_OK) {
    d->ErrorMotorActual();
    sqlite3_close_v2(db);
    d->db = nullptr;
    return Apertura::Fallida;
  }
  // Before anything touches the file: another workstation may be writing to it right now.
  sqlite3_busy_timeout(db, esperaNormalMs);

  // Built in one buffer: every intermediate copy of the key would be left in memory unwiped.
  QByteArray enBruto = cifrado::ClaveEnBruto(clave, sal);
  const QByteArray ajustes = SentenciasCifrado();
  QByteArray sentenciaClave;
  sentenciaClave.reserve(enBruto.size() + ajustes.size() + 20);
  sentenciaClave.append("PRAGMA key = \"").append(enBruto).append("\";").append(ajustes);
  cifrado::Borrar(enBruto);
  rc = sqlite3_exec(db, sentenciaClave.constData(), nullptr, nullptr, nullptr);
  cifrado::Borrar(sentenciaClave);
  if (rc == SQLITE_OK && crear) {
    // Writes the first page, and with it the salt the key was derived with.
    rc = sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    d->ErrorMotorActual();
    sqlite3_close_v2(db);
    d->db = nullptr;
    return rc == SQLITE_NOTADB ? Apertura::NoEsBaseDatos : Apertura::Fallida;
  }
  return Apertura::Abierta;
}

bool Conexion::Ejecutar(const QString& sql, const QVariantList& parametros,
                        qint64* filasAfectadas) {
  d->errores.clear();
  if (filasAfectadas) *filasAfectadas = 0;
  if (d->srv) return d->srv->Ejecutar(sql, parametros, filasAfectadas, d->errores);
  if (!d->db) {
    d->Error(SQLITE_MISUSE, QStringLiteral("the connection is closed"));
    return false;
  }
  sqlite3_stmt* st = nullptr;
  const QByteArray texto = SinParaCambiar(sql).toUtf8();
  if (sqlite3_prepare_v2(d->db, texto.constData(), int(texto.size()), &st, nullptr) !=
      SQLITE_OK) {
    d->ErrorMotorActual();
    return false;
  }
  std::vector<QByteArray> vivos;
  int rc = Enlazar(st, parametros, vivos);
  if (rc == SQLITE_OK) {
    do {
      rc = sqlite3_step(st);
    } while (rc == SQLITE_ROW);
  }
  const bool ok = rc == SQLITE_DONE;
  if (!ok) d->ErrorMotorActual();
  if (ok && filasAfectadas) *filasAfectadas = sqlite3_changes(d->db);
  sqlite3_finalize(st);
  return ok;
}

Consulta Conexion::Seleccionar(const QString& sql, const QVariantList& parametros) {
  d->errores.clear();
  Consulta c;
  c.d = std::make_unique<Consulta::Datos>();
  c.d->conexion = d;
  if (d->srv) {
    c.d->srv = d->srv->Seleccionar(sql, parametros, d->errores);
    if (c.d->srv) {
      const int n = c.d->srv->Campos();
      c.d->tipos.resize(size_t(n));
      for (int i = 0; i < n; ++i) {
        c.d->tipos[size_t(i)] = {c.d->srv->Tipo(i), c.d->srv->Tamano(i)};
        c.d->nombres.append(c.d->srv->Nombre(i));
      }
      c.d->valida = true;
      c.d->fin = c.d->srv->Filas() == 0;
    }
    return c;
  }
  if (!d->db) {
    d->Error(SQLITE_MISUSE, QStringLiteral("the connection is closed"));
    return c;
  }
  const QByteArray texto = SinParaCambiar(sql).toUtf8();
  if (sqlite3_prepare_v2(d->db, texto.constData(), int(texto.size()), &c.d->st, nullptr) !=
      SQLITE_OK) {
    d->ErrorMotorActual();
    return c;
  }
  if (Enlazar(c.d->st, parametros, c.d->vivos) != SQLITE_OK) {
    d->ErrorMotorActual();
    return c;
  }
  const int n = sqlite3_column_count(c.d->st);
  c.d->tipos.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    c.d->tipos[size_t(i)] = InterpretarDeclarado(sqlite3_column_decltype(c.d->st, i));
    c.d->nombres.append(QString::fromUtf8(sqlite3_column_name(c.d->st, i)));
  }
  c.d->valida = true;
  c.d->Paso();
  return c;
}

QVariant Conexion::Escalar(const QString& sql, const QVariantList& parametros, bool* ok) {
  Consulta c = Seleccionar(sql, parametros);
  QVariant v;
  if (c.Valida() && !c.Fin()) v = c.Valor(0);
  const bool bien = c.Valida();
  if (ok) *ok = bien;
  return v;
}

bool Conexion::Bloquear() {
  d->errores.clear();
  if (d->srv) return d->srv->Bloquear(EsperaBloqueoMs, d->errores);
  if (!d->db) {
    d->Error(SQLITE_MISUSE, QStringLiteral("the connection is closed"));
    return false;
  }
  sqlite3_busy_timeout(d->db, EsperaBloqueoMs);
  const int rc = sqlite3_exec(d->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) d->ErrorMotorActual();
  sqlite3_busy_timeout(d->db, esperaNormalMs);
  if (rc != SQLITE_OK) return false;
  // The lock is the file's the connection opened; a file renamed over it since (by a change of
  // key or a compaction elsewhere) would take the writes to nowhere.
  if (FicheroSustituido()) {
    sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    d->Error(ErrorFicheroSustituido,
             QStringLiteral("the file was replaced since it was opened: %1").arg(d->ruta));
    return false;
  }
  return true;
}

bool Conexion::BloquearClave(const QString& tabla, qint64 clave) {
  if (!d->srv) return true;
  // The table's name and the key name the lock on the whole server.
  return Ejecutar(QStringLiteral("select pg_advisory_xact_lock(hashtext(lower(?)), ?::int)"),
                  {tabla, qlonglong(qint32(clave ^ (clave >> 32)))});
}

bool Conexion::IniciarTransaccion() { return Ejecutar(QStringLiteral("BEGIN IMMEDIATE")); }

bool Conexion::Confirmar() {
  if (!EnTransaccion()) return true;
  if (Ejecutar(QStringLiteral("COMMIT"))) return true;
  // A commit that failed (a reader that would not let go, a full disk) leaves nothing half
  // written: undo, keeping the commit's errors for the report.
  const auto errores = d->errores;
  Deshacer();
  d->errores = errores;
  return false;
}

void Conexion::Deshacer() {
  d->TerminarCarga();
  if (d->srv) {
    d->srv->Deshacer();
    return;
  }
  if (d->db && !sqlite3_get_autocommit(d->db))
    sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Conexion::EnTransaccion() const {
  if (d->srv) return d->srv->EnTransaccion();
  return d->db && !sqlite3_get_autocommit(d->db);
}

bool Conexion::LeerBinario(const QString& tabla, const QString& columna, qint64 fila,
                           QByteArray& datos) {
  d->errores.clear();
  datos.clear();
  // On the server the statement names "imgpedidos" as here; the translation names the volume's
  // table.
  if (d->srv) return d->srv->LeerBinario(tabla, columna, fila, datos, d->errores);
  if (!d->db) {
    d->Error(SQLITE_MISUSE, QStringLiteral("the connection is closed"));
    return false;
  }
  sqlite3_blob* blob = nullptr;
  if (sqlite3_blob_open(d->db, "main", tabla.toUtf8().constData(), columna.toUtf8().constData(),
                        fila, 0, &blob) != SQLITE_OK) {
    d->ErrorMotorActual();
    if (blob) sqlite3_blob_close(blob);
    return false;
  }
  const int n = sqlite3_blob_bytes(blob);
  datos = QByteArray(n, Qt::Uninitialized);
  const int rc = n > 0 ? sqlite3_blob_read(blob, datos.data(), n, 0) : SQLITE_OK;
  if (rc != SQLITE_OK) {
    d->ErrorMotorActual();
    datos.clear();
  }
  sqlite3_blob_close(blob);
  return rc == SQLITE_OK;
}

bool Conexion::LeerValorBinario(const QString& sql, const QVariantList& parametros,
                                QByteArray& datos, bool* hayFila) {
  d->errores.clear();
  if (d->srv) return d->srv->LeerValorBinario(sql, parametros, datos, hayFila, d->errores);
  datos.clear();
  if (hayFila) *hayFila = false;
  Consulta c = Seleccionar(sql, parametros);
  if (!c.Valida()) return false;
  if (c.Fin()) return true;
  if (hayFila) *hayFila = true;
  int largo = 0;
  const char* p = c.Bytes(0, &largo);
  if (p) datos = QByteArray(p, largo);
  return c.Valida();
}

bool Conexion::RecorrerFilas(const QString& sql,
                             const std::function<bool(const QVariantList&)>& fila) {
  d->errores.clear();
  if (d->srv) return d->srv->Recorrer(sql, fila, d->errores);
  Consulta c = Seleccionar(sql);
  QVariantList valores;
  for (; c.Valida() && !c.Fin(); c.Siguiente()) {
    valores.clear();
    for (int i = 0; i < c.NumCampos(); ++i) valores.append(c.Valor(i));
    if (!fila(valores)) return false;
  }
  return c.Valida();
}

bool Conexion::IniciarCarga(const QString& tabla, const QStringList& columnas) {
  d->errores.clear();
  if (d->srv) return d->srv->IniciarCarga(tabla, columnas, d->errores);
  if (!d->db) {
    d->Error(SQLITE_MISUSE, QStringLiteral("the connection is closed"));
    return false;
  }
  d->TerminarCarga();
  const QByteArray texto = (QStringLiteral("insert into ") + tabla + QStringLiteral(" (") +
                            columnas.join(u',') + QStringLiteral(") values (") +
                            QStringList(columnas.size(), QStringLiteral("?")).join(u',') +
                            QStringLiteral(")"))
                               .toUtf8();
  if (sqlite3_prepare_v2(d->db, texto.constData(), int(texto.size()), &d->carga, nullptr) !=
      SQLITE_OK) {
    d->ErrorMotorActual();
    d->TerminarCarga();
    return false;
  }
  return true;
}

bool Conexion::CargarFila(const QVariantList& valores) {
  d->errores.clear();
  if (d->srv) return d->srv->CargarFila(valores, d->errores);
  if (!d->carga) {
    d->Error(SQLITE_MISUSE, QStringLiteral("no bulk load is open"));
    return false;
  }
  d->vivosCarga.clear();
  int rc = Enlazar(d->carga, valores, d->vivosCarga);
  if (rc == SQLITE_OK) rc = sqlite3_step(d->carga);
  const bool ok = rc == SQLITE_DONE;
  if (!ok) d->ErrorMotorActual();
  sqlite3_reset(d->carga);
  sqlite3_clear_bindings(d->carga);
  return ok;
}

bool Conexion::TerminarCarga() {
  d->errores.clear();
  if (d->srv) return d->srv->TerminarCarga(false, d->errores);
  d->TerminarCarga();
  return true;
}

bool Conexion::PonerCacheKB(int kb) {
  // The server keeps its own cache for every workstation.
  if (d->srv) return true;
  return Ejecutar(QStringLiteral("PRAGMA cache_size = %1").arg(-qMax(kb, 1)));
}

qint64 Conexion::VersionDatos() {
  if (d->srv) return d->srv->VersionDatos();
  bool ok = false;
  const QVariant v = Escalar(QStringLiteral("PRAGMA data_version"), {}, &ok);
  return ok && v.isValid() ? v.toLongLong() : -1;
}

bool Conexion::PonerBorradoSeguro(bool activo) {
  // The server gives a deleted row's space back by its own vacuum; nothing to choose here.
  if (d->srv) return true;
  return Ejecutar(activo ? QStringLiteral("PRAGMA secure_delete = ON")
                         : QStringLiteral("PRAGMA secure_delete = OFF"));
}

namespace {

// The compaction's work between the caller's progress checks, in engine steps.
constexpr int PasosCompactacion = 200;


}  // namespace

bool Conexion::CompactarEn(const QString& destino, const std::function<bool()>& seguir,
                           const cifrado::Llave& otraLlave) {
  d->errores.clear();
  if (d->srv) {
    d->Error(servidor::NumeroEstado("0A000"),
             QStringLiteral("0A000: a database on the server is compacted by the server"));
    return false;
  }
  if (!d->db) {
    d->Error(SQLITE_MISUSE, QStringLiteral("the connection is closed"));
    return false;
  }
  if (EnTransaccion()) {
    d->Error(SQLITE_MISUSE, QStringLiteral("a transaction is open"));
    return false;
  }
  const QFileInfo infoDestino(destino);
  if (infoDestino.exists() || infoDestino.isSymLink()) {
    d->Error(SQLITE_CANTOPEN, QStringLiteral("file already exists: %1").arg(destino));
    return false;
  }

  std::optional<Vigilancia> vigilancia(std::in_place, d->db, seguir, PasosCompactacion);
  Contenido original;
  if (!LeerContenido(*this, original)) return false;
  bool ok = false;
  const QVariant version = Escalar(QStringLiteral("PRAGMA main.user_version"), {}, &ok);
  if (!ok) return false;

  const auto quitarDestino = [&destino] {
    QFile::remove(destino);
    QFile::remove(destino + QStringLiteral("-journal"));
  };
  // The new file is made as every file of the archive is (the key's salt, the cipher settings);
  // an attached file could not be created through this connection, which opens files without
  // creating them.
  const cifrado::Llave llaveDestino = otraLlave.Valida() ? otraLlave : d->llave;
  QByteArray sal;
  {
    Conexion nueva;
    if (nueva.Crear(destino, llaveDestino) != Apertura::Abierta) {
      d->errores = nueva.Errores();
      nueva.Cerrar();
      // No file was there a moment ago: whatever is there now is this attempt's.
      quitarDestino();
      return false;
    }
    nueva.Cerrar();
    QFile f(destino);
    if (f.open(QIODevice::ReadOnly)) sal = f.read(cifrado::LongitudSal);
  }
  QByteArray clave = sal.size() == cifrado::LongitudSal ? cifrado::ClaveFichero(llaveDestino, sal)
                                                         : QByteArray();
  if (clave.isEmpty()) {
    d->Error(SQLITE_ERROR, QStringLiteral("key derivation failed"));
    quitarDestino();
    return false;
  }

  // The export rebuilds every table and index page by page into the attached file, which is
  // what compaction is: the free pages of the source are simply not copied.
  // An attached file is read at once with the cipher's default page size, which is the
  // process's setting: it is the archive's size just for the attach.
  const QVariant tamanoPorDefecto =
      Escalar(QStringLiteral("PRAGMA cipher_default_page_size"), {}, &ok);
  if (!ok) {
    quitarDestino();
    return false;
  }
  // The attached file is the archive's format too under a library that would make another
  // (SQLCipher 4; version 3 does not know the statement, and ignores it). It comes first: it
  // sets every default, the page size among them (to 1 KB), so the page size follows it. What
  // it leaves set under SQLCipher 4 is the archive's format, which every open states anyway.
  Ejecutar(QStringLiteral("PRAGMA cipher_default_compatibility = 3"));
  Ejecutar(QStringLiteral("PRAGMA cipher_default_page_size = %1").arg(TamanoPaginaCifrado));
  {
    QByteArray enBruto = cifrado::ClaveEnBruto(clave, sal);
    // The key bound as bytes, which the statement reads in place: as text it would be copied
    // twice more where nobody wipes it.
    ok = Ejecutar(QStringLiteral("ATTACH DATABASE ? AS compacta KEY ?"), {destino, enBruto});
    cifrado::Borrar(enBruto);
    cifrado::Borrar(clave);
  }
  const auto erroresAdjuntar = d->errores;
  Ejecutar(
      QStringLiteral("PRAGMA cipher_default_page_size = %1").arg(tamanoPorDefecto.toLongLong()));
  d->errores = erroresAdjuntar;
  if (!ok) {
    quitarDestino();
    return false;
  }
  ok = Ejecutar(QStringLiteral("SELECT sqlcipher_export('compacta')")) &&
       Ejecutar(QStringLiteral("PRAGMA compacta.user_version = %1").arg(version.toLongLong()));
  const auto errores = d->errores;
  // The detach must not be interrupted: the file would stay attached to this connection.
  vigilancia.reset();
  Ejecutar(QStringLiteral("DETACH DATABASE compacta"));
  d->errores = errores;
  if (!ok) {
    quitarDestino();
    return false;
  }

  // The copy is judged as any later user will open it: on its own, by its key alone.
  Conexion copia;
  Contenido compactado;
  if (otraLlave.Valida()) cifrado::AnadirLlaveConocida(otraLlave);
  ok = copia.Abrir(destino) == Apertura::Abierta && copia.LlaveFichero() == llaveDestino;
  std::optional<Vigilancia> vigilanciaCopia;
  if (ok) vigilanciaCopia.emplace(static_cast<sqlite3*>(copia.Manejador()), seguir, PasosCompactacion);
  if (ok) {
    const QVariant integridad = copia.Escalar(QStringLiteral("PRAGMA integrity_check"), {}, &ok);
    if (ok && integridad.toString() != QLatin1String("ok")) {
      copia.AnadirError(SQLITE_CORRUPT,
                        QStringLiteral("integrity check failed: %1").arg(integridad.toString()));
      ok = false;
    }
  }
  if (ok) ok = LeerContenido(copia, compactado);
  if (ok && compactado != original) {
    copia.AnadirError(SQLITE_CORRUPT, QStringLiteral("the compacted copy differs from the source"));
    ok = false;
  }
  vigilanciaCopia.reset();
  if (!ok) {
    d->errores = copia.Errores();
    copia.Cerrar();
    quitarDestino();
    return false;
  }
  copia.Cerrar();
  return true;
}

// ---------------------------------------------------------------------------------------------

Consulta::Consulta() = default;
Consulta::Consulta(Consulta&& otra) noexcept = default;
Consulta& Consulta::operator=(Consulta&& otra) noexcept = default;
Consulta::~Consulta() = default;

bool Consulta::Valida() const { return d && d->valida; }
bool Consulta::Fin() const { return !d || d->fin; }

bool Consulta::Siguiente() {
  if (d && d->srv) {
    if (d->fin) return false;
    d->fin = ++d->fila >= d->srv->Filas();
    return !d->fin;
  }
  if (!d || !d->st || d->fin) return false;
  d->Paso();
  return !d->fin;
}

void Consulta::Cerrar() {
  if (d && d->srv) {
    d->srv.reset();
    d->fin = true;
  }
  if (d && d->st) {
    sqlite3_finalize(d->st);
    d->st = nullptr;
    d->fin = true;
  }
}

int Consulta::NumCampos() const { return d ? int(d->tipos.size()) : 0; }

int Consulta::Indice(const QString& nombre) const {
  if (!d) return -1;
  for (int i = 0; i < d->nombres.size(); ++i)
    if (d->nombres.at(i).compare(nombre, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString Consulta::Nombre(int i) const {
  return d && i >= 0 && i < d->nombres.size() ? d->nombres.at(i) : QString();
}

int Consulta::Tipo(int i) const {
  if (!d || i < 0 || i >= NumCampos()) return TipoDesconocido;
  const int t = d->tipos[size_t(i)].tipo;
  if (t != TipoDesconocido || d->fin || !d->st) return t;
  // (A server's result always names its columns' types.)
  // Expressions (count(*), max(...)) have no declared type: go by the value.
  switch (sqlite3_column_type(d->st, i)) {
    case SQLITE_INTEGER: return TipoEntero;
    case SQLITE_FLOAT: return TipoDoble;
    case SQLITE_TEXT: return TipoTexto;
    case SQLITE_BLOB: return TipoBinario;
    default: return TipoDesconocido;
  }
}

int Consulta::TamanoDefinido(int i) const {
  if (!d || i < 0 || i >= NumCampos()) return 0;
  return d->tipos[size_t(i)].tamano;
}

QVariant Consulta::Valor(int i) const {
  if (d && d->srv)
    return d->fin || i < 0 || i >= NumCampos() ? QVariant() : d->srv->Valor(d->fila, i);
  if (!d || !d->st || d->fin || i < 0 || i >= NumCampos()) return {};
  sqlite3_stmt* st = d->st;
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(st, i);
      const int n = sqlite3_column_bytes(st, i);
      return QVariant(QByteArray(static_cast<const char*>(p), n));
    }
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      const int n = sqlite3_column_bytes(st, i);
      const QString texto = QString::fromUtf8(p, n);
      if (d->tipos[size_t(i)].tipo == TipoFecha) return ValorFecha(texto);
      return texto;
    }
  }
}

QVariant Consulta::Valor(const QString& nombre) const { return Valor(Indice(nombre)); }

bd::Campo Consulta::Campo(int i) const { return {Nombre(i), Tipo(i), TamanoDefinido(i), Valor(i)}; }

bd::Campo Consulta::Campo(const QString& nombre) const { return Campo(Indice(nombre)); }

Consulta::Clase Consulta::ClaseValor(int i) const {
  if (d && d->srv)
    return d->fin || i < 0 || i >= NumCampos() ? Clase::Nulo : d->srv->Clase(d->fila, i);
  if (!d || !d->st || d->fin || i < 0 || i >= NumCampos()) return Clase::Nulo;
  switch (sqlite3_column_type(d->st, i)) {
    case SQLITE_INTEGER: return Clase::Entero;
    case SQLITE_FLOAT: return Clase::Doble;
    case SQLITE_TEXT: return Clase::Texto;
    case SQLITE_BLOB: return Clase::Binario;
    default: return Clase::Nulo;
  }
}

qint64 Consulta::Entero(int i) const {
  if (d && d->srv) return d->fin || i < 0 || i >= NumCampos() ? 0 : d->srv->Entero(d->fila, i);
  if (!d || !d->st || d->fin || i < 0 || i >= NumCampos()) return 0;
  return sqlite3_column_int64(d->st, i);
}

double Consulta::Doble(int i) const {
  if (d && d->srv) return d->fin || i < 0 || i >= NumCampos() ? 0 : d->srv->Doble(d->fila, i);
  if (!d || !d->st || d->fin || i < 0 || i >= NumCampos()) return 0;
  return sqlite3_column_double(d->st, i);
}

const char* Consulta::Bytes(int i, int* largo) const {
  *largo = 0;
  if (d && d->srv)
    return d->fin || i < 0 || i >= NumCampos() ? nullptr : d->srv->Bytes(d->fila, i, largo);
  if (!d || !d->st || d->fin || i < 0 || i >= NumCampos()) return nullptr;
  // The pointer first, then its length: the engine's order for a value read as it is stored.
  const char* p = sqlite3_column_type(d->st, i) == SQLITE_BLOB
                      ? static_cast<const char*>(sqlite3_column_blob(d->st, i))
                      : reinterpret_cast<const char*>(sqlite3_column_text(d->st, i));
  *largo = sqlite3_column_bytes(d->st, i);
  return p;
}

// ---------------------------------------------------------------------------------------------

QVariant ValorFecha(const QString& texto) {
  if (texto.size() == 10) {
    const QDate f = QDate::fromString(texto, QStringLiteral("yyyy-MM-dd"));
    if (f.isValid()) return f;
  } else {
    const QDateTime f =
        QDateTime::fromString(texto.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (f.isValid()) return f;
  }
  return texto;
}

QString InstruccionesShell() {
  return QStringLiteral("PRAGMA key = \"x'<key>'\";\n") + QString::fromLatin1(SentenciasCifrado())
      .replace(QStringLiteral(";"), QStringLiteral(";\n"));
}

// ---------------------------------------------------------------------------------------------

bool Conexion::FicheroSustituido() {
  if (d->srv) return false;
  if (!d->db) return true;
  int movido = 0;
  const int rc = sqlite3_file_control(d->db, "main", SQLITE_FCNTL_HAS_MOVED, &movido);
#ifdef _WIN32
  // The engine opens files there without sharing their deletion: a file open here can be
  // neither renamed over nor deleted, and the engine does not answer the question.
  if (rc == SQLITE_NOTFOUND) return false;
#endif
  return rc != SQLITE_OK || movido != 0;
}

}  // namespace bd

namespace bd {

qint64 Conexion::TamanoOcupado() {
  if (d->srv) {
    const servidor::Objeto objeto = servidor::ObjetoDeRuta(d->ruta);
    bool ok = false;
    const QVariant v =
        objeto.Volumen
            ? Escalar(QStringLiteral("select pg_total_relation_size(to_regclass(?))"),
                      {objeto.Tabla()}, &ok)
            : Escalar(QStringLiteral("select pg_database_size(current_database())"), {}, &ok);
    return ok && v.isValid() ? v.toLongLong() : -1;
  }
  if (!d->db) return -1;
  const QFileInfo info(d->ruta);
  return info.exists() ? info.size() : -1;
}

bool BorrarVolumenServidor(const QString& ruta, QList<ErrorMotor>& errores) {
  const servidor::Objeto objeto = servidor::ObjetoDeRuta(ruta);
  if (!EsRutaServidor(ruta) || !objeto.Volumen) return false;
  Conexion volumen;
  switch (volumen.Abrir(ruta)) {
    case Apertura::NoExiste:
      return true;
    case Apertura::Abierta:
      break;
    default:
      errores = volumen.Errores();
      return false;
  }
  if (!volumen.Ejecutar(QStringLiteral("DROP TABLE IF EXISTS ") + objeto.Tabla())) {
    errores = volumen.Errores();
    return false;
  }
  return true;
}

bool VaciarServidor(const QString& ruta, QList<ErrorMotor>& errores) {
  if (!EsRutaServidor(ruta) || servidor::ObjetoDeRuta(ruta).Volumen) return false;
  Conexion c;
  Apertura a = c.Abrir(ruta);
  // An empty database (the schema's creation undone) is reached as for a creation.
  if (a == Apertura::NoExiste) a = c.Crear(ruta);
  if (a != Apertura::Abierta) {
    errores = c.Errores();
    return false;
  }
  const bool ok = c.Ejecutar(QStringLiteral(
      "DO $$ DECLARE t text; BEGIN "
      "DROP VIEW IF EXISTS conspargenerales; "
      "DROP TABLE IF EXISTS contadores, categorias, documentos, pargenerales, "
      "textosdocumentos, textospendientes, clavesarchivo; "
      "FOR t IN SELECT tablename FROM pg_tables WHERE schemaname = current_schema() "
      "AND tablename ~ '^imagen[0-9]+$' LOOP EXECUTE 'DROP TABLE ' || quote_ident(t); END LOOP; "
      "DROP FUNCTION IF EXISTS typeof(bytea); DROP FUNCTION IF EXISTS karvolenta_fila(tid); "
      "DROP FUNCTION IF EXISTS karvolenta_plegar(text); "
      "DROP COLLATION IF EXISTS nocase; "
      // The text's index needs unaccent, the description's pg_trgm; something else of the
      // database may too.
      "BEGIN DROP EXTENSION IF EXISTS unaccent; "
      "EXCEPTION WHEN dependent_objects_still_exist THEN NULL; END; "
      "BEGIN DROP EXTENSION IF EXISTS pg_trgm; "
      "EXCEPTION WHEN dependent_objects_still_exist THEN NULL; END; END $$"));
  if (!ok) errores = c.Errores();
  return ok;
}


// The statements on the database as such name every schema they touch: the connection looks
// in the database's own schemas only.
Apertura AbrirBaseServidor(Conexion& c) {
  const QString esquema = EsquemaServidor();
  PonerEsquemaServidor(QString());
  const Apertura a = c.Abrir(RutaServidor(QLatin1String(servidor::NombreBase)));
  PonerEsquemaServidor(esquema);
  return a;
}

// The same for the routines that answer with a list of errors: the connection's, when it does
// not open.
static bool AbrirBaseServidor(Conexion& c, QList<ErrorMotor>& errores) {
  if (AbrirBaseServidor(c) == Apertura::Abierta) return true;
  errores = c.Errores();
  return false;
}

bool HayEsquemaServidor(const QString& ruta, const QString& esquema, bool& hay,
                        QList<ErrorMotor>& errores) {
  hay = false;
  if (!EsRutaServidor(ruta)) return false;
  Conexion c;
  if (!AbrirBaseServidor(c, errores)) return false;
  bool ok = false;
  hay = c.Escalar(QStringLiteral("select count(*) from pg_namespace where nspname = ?"),
                  {esquema}, &ok)
            .toLongLong() > 0;
  if (!ok) errores = c.Errores();
  return ok;
}

bool ConsolidarEsquemaServidor(const QString& ruta, const QString& esquema,
                               QList<ErrorMotor>& errores) {
  if (!EsRutaServidor(ruta) || esquema.isEmpty()) return false;
  Conexion c;
  if (!AbrirBaseServidor(c, errores)) return false;
  return ConsolidarEsquemaServidor(c, esquema, errores);
}

bool ConsolidarEsquemaServidor(Conexion& c, const QString& esquema, QList<ErrorMotor>& errores) {
  if (!c.EsServidor() || esquema.isEmpty()) return false;
  // One statement, so one transaction. The objects the default schema holds of an archive
  // made and emptied there earlier (the functions, the collation) give way to the ones built
  // with the archive; a table or view there stops it all.
  const bool ok = c.Ejecutar(
      QStringLiteral(
          "DO $$ DECLARE origen text := %1; destino text := current_schema(); r record; "
          "BEGIN "
          "IF destino IS NULL OR destino = origen THEN RAISE EXCEPTION 'no schema to move into'; "
          "END IF; "
          "IF EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
          "WHERE n.nspname = destino AND c.relkind IN ('r', 'v', 'p', 'm')) THEN "
          "RAISE EXCEPTION 'the database % already holds tables', destino; END IF; "
          "FOR r IN SELECT e.extname FROM pg_extension e JOIN pg_namespace n ON n.oid = "
          "e.extnamespace WHERE n.nspname = origen LOOP "
          "EXECUTE format('ALTER EXTENSION %I SET SCHEMA %I', r.extname, destino); END LOOP; "
          "FOR r IN SELECT co.collname FROM pg_collation co JOIN pg_namespace n ON n.oid = "
          "co.collnamespace WHERE n.nspname = origen LOOP "
          "EXECUTE format('DROP COLLATION IF EXISTS %I.%I', destino, r.collname); "
          "EXECUTE format('ALTER COLLATION %I.%I SET SCHEMA %I', origen, r.collname, destino); "
          "END LOOP; "
          "FOR r IN SELECT p.proname, pg_get_function_identity_arguments(p.oid) AS args "
          "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = origen "
          "AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass AND "
          "d.objid = p.oid AND d.deptype = 'e') LOOP "
          "EXECUTE format('DROP FUNCTION IF EXISTS %I.%I(%s)', destino, r.proname, r.args); "
          "EXECUTE format('ALTER FUNCTION %I.%I(%s) SET SCHEMA %I', origen, r.proname, r.args, "
          "destino); END LOOP; "
          "FOR r IN SELECT c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = "
          "c.relnamespace WHERE n.nspname = origen AND c.relkind IN ('r', 'p', 'v', 'm', 'S', 'f') "
          "AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass AND "
          "d.objid = c.oid AND d.deptype IN ('a', 'i')) LOOP "
          "EXECUTE format(CASE r.relkind WHEN 'v' THEN 'ALTER VIEW %I.%I SET SCHEMA %I' "
          "WHEN 'm' THEN 'ALTER MATERIALIZED VIEW %I.%I SET SCHEMA %I' "
          "WHEN 'S' THEN 'ALTER SEQUENCE %I.%I SET SCHEMA %I' "
          "WHEN 'f' THEN 'ALTER FOREIGN TABLE %I.%I SET SCHEMA %I' "
          "ELSE 'ALTER TABLE %I.%I SET SCHEMA %I' END, origen, r.relname, destino); END LOOP; "
          "EXECUTE format('DROP SCHEMA %I', origen); "
          "END $$")
          .arg(QStringLiteral("'") + QString(esquema).replace(u'\'', QStringLiteral("''")) +
               QStringLiteral("'")));
  if (!ok) errores = c.Errores();
  return ok;
}

bool BorrarEsquemaServidor(const QString& ruta, const QString& esquema,
                           QList<ErrorMotor>& errores) {
  if (!EsRutaServidor(ruta) || esquema.isEmpty()) return false;
  Conexion c;
  if (!AbrirBaseServidor(c, errores)) return false;
  // What the schema holds goes with it; anything of another schema that leans on it (what a
  // cascade would take along) stops it instead.
  const bool ok = c.Ejecutar(
      QStringLiteral(
          "DO $$ DECLARE esquema text := %1; ns oid; BEGIN "
          "SELECT oid INTO ns FROM pg_namespace WHERE nspname = esquema; "
          "IF ns IS NULL THEN RETURN; END IF; "
          // What of the schema (a table, a collation, a function, a type) something of another
          // schema (a table or index, a column's default, a view, a key, a function) leans on.
          "IF EXISTS (WITH ref AS (SELECT d.classid, d.objid FROM pg_depend d "
          "WHERE d.deptype = 'n' AND ("
          "(d.refclassid = 'pg_class'::regclass AND d.refobjid IN "
          "(SELECT oid FROM pg_class WHERE relnamespace = ns)) OR "
          "(d.refclassid = 'pg_collation'::regclass AND d.refobjid IN "
          "(SELECT oid FROM pg_collation WHERE collnamespace = ns)) OR "
          "(d.refclassid = 'pg_proc'::regclass AND d.refobjid IN "
          "(SELECT oid FROM pg_proc WHERE pronamespace = ns)) OR "
          "(d.refclassid = 'pg_type'::regclass AND d.refobjid IN "
          "(SELECT oid FROM pg_type WHERE typnamespace = ns)))) "
          "SELECT 1 FROM ref WHERE "
          "(classid = 'pg_class'::regclass AND objid IN "
          "(SELECT oid FROM pg_class WHERE relnamespace <> ns)) OR "
          "(classid = 'pg_attrdef'::regclass AND objid IN (SELECT a.oid FROM pg_attrdef a "
          "JOIN pg_class c ON c.oid = a.adrelid WHERE c.relnamespace <> ns)) OR "
          "(classid = 'pg_rewrite'::regclass AND objid IN (SELECT r.oid FROM pg_rewrite r "
          "JOIN pg_class c ON c.oid = r.ev_class WHERE c.relnamespace <> ns)) OR "
          "(classid = 'pg_constraint'::regclass AND objid IN (SELECT co.oid FROM pg_constraint "
          "co JOIN pg_class c ON c.oid = co.conrelid WHERE c.relnamespace <> ns)) OR "
          "(classid = 'pg_proc'::regclass AND objid IN "
          "(SELECT oid FROM pg_proc WHERE pronamespace <> ns))) "
          "THEN RAISE EXCEPTION 'objects outside schema % depend on it', esquema; END IF; "
          "EXECUTE format('DROP SCHEMA %I CASCADE', esquema); END $$")
          .arg(QStringLiteral("'") + QString(esquema).replace(u'\'', QStringLiteral("''")) +
               QStringLiteral("'")));
  if (!ok) errores = c.Errores();
  return ok;
}

void PonerEsperaOcupado(int ms) { esperaNormalMs = ms > 0 ? ms : EsperaOcupadoPredeterminada; }
int EsperaOcupado() { return esperaNormalMs; }

}  // namespace bd
