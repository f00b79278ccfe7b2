#include "transfer/MudanzaArchivo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "base/Carpetas.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/Conversiones.h"
#include "data/EsquemaBDD.h"
#include "data/HuellasImagenes.h"
#include "data/TextosDocumentos.h"
#include "data/ValoresSellados.h"
#include "platform/Durabilidad.h"
#include "platform/FicherosPrivados.h"
#include "platform/Huella.h"
#include "platform/PresenciaArchivo.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "platform/db/UriServidor.h"
#include "volumes/IdentidadArchivo.h"
#include "volumes/VolumenesImagen.h"

namespace {

// The main database's tables whose rows are copied first, in this order; every other table of
// the source follows, by name. The text's tables go their own way (CopiarTextos): their values
// are sealed or not by each side, and each engine has its own index of them.
const QStringList TablasPrimeras{QStringLiteral("contadores"), QStringLiteral("categorias"),
                                 QStringLiteral("documentos"), QStringLiteral("pargenerales")};
const QStringList TablasTextosPropias{QStringLiteral("textosdocumentos"),
                                      QStringLiteral("textospendientes")};

// The key of the server's lock a move holds on the destination database while it works.
const QString CerrojoMudanza = QStringLiteral("select pg_try_advisory_lock(hashtext('%1'))::int")
                                   .arg(QLatin1String(EsquemaMudanza));

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

// The files of a move into files: each file under its name and the move's suffix, and beside
// the main database the list of volumes the last step renames.
QString Obra(const QString& ruta) { return ruta + QLatin1String(SufijoMudanza); }
QString ListaObra(const UbicacionArchivo& u) {
  return Obra(u.RutaPrincipal()) + QStringLiteral("-volumenes");
}

// A move into files, or the clearing of what one left, has the destination to itself: the
// archive's own exclusive presence there, which the system lets go when the process ends, also
// when it is killed. The presence file it makes where there is no archive goes with it.
class CerrojoFicheros {
 public:
  explicit CerrojoFicheros(const UbicacionArchivo& u)
      : m_principal(u.RutaPrincipal()),
        m_nuevo(!QFileInfo::exists(RutaPresencia(m_principal))),
        m_cerrojo(m_principal) {}
  ~CerrojoFicheros() {
    m_cerrojo.Soltar();
    if (m_nuevo && !QFileInfo::exists(m_principal)) QFile::remove(RutaPresencia(m_principal));
  }
  CerrojoFicheros(const CerrojoFicheros&) = delete;
  CerrojoFicheros& operator=(const CerrojoFicheros&) = delete;
  bool Tomado() const { return m_cerrojo.Tomado(); }
  bool Ocupado() const { return m_cerrojo.Estado() == EstadoPresencia::Ocupada; }
  // Why it could not be taken, in the user's language.
  QString Texto(const QString& descrito) const {
    return Ocupado() ? Traduccion.SustMen(305, 21).arg(descrito)
                     : Traduccion.SustMen(305, 25).arg(Nativa(RutaPresencia(m_principal))) +
                           QStringLiteral(": ") + m_cerrojo.Error();
  }

 private:
  const QString m_principal;
  const bool m_nuevo;
  ArchivoExclusivo m_cerrojo;
};

QString TextoEngine(const bd::Conexion& c) {
  return c.Errores().isEmpty() ? QString() : TextoErrorMotor(c.Errores().first());
}

QString TextoErroresMotor(const QList<bd::ErrorMotor>& errores) {
  return errores.isEmpty() ? QString() : TextoErrorMotor(errores.first());
}

// Takes the most specific text there is: the current message if it has a class and a text, else
// the description of the run-time error, else the general error text. Hacer clears this state at
// the start, so an older error is not reported as the move's.
QString TextoErrorEjecucion() {
  const ErrorEjecucion& e = ErrorEjecucionActual();
  const MensajeError& m = MensajeErrorActual();
  if (m.Clase != ClaseMensaje::Ninguno && !m.Texto.isEmpty()) return m.Texto;
  return e.Descripcion.isEmpty() ? TextoErrores() : e.Descripcion;
}

// The server side of the move is reached through the process's server setting; it is set for
// the move and given back afterwards.
class ServidorDeLaMudanza {
 public:
  explicit ServidorDeLaMudanza(const QString& uri)
      : m_anterior(bd::Servidor()), m_esquema(bd::EsquemaServidor()) {
    bd::SoltarConexiones();
    bd::PonerServidor(uri);
  }
  ~ServidorDeLaMudanza() {
    bd::SoltarConexiones();
    bd::PonerServidor(m_anterior);
    bd::PonerEsquemaServidor(m_esquema);
  }
  ServidorDeLaMudanza(const ServidorDeLaMudanza&) = delete;
  ServidorDeLaMudanza& operator=(const ServidorDeLaMudanza&) = delete;

 private:
  QString m_anterior, m_esquema;
};

// What a move cut short left in files: the move's files, the list of its last step and its
// lock, beside the main database and among the volumes.
QStringList FicherosObra(const UbicacionArchivo& u) {
  QStringList r;
  const QString principal = u.RutaPrincipal();
  // The list of a move killed after its main database took its name, before the list went: the
  // move was done, and the list names nothing left to clear. It goes without a word.
  if (QFileInfo::exists(principal) && QFileInfo::exists(ListaObra(u))) QFile::remove(ListaObra(u));
  for (const QString& f :
       {Obra(principal), Obra(principal) + QStringLiteral("-journal"), ListaObra(u)})
    if (QFileInfo::exists(f)) r.append(f);
  static const QRegularExpression nombre(
      QStringLiteral("^imagen\\d{1,5}\\.mdb%1(-journal)?$")
          .arg(QRegularExpression::escape(QLatin1String(SufijoMudanza))),
      QRegularExpression::CaseInsensitiveOption);
  const QDir carpeta(u.CarpetaVolumenes);
  for (const QString& f : carpeta.entryList(QDir::Files | QDir::Hidden))
    if (nombre.match(f).hasMatch()) r.append(carpeta.filePath(f));
  return r;
}

// Clears what a move into files left, the lock being this process's. The volumes its last step
// renamed into place go too while the main database has not its own name: then no archive is
// there yet, and those volumes are the move's. With the main database in place the archive is
// finished, and only the move's own names go.
bool BorrarObraFicheros(const UbicacionArchivo& u, QString& texto) {
  bd::SoltarConexiones();
  const bool terminado = QFileInfo::exists(u.RutaPrincipal());
  QStringList quitar = FicherosObra(u);
  QFile lista(ListaObra(u));
  if (!terminado && lista.open(QIODevice::ReadOnly)) {
    for (const QByteArray& linea : lista.readAll().split('\n')) {
      const QString nombre = QFileInfo(QString::fromUtf8(linea.trimmed())).fileName();
      if (nombre.isEmpty()) continue;
      const QString ruta = PonerBarra(u.CarpetaVolumenes) + nombre;
      quitar << ruta << ruta + QStringLiteral("-journal");
    }
    lista.close();
  }
  // The list last: while any of what it names is left, a second clearing still finds it.
  quitar.removeAll(ListaObra(u));
  quitar.append(ListaObra(u));
  for (const QString& f : std::as_const(quitar)) {
    if ((QFileInfo::exists(f) || QFileInfo(f).isSymLink()) && !QFile::remove(f)) {
      texto = Traduccion.SustMen(305, 24).arg(Nativa(f));
      return false;
    }
  }
  CarpetaADisco(u.CarpetaVolumenes);
  CarpetaADisco(u.Carpeta);
  return true;
}

struct Volumen {
  int Numero = 0;
  bool Referido = false;  // a document names it
  bool Existe = false;
  qint64 Filas = 0;            // rows of the source, counted before the copy
  QSet<qlonglong> ConPrimera;  // documents whose image 1 is there
};

// Volumes copied at once: while one waits for its destination's disk or server, another one's
// source is read and its pages sealed or opened.
constexpr int VolumenesEnVuelo = 2;
// The pages read ahead of the writer of a volume, in bytes: the reader never waits for a
// single page, and memory stays bounded whatever the volume's size.
constexpr qint64 BytesEnCola = 48LL * 1024 * 1024;

// A page row on its way from the source to the destination, in the clear.
struct FilaImagen {
  qlonglong Documento = 0, Imagen = 0;
  bool Hay = false;  // false: NULL
  QByteArray Datos;
};

// The pages between a volume's reader and its writer, bounded by their bytes.
class ColaFilas {
 public:
  // False when the queue was cut (the writer gave up): the reader stops.
  bool Poner(FilaImagen&& f) {
    std::unique_lock l(m_m);
    m_cv.wait(l, [&] { return m_cortada || m_bytes < BytesEnCola || m_filas.empty(); });
    if (m_cortada) return false;
    m_bytes += f.Datos.size();
    m_filas.push_back(std::move(f));
    m_cv.notify_all();
    return true;
  }
  // False at the end of the rows (or when cut).
  bool Tomar(FilaImagen& f) {
    std::unique_lock l(m_m);
    m_cv.wait(l, [&] { return m_cortada || m_fin || !m_filas.empty(); });
    if (m_cortada || m_filas.empty()) return false;
    f = std::move(m_filas.front());
    m_filas.pop_front();
    m_bytes -= f.Datos.size();
    m_cv.notify_all();
    return true;
  }
  void Terminar() {
    std::lock_guard l(m_m);
    m_fin = true;
    m_cv.notify_all();
  }
  void Cortar() {
    std::lock_guard l(m_m);
    m_cortada = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_m;
  std::condition_variable m_cv;
  std::deque<FilaImagen> m_filas;
  qint64 m_bytes = 0;
  bool m_fin = false, m_cortada = false;
};

// A failure of a volume's copy, told on the move's thread (which alone may set the process's
// record of errors): an open that failed, or a text already in the user's language.
struct FalloVolumen {
  bool Apertura = false;
  bd::Apertura Como = bd::Apertura::Fallida;
  QString Ruta;
  QList<bd::ErrorMotor> Errores;
  QString Texto;
  bool Verificacion = false;  // the copy did not match what was sent
};

// What the digests query of a volume is: each row's keys and the SHA-256 of the bytes stored,
// in the order of the keys, which either engine computes where the bytes lie.
const QString SentenciaHuellas = QStringLiteral(
    "select iddocumento, idimagen, sha256(datos) from imgpedidos order by iddocumento, idimagen");

// The copy of one volume, on two threads of its own: the reader reads the source's rows in the
// order of their keys (opening each page where the source seals them) and queues them; the
// writer seals each page where the destination seals them, takes the SHA-256 of the bytes it
// stores as they pass, and streams the rows into the destination in one transaction. Once all
// are sent it waits for the move's word to commit (the move asks its caller first, so a stop
// comes before the volume is written for good); after the commit the destination hashes what
// it holds, in one query, and each row's digest must be the one sent.
class CopiaVolumen {
 public:
  CopiaVolumen(int numero, const QString& origen, const QString& destino, ModoValores modoOrigen,
               ModoValores modoDestino, const std::atomic<bool>& parar, std::mutex& m,
               std::condition_variable& cv)
      : m_numero(numero),
        m_origen(origen),
        m_destino(destino),
        m_modoOrigen(modoOrigen),
        m_modoDestino(modoDestino),
        m_parar(parar),
        m_m(m),
        m_cv(cv) {}
  ~CopiaVolumen() { Esperar(); }
  CopiaVolumen(const CopiaVolumen&) = delete;
  CopiaVolumen& operator=(const CopiaVolumen&) = delete;

  enum class Estado { Copiando, EsperaConfirmar, Confirmando, Hecha, Fallida };

  void Empezar() {
    m_lector = std::thread([this] { Leer(); });
    m_escritor = std::thread([this] { Escribir(); });
  }
  // Joins the threads; a stop must have been asked for first, or the copy be over.
  void Esperar() {
    if (m_lector.joinable() || m_escritor.joinable()) {
      {
        std::lock_guard l(m_m);
        m_cv.notify_all();
      }
      m_cola.Cortar();
    }
    if (m_lector.joinable()) m_lector.join();
    if (m_escritor.joinable()) m_escritor.join();
  }
  // Under the shared mutex.
  Estado EstadoActual() const { return m_estado; }
  void Confirmar() { m_estado = Estado::Confirmando; }

  int Numero() const { return m_numero; }
  qint64 Filas() const { return m_filas.load(); }
  qint64 Bytes() const { return m_bytes.load(); }
  // Read once the copy is over.
  const FalloVolumen& Fallo() const { return m_fallo; }
  const QSet<qlonglong>& ConPrimera() const { return m_conPrimera; }

 private:
  void Terminar(Estado e) {
    std::lock_guard l(m_m);
    m_estado = e;
    m_cv.notify_all();
  }
  void FallarApertura(const QString& ruta, bd::Apertura a, const bd::Conexion& c) {
    std::lock_guard l(m_mFallo);
    if (m_hayFallo) return;
    m_hayFallo = true;
    m_fallo.Apertura = true;
    m_fallo.Como = a;
    m_fallo.Ruta = ruta;
    m_fallo.Errores = c.Errores();
  }
  void Fallar(const QString& texto, bool verificacion = false) {
    std::lock_guard l(m_mFallo);
    if (m_hayFallo) return;
    m_hayFallo = true;
    m_fallo.Texto = texto;
    m_fallo.Verificacion = verificacion;
  }
  static QString Texto(const bd::Conexion& c) {
    return c.Errores().isEmpty() ? QString() : TextoErrorMotor(c.Errores().first());
  }

  void Leer() {
    bd::Conexion o;
    const bd::Apertura a = o.Abrir(m_origen);
    if (a != bd::Apertura::Abierta) {
      FallarApertura(m_origen, a, o);
      m_cola.Cortar();
      return;
    }
    bool cortada = false;
    const bool ok = o.RecorrerFilas(
        QStringLiteral("select iddocumento, idimagen, datos from imgpedidos order by "
                       "iddocumento, idimagen"),
        [&](const QVariantList& v) {
          if (m_parar.load()) return false;
          FilaImagen f;
          f.Documento = v.value(0).toLongLong();
          f.Imagen = v.value(1).toLongLong();
          f.Hay = v.value(2).isValid();
          if (f.Hay) {
            const QByteArray guardado = v.value(2).toByteArray();
            if (m_modoOrigen == ModoValores::Claro && !o.EsServidor())
              f.Datos = guardado;
            else if (!AbrirValor(o, m_modoOrigen, ClaseValor::Imagen, f.Documento, f.Imagen,
                                 guardado, f.Datos))
              return false;
          }
          if (!m_cola.Poner(std::move(f))) {
            cortada = true;
            return false;
          }
          return true;
        });
    if (ok) {
      m_cola.Terminar();
      return;
    }
    if (!cortada && !m_parar.load()) Fallar(Texto(o));
    m_cola.Cortar();
  }

  void Escribir() {
    const Estado final = Copiar() ? Estado::Hecha : Estado::Fallida;
    m_cola.Cortar();
    Terminar(final);
  }

  bool Copiar() {
    bd::Conexion d;
    const bd::Apertura a = d.Abrir(m_destino);
    if (a != bd::Apertura::Abierta) {
      FallarApertura(m_destino, a, d);
      return false;
    }
    // Large rows written once: no need to overwrite what a rolled-back move deletes.
    d.PonerBorradoSeguro(false);
    if (!d.IniciarTransaccion() ||
        !d.IniciarCarga(
            QStringLiteral("imgpedidos"),
            {QStringLiteral("iddocumento"), QStringLiteral("idimagen"), QStringLiteral("datos")})) {
      Fallar(Texto(d));
      return false;
    }
    // Each row's keys and the digest of the bytes stored, in the order they were sent.
    std::vector<std::tuple<qlonglong, qlonglong, QByteArray>> enviadas;
    FilaImagen f;
    while (m_cola.Tomar(f)) {
      if (m_parar.load()) break;
      QByteArray guardado;
      if (f.Hay && !SellarValor(d, m_modoDestino, ClaseValor::Imagen, f.Documento, f.Imagen,
                                f.Datos, guardado)) {
        Fallar(Texto(d));
        return false;
      }
      if (!d.CargarFila({f.Documento, f.Imagen, f.Hay ? QVariant(guardado) : QVariant()})) {
        // A server that refused the load says why when it ends.
        const QString texto = Texto(d);
        d.TerminarCarga();
        Fallar(Texto(d).isEmpty() ? texto : Texto(d));
        return false;
      }
      enviadas.emplace_back(f.Documento, f.Imagen, f.Hay ? Sha256(guardado) : QByteArray());
      if (f.Imagen == 1) m_conPrimera.insert(f.Documento);
      m_bytes += f.Datos.size();
      ++m_filas;
    }
    if (m_parar.load()) return false;
    {
      std::lock_guard l(m_mFallo);
      if (m_hayFallo) return false;  // the reader failed: what was sent is not the volume
    }
    if (!d.TerminarCarga()) {
      Fallar(Texto(d));
      return false;
    }
    {
      std::unique_lock l(m_m);
      m_estado = Estado::EsperaConfirmar;
      m_cv.notify_all();
      m_cv.wait(l, [&] { return m_parar.load() || m_estado == Estado::Confirmando; });
      if (m_parar.load()) return false;
    }
    if (!d.Confirmar()) {
      Fallar(Texto(d));
      return false;
    }
    d.Cerrar();

    // The volume as a reader finds it, through a connection of its own: the destination's own
    // digests of every row, in one query, against those of the bytes sent.
    bd::Conexion c;
    const bd::Apertura av = c.Abrir(m_destino);
    if (av != bd::Apertura::Abierta) {
      FallarApertura(m_destino, av, c);
      return false;
    }
    size_t i = 0;
    bool igual = true;
    const bool leido = c.RecorrerFilas(SentenciaHuellas, [&](const QVariantList& v) {
      if (m_parar.load()) return false;
      if (i >= enviadas.size()) {
        igual = false;
        return false;
      }
      const auto& [documento, imagen, huella] = enviadas[i++];
      igual = v.value(0).toLongLong() == documento && v.value(1).toLongLong() == imagen &&
              v.value(2).isValid() == !huella.isEmpty() && v.value(2).toByteArray() == huella;
      return igual;
    });
    if (m_parar.load()) return false;
    if (!igual || (leido && i != enviadas.size())) {
      Fallar(QString(), true);
      return false;
    }
    if (!leido) {
      Fallar(Texto(c));
      return false;
    }
    return true;
  }

  const int m_numero;
  const QString m_origen, m_destino;
  const ModoValores m_modoOrigen, m_modoDestino;
  const std::atomic<bool>& m_parar;
  std::mutex& m_m;  // shared by the copies of a move, guards m_estado
  std::condition_variable& m_cv;
  Estado m_estado = Estado::Copiando;
  std::atomic<qint64> m_filas{0}, m_bytes{0};
  std::mutex m_mFallo;
  bool m_hayFallo = false;
  FalloVolumen m_fallo;
  QSet<qlonglong> m_conPrimera;
  ColaFilas m_cola;
  std::thread m_lector, m_escritor;
};

class Mudanza {
 public:
  Mudanza(const UbicacionArchivo& origen, const UbicacionArchivo& destino,
          const AvisoMudanza& avisar)
      : m_origen(origen), m_destino(destino), m_avisar(avisar) {}

  ResultadoMudanza Hacer() {
    if (m_origen.Servidor.isEmpty() == m_destino.Servidor.isEmpty()) {
      m_r.Informe = TextoIdioma(
          QStringLiteral("Un arxiu es mou d'uns fitxers a un servidor o d'un servidor a fitxers."),
          QStringLiteral("Un archivo se mueve de ficheros a un servidor o de un servidor a "
                         "ficheros."));
      return m_r;
    }
    if (bd::UriLlevaClave(m_origen.Servidor) || bd::UriLlevaClave(m_destino.Servidor)) {
      m_r.Informe = Traduccion.SustMen(314, 4);
      return m_r;
    }
    ServidorDeLaMudanza servidor(m_origen.Servidor.isEmpty() ? m_destino.Servidor
                                                             : m_origen.Servidor);
    LimpiarErrorEjecucion();
    if (!ComprobarOrigen() || !TomarCerrojo() || !LimpiarSobrante() || !ComprobarDestino())
      return m_r;
    // From here on everything the move writes is its unfinished copy.
    if (DestinoServidor()) bd::PonerEsquemaServidor(QLatin1String(EsquemaMudanza));
    bool ok = CopiarPrincipal() && CopiarVolumenes() && Verificar();
    m_origenPrincipal.Cerrar();
    ok = ok && Instalar();
    if (!ok) {
      Avisar(FaseMudanza::Deshaciendo, -1, QString());
      Deshacer();
      return m_r;
    }
    m_r.Hecha = true;
    return m_r;
  }

 private:
  bool Avisar(FaseMudanza fase, int porcentaje, const QString& detalle) {
    // Once the callback has answered false it is not called again, not even to announce the
    // undoing, and every later notice fails at once. Without a callback the move cannot be
    // stopped. Negative percentages are handed over unchanged, so the callback has to accept them.
    if (m_r.Parada) return false;
    if (m_avisar && !m_avisar(fase, porcentaje, detalle)) {
      m_r.Parada = true;
      m_r.Informe = TextoIdioma(QStringLiteral("S'ha aturat el trasllat; el destí ha quedat com "
                                               "era."),
                                QStringLiteral("Se ha detenido el traslado; el destino ha quedado "
                                               "como estaba."));
      return false;
    }
    return true;
  }

  bool DestinoServidor() const { return !m_destino.Servidor.isEmpty(); }
  // Where the move writes the main database and each volume until the last step.
  QString ObraPrincipal() const {
    return DestinoServidor() ? m_destino.RutaPrincipal() : Obra(m_destino.RutaPrincipal());
  }
  QString ObraVolumen(int k) const {
    return DestinoServidor() ? m_destino.RutaVolumen(k)
                             : Obra(PonerBarra(m_destino.CarpetaVolumenes) + NombreVolumen(k));
  }

  // The destination is the move's alone while it works: on a server a lock of the database
  // held by the connection that also makes the last step (the server lets it go with that
  // session, which ends only once the server is done with the step, also when the process is
  // killed), in files the archive's exclusive presence there.
  bool TomarCerrojo() {
    if (DestinoServidor()) {
      const bd::Apertura a = bd::AbrirBaseServidor(m_cerrojoServidor);
      if (a != bd::Apertura::Abierta)
        return FallarApertura(m_destino.RutaPrincipal(), a, m_cerrojoServidor);
      bool ok = false;
      const qlonglong tomado = m_cerrojoServidor.Escalar(CerrojoMudanza, {}, &ok).toLongLong();
      if (!ok) return Fallar(TextoEngine(m_cerrojoServidor));
      if (tomado != 1) return Fallar(Traduccion.SustMen(305, 21).arg(m_destino.Describir()));
      return true;
    }
    if (!QFileInfo::exists(m_destino.Carpeta)) return true;  // made later, with no one in it
    m_cerrojoFicheros = std::make_unique<CerrojoFicheros>(m_destino);
    if (m_cerrojoFicheros->Tomado()) return true;
    const QString texto = m_cerrojoFicheros->Texto(m_destino.Describir());
    m_cerrojoFicheros.reset();
    return Fallar(texto);
  }

  // What a move cut short left here goes first, said through the phase Limpiando.
  bool LimpiarSobrante() {
    bool hay = false;
    if (DestinoServidor()) {
      QList<bd::ErrorMotor> errores;
      if (!bd::HayEsquemaServidor(m_destino.RutaPrincipal(), QLatin1String(EsquemaMudanza), hay,
                                  errores))
        return Fallar(TextoErroresMotor(errores));
      if (!hay) return true;
      if (!Avisar(FaseMudanza::Limpiando, -1, m_destino.Describir())) return false;
      if (!bd::BorrarEsquemaServidor(m_destino.RutaPrincipal(), QLatin1String(EsquemaMudanza),
                                     errores))
        return Fallar(
            Traduccion.SustMen(305, 22).arg(m_destino.Describir(), TextoErroresMotor(errores)));
      return true;
    }
    QStringList obra = FicherosObra(m_destino);
    if (obra.isEmpty()) return true;
    if (!Avisar(FaseMudanza::Limpiando, -1, m_destino.Describir())) return false;
    QString texto;
    if (!BorrarObraFicheros(m_destino, texto))
      return Fallar(Traduccion.SustMen(305, 22).arg(m_destino.Describir(), texto));
    return true;
  }

  // The last step: the checked copy becomes the archive at once. On a server one transaction
  // moves the move's schema into the database's own; in files each volume takes its name and
  // then the main database takes its own, each by one rename flushed with its folder, after the
  // list of the volumes is on the disk for a clearing to find.
  bool Instalar() {
    if (!Avisar(FaseMudanza::Instalando, -1, m_destino.Describir())) return false;
    bd::SoltarConexiones();
    if (DestinoServidor()) {
      bd::PonerEsquemaServidor(QString());
      QList<bd::ErrorMotor> errores;
      if (!bd::ConsolidarEsquemaServidor(m_cerrojoServidor, QLatin1String(EsquemaMudanza), errores))
        return Fallar(TextoErroresMotor(errores));
      return true;
    }
    QByteArray lista;
    for (int k : std::as_const(m_volumenesEscritos)) lista += NombreVolumen(k).toUtf8() + '\n';
    {
      QSaveFile f(ListaObra(m_destino));
      if (!f.open(QIODevice::WriteOnly) || f.write(lista) != lista.size() || !f.commit())
        return Fallar(Traduccion.SustMen(305, 26).arg(Nativa(ListaObra(m_destino))));
    }
    if (!FicheroADisco(ListaObra(m_destino)) || !CarpetaADisco(m_destino.Carpeta))
      return Fallar(Traduccion.SustMen(305, 26).arg(Nativa(ListaObra(m_destino))));
    QString error;
    for (int k : std::as_const(m_volumenesEscritos))
      if (!SustituirFichero(ObraVolumen(k),
                            PonerBarra(m_destino.CarpetaVolumenes) + NombreVolumen(k), &error))
        return Fallar(error);
    if (!SustituirFichero(ObraPrincipal(), m_destino.RutaPrincipal(), &error)) return Fallar(error);
    // Done: what is left of the move's own is no longer needed by anyone.
    QFile::remove(ListaObra(m_destino));
    CarpetaADisco(m_destino.Carpeta);
    return true;
  }

  // Keeps the first text only, since the earliest failure is the cause; a stop's report, set by
  // Avisar, is kept too. The constant false lets callers fail and return in one statement.
  bool Fallar(const QString& texto) {
    if (m_r.Informe.isEmpty()) m_r.Informe = texto;
    return false;
  }

  // PonerErrorFichero turns the opening's result into the process's run-time error, and
  // TextoErrorEjecucion reads the text back from there for the report.
  bool FallarApertura(const QString& ruta, bd::Apertura a, const bd::Conexion& c) {
    PonerErrorFichero(c.Errores(), a, ruta);
    return Fallar(TextoErrorEjecucion());
  }

  // Every database of the source opens and is sound, and every volume a document names is
  // among them: checked before anything is written.
  bool ComprobarOrigen() {
    if (!Avisar(FaseMudanza::Comprobando, -1, m_origen.Describir())) return false;
    const QString ruta = m_origen.RutaPrincipal();
    const bd::Apertura a = m_origenPrincipal.Abrir(ruta);
    if (a != bd::Apertura::Abierta) return FallarApertura(ruta, a, m_origenPrincipal);
    if (!Sana(m_origenPrincipal, ruta)) return false;
    // The copy keeps the archive's key: the files' own key, when this process holds none yet,
    // is the one the server's copy records and seals its values under.
    const bd::cifrado::Llave llaveOrigen = m_origenPrincipal.LlaveFichero();
    if (!bd::cifrado::HayLlaveActual() && llaveOrigen.Valida() && !llaveOrigen.Antigua())
      bd::cifrado::PonerLlaveActual(llaveOrigen);

    bool ok = false;
    const QVariant ultimo = m_origenPrincipal.Escalar(
        QStringLiteral("select valor from pargenerales where idpar=1001"), {}, &ok);
    if (!ok || !ultimo.isValid())
      return Fallar(
          TextoIdioma(QStringLiteral("L'arxiu d'origen no té el paràmetre 1001."),
                      QStringLiteral("El archivo de origen no tiene el parámetro 1001.")));
    const int n = int(ValorNumero(ultimo.toString()));
    for (int k = 0; k <= n && k <= VolumenMaximo; ++k) m_volumenes[k].Numero = k;

    static const QRegularExpression nombre(QStringLiteral("^imagen(\\d{1,5})\\.mdb$"),
                                           QRegularExpression::CaseInsensitiveOption);
    bd::Consulta bases = m_origenPrincipal.Seleccionar(
        QStringLiteral("select distinct basedocumento from documentos where basedocumento is "
                       "not null and basedocumento <> '' and basedocumento not like '$$$%'"));
    for (; bases.Valida() && !bases.Fin(); bases.Siguiente()) {
      const QString base = bases.Valor(0).toString();
      const auto m = nombre.match(QFileInfo(base).fileName());
      if (!m.hasMatch())
        return Fallar(TextoIdioma(QStringLiteral("Un document de l'origen nomena el volum «%1», "
                                                 "que no és cap volum d'imatges."),
                                  QStringLiteral("Un documento del origen nombra el volumen «%1», "
                                                 "que no es ningún volumen de imágenes."))
                          .arg(base));
      Volumen& v = m_volumenes[m.captured(1).toInt()];
      v.Numero = m.captured(1).toInt();
      v.Referido = true;
    }
    if (!bases.Valida()) return Fallar(TextoEngine(m_origenPrincipal));
    bases.Cerrar();
    m_r.Documentos = int(m_origenPrincipal
                             .Escalar(QStringLiteral("select count(*) from "
                                                     "documentos"))
                             .toLongLong());

    // The volumes are opened and checked by the engine VolumenesEnVuelo at a time, each on a
    // thread of its own: the check reads every page, and one volume's reading need not wait for
    // another's. What they found is told here, in the volumes' order.
    struct Revision {
      bd::Apertura Como = bd::Apertura::Fallida;
      QList<bd::ErrorMotor> Errores;
      bool Servidor = false;
      bool Leida = false;  // the check ran; Resultado is what it said
      QString Resultado;
      qint64 Filas = 0;
    };
    const auto revisar = [](const QString& ruta, Revision& r) {
      bd::Conexion c;
      r.Como = c.Abrir(ruta);
      r.Errores = c.Errores();
      if (r.Como != bd::Apertura::Abierta) return;
      r.Servidor = c.EsServidor();
      if (!r.Servidor) {
        r.Resultado = c.Escalar(QStringLiteral("PRAGMA quick_check"), {}, &r.Leida).toString();
        if (!r.Leida) r.Resultado = TextoEngine(c);
      }
      // For the share done while the volumes stream.
      r.Filas = c.Escalar(QStringLiteral("select count(*) from imgpedidos")).toLongLong();
    };
    std::vector<int> numeros;
    for (const auto& [k, v] : m_volumenes) numeros.push_back(k);
    for (size_t i = 0; i < numeros.size(); i += VolumenesEnVuelo) {
      const size_t fin = qMin(numeros.size(), i + VolumenesEnVuelo);
      if (!Avisar(FaseMudanza::Comprobando, int(100 * i / numeros.size()),
                  NombreVolumen(numeros[i])))
        return false;
      std::vector<Revision> revisiones(fin - i);
      {
        std::vector<std::thread> hilos;
        for (size_t j = i; j < fin; ++j)
          hilos.emplace_back(revisar, m_origen.RutaVolumen(numeros[j]),
                             std::ref(revisiones[j - i]));
        for (std::thread& h : hilos) h.join();
      }
      for (size_t j = i; j < fin; ++j) {
        const int k = numeros[j];
        Volumen& v = m_volumenes[k];
        const Revision& r = revisiones[j - i];
        const QString rv = m_origen.RutaVolumen(k);
        if (r.Como == bd::Apertura::NoExiste && !v.Referido) continue;  // never made, or long gone
        if (r.Como != bd::Apertura::Abierta) {
          PonerErrorFichero(r.Errores, r.Como, rv);
          return Fallar(TextoErrorEjecucion());
        }
        if (!r.Servidor && !(r.Leida && r.Resultado == QLatin1String("ok")))
          return Danado(rv, r.Resultado);
        v.Existe = true;
        v.Filas = r.Filas;
      }
    }
    return true;
  }

  bool Danado(const QString& ruta, const QString& texto) {
    return Fallar(TextoIdioma(QStringLiteral("El fitxer %1 és malmès: %2"),
                              QStringLiteral("El fichero %1 está dañado: %2"))
                      .arg(Nativa(ruta), texto));
  }

  // The engine's own check of a file; a server checks its own pages.
  bool Sana(bd::Conexion& c, const QString& ruta) {
    if (c.EsServidor()) return true;
    bool ok = false;
    const QString r = c.Escalar(QStringLiteral("PRAGMA quick_check"), {}, &ok).toString();
    if (ok && r == QLatin1String("ok")) return true;
    return Danado(ruta, ok ? r : TextoEngine(c));
  }

  bool ComprobarDestino() {
    const QString ruta = m_destino.RutaPrincipal();
    if (!m_destino.Servidor.isEmpty()) {
      bd::Conexion c;
      const bd::Apertura a = c.Abrir(ruta);
      if (a == bd::Apertura::NoExiste) return true;
      if (a == bd::Apertura::Abierta || a == bd::Apertura::NoEsBaseDatos)
        return Fallar(TextoIdioma(QStringLiteral("La base de dades del servidor %1 no és buida."),
                                  QStringLiteral("La base de datos del servidor %1 no está "
                                                 "vacía."))
                          .arg(m_destino.Describir()));
      return FallarApertura(ruta, a, c);
    }
    QStringList presentes;
    if (QFileInfo::exists(ruta)) presentes.append(ruta);
    for (const auto& [k, v] : m_volumenes)
      if (v.Existe && QFileInfo::exists(m_destino.RutaVolumen(k)))
        presentes.append(m_destino.RutaVolumen(k));
    if (presentes.isEmpty()) {
      const bool carpetaNueva = !QFileInfo::exists(m_destino.Carpeta);
      const bool volumenesNueva = !QFileInfo::exists(m_destino.CarpetaVolumenes);
      if (!QDir().mkpath(m_destino.Carpeta) || !QDir().mkpath(m_destino.CarpetaVolumenes))
        return Fallar(TextoIdioma(QStringLiteral("No es pot crear la carpeta %1"),
                                  QStringLiteral("No se puede crear la carpeta %1"))
                          .arg(Nativa(m_destino.Carpeta)));
      // Folders made for the archive are the user's alone, or as the shared folder they are in.
      if (carpetaNueva) AplicarPermisosCarpeta(m_destino.Carpeta);
      if (volumenesNueva) AplicarPermisosCarpeta(m_destino.CarpetaVolumenes);
      // A folder made just now: its lock is taken now.
      return m_cerrojoFicheros || TomarCerrojo();
    }
    return Fallar(TextoIdioma(QStringLiteral("A la carpeta de destí ja hi ha un arxiu: %1"),
                              QStringLiteral("En la carpeta de destino ya hay un archivo: %1"))
                      .arg(Nativa(presentes.join(QStringLiteral(", ")))));
  }

  // The tables of the source's main database to copy, the first ones in their order and the
  // rest by name: every table but the engine's own, the text's (copied apart) and, on a server,
  // the volumes' tables.
  bool ListarTablas() {
    QStringList todas;
    bd::Consulta c = m_origenPrincipal.Seleccionar(
        m_origenPrincipal.EsServidor()
            ? QStringLiteral("select lower(tablename) from pg_tables where schemaname = "
                             "current_schema() and tablename !~ '^imagen[0-9]+$'")
            : QStringLiteral("select lower(name), sql from sqlite_master where type = 'table' "
                             "and name not like 'sqlite%'"));
    QStringList virtuales;
    for (; c.Valida() && !c.Fin(); c.Siguiente()) {
      todas.append(c.Valor(0).toString());
      if (!m_origenPrincipal.EsServidor() &&
          c.Valor(1).toString().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
        virtuales.append(c.Valor(0).toString());
    }
    if (!c.Valida()) return Fallar(TextoEngine(m_origenPrincipal));
    // A virtual table (the text's index) and its own tables are the engine's, made with it.
    todas.erase(std::remove_if(todas.begin(), todas.end(),
                               [&](const QString& t) {
                                 if (TablasTextosPropias.contains(t)) return true;
                                 for (const QString& v : virtuales)
                                   if (t == v || t.startsWith(v + u'_')) return true;
                                 return false;
                               }),
                todas.end());
    m_tablas.clear();
    for (const QString& t : TablasPrimeras)
      if (todas.contains(t)) m_tablas.append(t);
    std::sort(todas.begin(), todas.end());
    for (const QString& t : std::as_const(todas))
      if (!m_tablas.contains(t)) m_tablas.append(t);
    return true;
  }

  // Whether the destination has the table; *ok false when it cannot tell.
  bool HayTablaDestino(bd::Conexion& d, const QString& tabla, bool* ok) {
    return (d.EsServidor()
                ? d.Escalar(QStringLiteral("select count(*) from pg_tables where schemaname = "
                                           "current_schema() and tablename = ?"),
                            {tabla}, ok)
                : d.Escalar(QStringLiteral("select count(*) from sqlite_master where type = "
                                           "'table' and lower(name) = ?"),
                            {tabla}, ok))
               .toLongLong() > 0;
  }

  // The statements that make a table of the source in the destination, when the destination's
  // schema has not made it: a table another part of the program adds to the archive when it
  // first needs it. From a file, the table's own statements, which the server's side of the
  // engine takes in the file engine's words; from a server, the columns and key as the server
  // describes them, in those words.
  bool SentenciasTabla(const QString& tabla, QStringList& sentencias) {
    sentencias.clear();
    if (!m_origenPrincipal.EsServidor()) {
      bd::Consulta c = m_origenPrincipal.Seleccionar(
          QStringLiteral("select sql from sqlite_master where lower(tbl_name) = ? and sql is not "
                         "null and type in ('table', 'index') order by type = 'index'"),
          {tabla});
      for (; c.Valida() && !c.Fin(); c.Siguiente()) sentencias.append(c.Valor(0).toString());
      return c.Valida() || Fallar(TextoEngine(m_origenPrincipal));
    }
    QStringList columnas;
    bd::Consulta c = m_origenPrincipal.Seleccionar(
        QStringLiteral("select column_name, data_type, character_maximum_length, is_nullable "
                       "from information_schema.columns where table_schema = current_schema() "
                       "and table_name = ? order by ordinal_position"),
        {tabla});
    for (; c.Valida() && !c.Fin(); c.Siguiente()) {
      const QString tipo = c.Valor(1).toString().toLower();
      QString declarado;
      if (tipo == QLatin1String("smallint"))
        declarado = QStringLiteral("TINYINT");
      else if (tipo.contains(QLatin1String("int")) || tipo == QLatin1String("boolean"))
        declarado = QStringLiteral("INTEGER");
      else if (tipo == QLatin1String("character varying") && c.Valor(2).toInt() > 0)
        declarado = QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(c.Valor(2).toInt());
      else if (tipo == QLatin1String("text") || tipo.startsWith(QLatin1String("char")))
        declarado = QStringLiteral("TEXT COLLATE NOCASE");
      else if (tipo == QLatin1String("bytea"))
        declarado = QStringLiteral("BLOB");
      else if (tipo.startsWith(QLatin1String("timestamp")) || tipo == QLatin1String("date"))
        declarado = QStringLiteral("DATETIME");
      else
        declarado = QStringLiteral("REAL");
      columnas.append(
          c.Valor(0).toString() + u' ' + declarado +
          (c.Valor(3).toString() == QLatin1String("NO") ? QStringLiteral(" NOT NULL") : QString()));
    }
    if (!c.Valida()) return Fallar(TextoEngine(m_origenPrincipal));
    QStringList clave;
    bd::Consulta k = m_origenPrincipal.Seleccionar(
        QStringLiteral("select a.attname from pg_index i join pg_attribute a on a.attrelid = "
                       "i.indrelid and a.attnum = any(i.indkey) where i.indrelid = "
                       "to_regclass(?) and i.indisprimary order by array_position(i.indkey, "
                       "a.attnum)"),
        {tabla});
    for (; k.Valida() && !k.Fin(); k.Siguiente()) clave.append(k.Valor(0).toString());
    if (!k.Valida()) return Fallar(TextoEngine(m_origenPrincipal));
    if (!clave.isEmpty())
      columnas.append(QStringLiteral("CONSTRAINT Unica PRIMARY KEY (%1)").arg(clave.join(u',')));
    sentencias.append(QStringLiteral("CREATE TABLE %1 (%2)").arg(tabla, columnas.join(u',')));
    return true;
  }

  // One table's rows, in the transaction open on `d`. A table the destination's schema made
  // with rows of its own (the general parameters, the record of keys) takes the source's
  // instead, when the source has any.
  bool CopiarTabla(bd::Conexion& d, const QString& tabla) {
    bool ok = false;
    if (!HayTablaDestino(d, tabla, &ok)) {
      if (!ok) return Fallar(TextoEngine(d));
      QStringList sentencias;
      if (!SentenciasTabla(tabla, sentencias)) return false;
      for (const QString& sql : std::as_const(sentencias))
        if (!d.Ejecutar(sql)) return FallarFila(tabla, TextoEngine(d));
    }
    bd::Consulta filas = m_origenPrincipal.Seleccionar(QStringLiteral("select * from ") + tabla);
    if (!filas.Valida()) return Fallar(TextoEngine(m_origenPrincipal));
    QStringList columnas;
    for (int i = 0; i < filas.NumCampos(); ++i) columnas.append(filas.Nombre(i).toLower());
    const QString sql = QStringLiteral("insert into ") + tabla + QStringLiteral(" (") +
                        columnas.join(u',') + QStringLiteral(") values (") +
                        QStringList(columnas.size(), QStringLiteral("?")).join(u',') +
                        QStringLiteral(")");
    if (!filas.Fin() && !d.Ejecutar(QStringLiteral("delete from ") + tabla))
      return FallarFila(tabla, TextoEngine(d));
    int copiadas = 0;
    for (; !filas.Fin(); filas.Siguiente()) {
      QVariantList valores;
      for (int i = 0; i < columnas.size(); ++i) valores.append(filas.Valor(i));
      if (!d.Ejecutar(sql, valores)) return FallarFila(tabla, TextoEngine(d));
      if (++copiadas % 500 == 0 && !Avisar(FaseMudanza::Principal, -1, tabla)) return false;
    }
    if (!filas.Valida()) return Fallar(TextoEngine(m_origenPrincipal));
    return Avisar(FaseMudanza::Principal, -1, tabla);
  }

  bool FallarFila(const QString& tabla, const QString& texto) {
    return Fallar(TextoIdioma(QStringLiteral("No es pot copiar una fila de la taula %1: %2"),
                              QStringLiteral("No se puede copiar una fila de la tabla %1: %2"))
                      .arg(tabla, texto));
  }

  bool CopiarPrincipal() {
    if (!Avisar(FaseMudanza::Principal, -1, m_destino.Describir())) return false;
    if (!ListarTablas()) return false;
    const QString ruta = ObraPrincipal();
    m_escritoPrincipal = true;
    if (!CrearBDD(ruta)) return Fallar(TextoErrorEjecucion());
    bd::Conexion d;
    const bd::Apertura a = d.Abrir(ruta);
    if (a != bd::Apertura::Abierta) return FallarApertura(ruta, a, d);
    if (!d.IniciarTransaccion()) return Fallar(TextoEngine(d));
    for (const QString& tabla : std::as_const(m_tablas)) {
      if (!CopiarTabla(d, tabla)) {
        d.Deshacer();
        return false;
      }
    }
    // The recognised text goes with its documents, so the new place need not read them again.
    if (!CopiarTextos(m_origenPrincipal, d)) {
      const QString texto =
          TextoEngine(d).isEmpty() ? TextoEngine(m_origenPrincipal) : TextoEngine(d);
      d.Deshacer();
      return FallarFila(QStringLiteral("textosdocumentos"), texto);
    }
    if (!d.Confirmar()) return Fallar(TextoEngine(d));
    return true;
  }

  // Every volume's rows, VolumenesEnVuelo volumes at a time, each checked as it is written
  // (CopiaVolumen). This thread only starts the copies, tells the caller how far they are, asks
  // it before each volume's commit, and gathers what went wrong.
  bool CopiarVolumenes() {
    QList<int> pendientes;
    qint64 totalFilas = 0;
    for (const auto& [k, v] : m_volumenes)
      if (v.Existe) {
        pendientes.append(k);
        totalFilas += v.Filas;
      }
    if (!Avisar(FaseMudanza::Volumenes, 0,
                pendientes.isEmpty() ? m_destino.Describir() : NombreVolumen(pendientes.first())))
      return false;
    // Each side as its archive keeps its images: opened from a server that seals them, sealed
    // for one.
    ModoValores modoOrigen = ModoValoresArchivo(m_origenPrincipal);
    ModoValores modoDestino = ModoValores::Claro;
    {
      bd::Conexion d;
      const QString ruta = ObraPrincipal();
      const bd::Apertura a = d.Abrir(ruta);
      if (a != bd::Apertura::Abierta) return FallarApertura(ruta, a, d);
      modoDestino = ModoValoresArchivo(d);
    }
    // The destination's volumes are made here, each carrying the identity of the archive it
    // belongs to (the origin's, which the copied general parameters keep).
    const QString identidad = LeerIdentidadArchivo(m_origenPrincipal);
    for (int k : std::as_const(pendientes)) {
      m_volumenesEscritos.append(k);
      const QString ruta = ObraVolumen(k);
      if (!CrearVolumenImagen(ruta, bd::EsRutaServidor(ruta) ? QString() : identidad))
        return Fallar(TextoErrorEjecucion());
    }

    std::atomic<bool> parar{false};
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::unique_ptr<CopiaVolumen>> copias;
    // However this ends (a stop, a failure, the caller's exception), no copy outlives it:
    // those still at work see the stop, undo their transaction and end.
    struct Guardia {
      std::atomic<bool>& parar;
      std::mutex& m;
      std::vector<std::unique_ptr<CopiaVolumen>>& copias;
      ~Guardia() {
        {
          std::lock_guard l(m);
          parar = true;
        }
        for (auto& c : copias) c->Esperar();
      }
    } guardia{parar, m, copias};

    qsizetype siguiente = 0;
    int hechas = 0;
    QElapsedTimer reloj;
    reloj.start();
    for (;;) {
      int enVuelo = 0;
      {
        std::lock_guard l(m);
        for (const auto& c : copias)
          if (c->EstadoActual() != CopiaVolumen::Estado::Hecha &&
              c->EstadoActual() != CopiaVolumen::Estado::Fallida)
            ++enVuelo;
      }
      while (enVuelo < VolumenesEnVuelo && siguiente < pendientes.size()) {
        const int k = pendientes.at(siguiente++);
        copias.push_back(std::make_unique<CopiaVolumen>(k, m_origen.RutaVolumen(k), ObraVolumen(k),
                                                        modoOrigen, modoDestino, parar, m, cv));
        copias.back()->Empezar();
        ++enVuelo;
      }
      std::vector<CopiaVolumen*> porConfirmar;
      bool fallida = false;
      {
        std::unique_lock l(m);
        const auto cuenta = [&] {
          int n = 0;
          for (const auto& c : copias) {
            const CopiaVolumen::Estado e = c->EstadoActual();
            if (e == CopiaVolumen::Estado::EsperaConfirmar || e == CopiaVolumen::Estado::Fallida)
              return -1;
            if (e == CopiaVolumen::Estado::Hecha) ++n;
          }
          return n;
        };
        cv.wait_for(l, std::chrono::milliseconds(100), [&] { return cuenta() != hechas; });
        hechas = 0;
        enVuelo = 0;
        for (const auto& c : copias) {
          switch (c->EstadoActual()) {
            case CopiaVolumen::Estado::Hecha:
              ++hechas;
              break;
            case CopiaVolumen::Estado::Fallida:
              fallida = true;
              break;
            case CopiaVolumen::Estado::EsperaConfirmar:
              porConfirmar.push_back(c.get());
              ++enVuelo;
              break;
            default:
              ++enVuelo;
          }
        }
      }
      if (fallida) break;
      if (siguiente >= pendientes.size() && enVuelo == 0) break;
      qint64 filas = 0;
      QString detalle;
      for (const auto& c : copias) {
        filas += c->Filas();
        if (detalle.isEmpty() && c->Filas() < m_volumenes[c->Numero()].Filas)
          detalle = NombreVolumen(c->Numero());
      }
      if (detalle.isEmpty() && !porConfirmar.empty())
        detalle = NombreVolumen(porConfirmar.front()->Numero());
      const int porcentaje = int(100 * filas / qMax<qint64>(totalFilas, 1));
      // The caller is asked before each volume is committed, and now and then meanwhile.
      if (!porConfirmar.empty() || reloj.elapsed() >= 100) {
        reloj.restart();
        if (!Avisar(FaseMudanza::Volumenes, qMin(porcentaje, 99),
                    detalle.isEmpty() ? m_destino.Describir() : detalle))
          return false;
        std::lock_guard l(m);
        for (CopiaVolumen* c : porConfirmar) c->Confirmar();
        cv.notify_all();
      }
    }
    {
      std::lock_guard l(m);
      parar = true;
      cv.notify_all();
    }
    for (auto& c : copias) c->Esperar();
    bool ok = true;
    QString falloEn = m_destino.Describir();
    for (auto& c : copias) {
      Volumen& v = m_volumenes[c->Numero()];
      v.ConPrimera = c->ConPrimera();
      m_r.Bytes += c->Bytes();
      if (c->EstadoActual() == CopiaVolumen::Estado::Hecha) {
        ++m_r.Volumenes;
        continue;
      }
      // The copies the failure of another one stopped have nothing of their own to tell.
      const FalloVolumen& f = c->Fallo();
      if (!ok || m_r.Parada || (!f.Apertura && !f.Verificacion && f.Texto.isEmpty())) {
        if (ok) falloEn = NombreVolumen(c->Numero());
        continue;
      }
      ok = false;
      if (f.Apertura) {
        PonerErrorFichero(f.Errores, f.Como, f.Ruta);
        Fallar(TextoErrorEjecucion());
      } else if (f.Verificacion) {
        FallarVerificacion(NombreVolumen(c->Numero()));
      } else {
        Fallar(f.Texto);
      }
    }
    if (ok && m_r.Volumenes != pendientes.size()) ok = false;
    if (!ok && m_r.Informe.isEmpty()) Fallar(Traduccion.SustMen(305, 27).arg(falloEn));
    return ok;
  }

  // The main database as a reader finds it, read back through a new connection.
  bool Verificar() {
    if (!Avisar(FaseMudanza::Verificando, 0, m_destino.Describir())) return false;
    bd::Conexion d;
    const QString ruta = ObraPrincipal();
    const bd::Apertura a = d.Abrir(ruta);
    if (a != bd::Apertura::Abierta) return FallarApertura(ruta, a, d);
    QStringList tablas = m_tablas;
    if (TablasTextos(m_origenPrincipal)) tablas << QStringLiteral("textosdocumentos");
    m_origenPrincipal.LimpiarErrores();
    for (const QString& tabla : tablas) {
      // The schema's version is the copy's own, said even when the origin said nothing.
      const QString sql = QStringLiteral("select count(*) from ") + tabla +
                          (tabla == QLatin1String("pargenerales")
                               ? QStringLiteral(" where idpar <> %1").arg(ParametroVersionEsquema)
                               : QString());
      const qlonglong antes = m_origenPrincipal.Escalar(sql).toLongLong();
      bool ok = false;
      const qlonglong despues = d.Escalar(sql, {}, &ok).toLongLong();
      if (!ok || antes != despues) return FallarVerificacion(tabla);
    }
    // Every document's volume holds its image.
    bd::Consulta docs = d.Seleccionar(
        QStringLiteral("select iddocumento, basedocumento from documentos where basedocumento is "
                       "not null and basedocumento <> '' and basedocumento not like '$$$%'"));
    static const QRegularExpression nombre(QStringLiteral("^imagen(\\d{1,5})\\.mdb$"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (; docs.Valida() && !docs.Fin(); docs.Siguiente()) {
      const auto m = nombre.match(QFileInfo(docs.Valor(1).toString()).fileName());
      const auto it = m.hasMatch() ? m_volumenes.find(m.captured(1).toInt()) : m_volumenes.end();
      if (it == m_volumenes.end() || !it->second.ConPrimera.contains(docs.Valor(0).toLongLong()))
        return FallarVerificacion(docs.Valor(1).toString());
    }
    if (!docs.Valida()) return Fallar(TextoEngine(d));
    docs.Cerrar();

    // Each volume was checked as it was written (CopiaVolumen): its rows and the digest of
    // every stored value as the destination computes it, against those sent.
    int hechos = 0;
    for (const auto& [k, v] : m_volumenes) {
      if (!v.Existe) continue;
      if (!Avisar(FaseMudanza::Verificando, 100 * hechos++ / qMax(m_r.Volumenes, 1),
                  NombreVolumen(k)))
        return false;
    }
    return true;
  }

  bool FallarVerificacion(const QString& que) {
    return Fallar(TextoIdioma(QStringLiteral("La còpia no coincideix amb l'origen (%1): no s'ha "
                                             "fet el trasllat."),
                              QStringLiteral("La copia no coincide con el origen (%1): no se ha "
                                             "hecho el traslado."))
                      .arg(que));
  }

  // Removes what the move wrote: the destination is left as it was found.
  void Deshacer() {
    bd::SoltarConexiones();
    if (!m_escritoPrincipal && m_volumenesEscritos.isEmpty()) return;
    if (DestinoServidor()) {
      bd::PonerEsquemaServidor(QString());
      QList<bd::ErrorMotor> errores;
      bd::BorrarEsquemaServidor(m_destino.RutaPrincipal(), QLatin1String(EsquemaMudanza), errores);
      return;
    }
    QString texto;
    BorrarObraFicheros(m_destino, texto);
  }

  const UbicacionArchivo m_origen, m_destino;
  const AvisoMudanza& m_avisar;
  ResultadoMudanza m_r;
  bd::Conexion m_origenPrincipal;
  std::map<int, Volumen> m_volumenes;
  QList<int> m_volumenesEscritos;
  QStringList m_tablas;  // the main database's tables copied, in their order
  bool m_escritoPrincipal = false;
  bd::Conexion m_cerrojoServidor;                      // holds the server's lock of the move
  std::unique_ptr<CerrojoFicheros> m_cerrojoFicheros;  // a move into files has it to itself
};

}  // namespace

QString UbicacionArchivo::RutaPrincipal() const {
  // For a server only the file name is passed, not the Servidor of this location, so the process's
  // server setting must already point to it. Within a move ServidorDeLaMudanza sees to that.
  return Servidor.isEmpty() ? PonerBarra(Carpeta) + NombreFicheroBDD
                            : bd::RutaServidor(NombreFicheroBDD);
}

QString UbicacionArchivo::RutaVolumen(int numero) const {
  return Servidor.isEmpty() ? LocalizarVolumen(PonerBarra(CarpetaVolumenes) + NombreVolumen(numero))
                            : bd::RutaServidor(NombreVolumen(numero));
}

QString UbicacionArchivo::Describir() const {
  return Servidor.isEmpty() ? Nativa(PonerBarra(Carpeta) + NombreFicheroBDD)
                            : bd::DescribirServidor(Servidor);
}

ResultadoMudanza MoverArchivo(const UbicacionArchivo& origen, const UbicacionArchivo& destino,
                              const AvisoMudanza& avisar) {
  // The recognition of this process writes to the archive being copied: it waits.
  PausaTextos pausa;
  // Created after the pause and destroyed before it, so recognition stays paused until the move,
  // including any undoing, has finished and its connections are gone.
  Mudanza m(origen, destino, avisar);
  return m.Hacer();
}

UbicacionArchivo ArchivoActual() {
  UbicacionArchivo u;
  u.Servidor = bd::Servidor();
  // With a server set the two folders stay empty, and the path methods do not use them.
  if (u.Servidor.isEmpty()) {
    u.Carpeta = RutaBDD;
    u.CarpetaVolumenes = CarpetaImagenes();
  }
  return u;
}

namespace {

// The process's server set to the place's while a leftover is looked at, when it is another.
struct ServidorDelLugar {
  explicit ServidorDelLugar(const QString& uri) {
    if (bd::Servidor() != uri) guardia.emplace(uri);
  }
  std::optional<ServidorDeLaMudanza> guardia;
};

// Looks for a leftover and, when `borrar`, clears it, holding the move's lock meanwhile.
ResultadoSobrante TratarSobrante(const UbicacionArchivo& lugar, bool borrar) {
  ResultadoSobrante r;
  const QString descrito = lugar.Describir();
  if (lugar.Servidor.isEmpty()) {
    if (FicherosObra(lugar).isEmpty()) return r;
    const CerrojoFicheros cerrojo(lugar);
    if (!cerrojo.Tomado()) {
      r.Estado = cerrojo.Ocupado() ? EstadoSobrante::EnCurso : EstadoSobrante::Fallido;
      r.Texto = cerrojo.Texto(descrito);
      return r;
    }
    if (!borrar) {
      r.Estado = EstadoSobrante::Hay;
      return r;
    }
    QString texto;
    if (!BorrarObraFicheros(lugar, texto)) {
      r.Estado = EstadoSobrante::Fallido;
      r.Texto = Traduccion.SustMen(305, 22).arg(descrito, texto);
    }
    return r;
  }
  ServidorDelLugar servidor(lugar.Servidor);
  const QString ruta = lugar.RutaPrincipal();
  QList<bd::ErrorMotor> errores;
  bool hay = false;
  if (!bd::HayEsquemaServidor(ruta, QLatin1String(EsquemaMudanza), hay, errores)) {
    r.Estado = EstadoSobrante::Fallido;
    r.Texto = TextoErroresMotor(errores);
    return r;
  }
  if (!hay) return r;
  bd::Conexion cerrojo;
  bool ok = bd::AbrirBaseServidor(cerrojo) == bd::Apertura::Abierta;
  const qlonglong tomado = ok ? cerrojo.Escalar(CerrojoMudanza, {}, &ok).toLongLong() : 0;
  if (!ok) {
    r.Estado = EstadoSobrante::Fallido;
    r.Texto = TextoEngine(cerrojo);
    return r;
  }
  if (tomado != 1) {
    r.Estado = EstadoSobrante::EnCurso;
    r.Texto = Traduccion.SustMen(305, 21).arg(descrito);
    return r;
  }
  if (!borrar) {
    r.Estado = EstadoSobrante::Hay;
    return r;
  }
  if (!bd::BorrarEsquemaServidor(ruta, QLatin1String(EsquemaMudanza), errores)) {
    r.Estado = EstadoSobrante::Fallido;
    r.Texto = Traduccion.SustMen(305, 22).arg(descrito, TextoErroresMotor(errores));
  }
  return r;
}

}  // namespace

ResultadoSobrante BuscarSobranteMudanza(const UbicacionArchivo& lugar) {
  return TratarSobrante(lugar, false);
}

ResultadoSobrante BorrarSobranteMudanza(const UbicacionArchivo& lugar) {
  return TratarSobrante(lugar, true);
}
