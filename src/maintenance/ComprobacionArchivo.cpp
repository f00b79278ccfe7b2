#include "maintenance/ComprobacionArchivo.h"
#include "maintenance/Restauracion.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <functional>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <limits>
#include <map>
#include <set>

#include "base/Estado.h"
#include "data/Contadores.h"
#include "data/Conversiones.h"
#include "data/HuellasImagenes.h"
#include "data/TextosDocumentos.h"
#include "data/ValoresSellados.h"
#include "platform/db/Conexion.h"
#include "platform/db/Integridad.h"
#include "platform/db/Recifrado.h"
#include "transfer/Traspaso.h"
#include "volumes/IdentidadArchivo.h"
#include "volumes/OriginalesDocumento.h"
#include "volumes/VolumenesImagen.h"

namespace {

// The texts here are literals of screen 308 in the catalogue; callers fill their places with arg.
QString M(int n) { return Traduccion.SustMen(308, qint16(n)); }

// On a server the prefix is cut by its length, taken as the size of the server path of an empty
// name.
QString Nativa(const QString& ruta) {
  return bd::EsRutaServidor(ruta) ? ruta.mid(bd::RutaServidor(QString()).size())
                                  : QDir::toNativeSeparators(ruta);
}

// What a document's BaseDocumento says, reduced to what the check needs of it.
constexpr int SinImagen = -1;   // empty: no image stored
constexpr int EnTraspaso = -2;  // "$$$" + a CD-ROM file
constexpr int NoVolumen = -3;   // a name that is no volume's

struct Documento {
  int Volumen = SinImagen;
  bool Resuelto = false;
  QString Base;  // BaseDocumento as read, for recording a hash only while it still says so
};

// A page read for the first time, whose hash is to be recorded.
struct HuellaNueva {
  qint64 IdDocumento = 0;
  qint64 Pagina = 0;
  QString Base;
  QString Huella;
};

// How many range reads the tracing of a damaged Documentos may spend before it names what is
// left as one range: a damaged page high in the table's tree would otherwise cost a read per
// code below the counter.
constexpr int LecturasRastreo = 20000;

// The pages' hashes on a thread of its own while the check's thread reads (deciphers) the next
// pages: each takes one processor, and the check then costs little more than the read alone. A
// few pages wait at most, so memory holds a few pages.
class ResumenEnParalelo {
 public:
  ResumenEnParalelo() : m_hilo([this] { Trabajar(); }) {}
  ~ResumenEnParalelo() {
    {
      std::lock_guard<std::mutex> l(m_cerrojo);
      m_fin = true;
    }
    m_hayTrabajo.notify_all();
    m_hilo.join();
  }
  ResumenEnParalelo(const ResumenEnParalelo&) = delete;
  ResumenEnParalelo& operator=(const ResumenEnParalelo&) = delete;

  // Hands page number `i` over; waits while the queue is full.
  void Poner(qsizetype i, QByteArray datos) {
    std::unique_lock<std::mutex> l(m_cerrojo);
    m_hayHueco.wait(l, [this] { return m_cola.size() < 4; });
    m_cola.push_back({i, std::move(datos)});
    m_hayTrabajo.notify_one();
  }
  // Every hash handed over so far, once done, by the number it was handed with.
  QHash<qsizetype, QString> Tomar() {
    std::unique_lock<std::mutex> l(m_cerrojo);
    m_hecho.wait(l, [this] { return m_cola.empty() && !m_ocupado; });
    return std::exchange(m_hechos, {});
  }

 private:
  void Trabajar() {
    std::unique_lock<std::mutex> l(m_cerrojo);
    for (;;) {
      m_hayTrabajo.wait(l, [this] { return m_fin || !m_cola.empty(); });
      if (m_cola.empty()) return;
      auto [i, datos] = std::move(m_cola.front());
      m_cola.pop_front();
      m_ocupado = true;
      m_hayHueco.notify_one();
      l.unlock();
      const QString huella = HuellaDe(datos);
      datos.clear();
      l.lock();
      m_hechos.insert(i, huella);
      m_ocupado = false;
      m_hecho.notify_all();
    }
  }

  std::mutex m_cerrojo;
  std::condition_variable m_hayTrabajo, m_hayHueco, m_hecho;
  std::deque<std::pair<qsizetype, QByteArray>> m_cola;  // guarded by m_cerrojo
  QHash<qsizetype, QString> m_hechos;                    // guarded by m_cerrojo
  bool m_ocupado = false, m_fin = false;                 // guarded by m_cerrojo
  std::thread m_hilo;
};

// The tables of the main database, read through on a server.
const QStringList TablasPrincipales{QStringLiteral("Contadores"), QStringLiteral("Categorias"),
                                    QStringLiteral("Documentos"), QStringLiteral("ParGenerales")};

// The counters the check can compare, with the key column of their table.
const QList<std::pair<QString, QString>> ClavesContadas{
    {QStringLiteral("Documentos"), QStringLiteral("IdDocumento")},
    {QStringLiteral("Categorias"), QStringLiteral("IdCategoria")}};

class Comprobacion {
 public:
  Comprobacion(bd::Conexion& principal, const QString& carpeta, const AvisoComprobacion& aviso,
               bool anotar)
      : m_principal(principal), m_carpeta(carpeta), m_aviso(aviso), m_anotar(anotar) {}

  InformeComprobacion Ejecutar() {
    m_r.Servidor = m_principal.EsServidor();
    if (!Avisar(0, NombreDe(m_principal.Ruta()))) return Parar();
    if (!ComprobarPrincipal()) return Terminar();
    LeerIdentidadYHuellas();
    if (!LeerDocumentos()) return Terminar();
    if (!ComprobarContadores()) return Terminar();
    if (!BuscarVolumenes()) return Terminar();
    int hechos = 0;
    for (const int k : m_volumenes) {
      m_base = 5 + 90 * hechos++ / int(m_volumenes.size());
      m_tramo = 90 / int(m_volumenes.size());
      if (!ComprobarVolumen(k)) return m_r.Parada ? m_r : Terminar();
    }
    ResolverDocumentos();
    if (!Avisar(96, QString())) return Parar();
    AnotarHuellas();
    BuscarHuecos();
    m_r.Completa = true;
    Avisar(100, QString());
    return m_r;
  }

 private:
  InformeComprobacion Parar() {
    m_r.Parada = true;
    return m_r;
  }
  InformeComprobacion Terminar() { return m_r; }

  // A missing callback means go on. A refusal is recorded here, so callers only have to return
  // false.
  bool Avisar(int porcentaje, const QString& detalle) {
    if (!m_aviso) return true;
    if (m_aviso(porcentaje, detalle)) return true;
    m_r.Parada = true;
    return false;
  }

  static QString NombreDe(const QString& ruta) {
    return bd::EsRutaServidor(ruta) ? ruta.mid(bd::RutaServidor(QString()).size())
                                    : QFileInfo(ruta).fileName();
  }

  // The main database: the engine's check of the file, or on a server every row of the tables
  // read through (and each sealed text opened). The volumes are read page by page instead
  // (ComprobarVolumen). False only when stopped; a file that fails is recorded and the check
  // goes on.
  bool ComprobarFichero(bd::Conexion& c, FicheroComprobado& f, const QStringList& tablas) {
    const QString detalle = M(27).arg(f.Nombre);
    bool parado = false;
    const auto seguir = [&] {
      if (!Avisar(m_base, detalle)) parado = true;
      return !parado;
    };
    if (c.EsServidor()) {
      const ModoValores modo = ModoValoresArchivo(c);
      if (!ComprobarTablas(c, f, tablas, seguir)) return false;
      return modo == ModoValores::Claro || ComprobarTextosSellados(c, modo, f, seguir);
    }
    QStringList fallos;
    if (!bd::ComprobarIntegridad(c, fallos, seguir)) {
      if (parado) return false;
      f.Resultado = FicheroComprobado::Ilegible;
      f.Detalle = c.TextoErrores();
      return true;
    }
    if (!fallos.isEmpty()) {
      f.Resultado = FicheroComprobado::Danado;
      f.Detalle = fallos.mid(0, 5).join(QStringLiteral("; "));
    }
    return true;
  }

  // Every row of the tables read through on a server. False only when stopped.
  bool ComprobarTablas(bd::Conexion& c, FicheroComprobado& f, const QStringList& tablas,
                       const std::function<bool()>& seguir) {
    for (const QString& t : tablas) {
      if (!seguir()) return false;
      bool ok = false;
      c.Escalar(QStringLiteral("select count(*) from %1").arg(t), {}, &ok);
      if (!ok) {
        f.Resultado = FicheroComprobado::Danado;
        f.Detalle = c.TextoErrores();
        return true;
      }
    }
    return true;
  }

  // What did not open, for the report: how many, and the first few named.
  static void AnotarSellados(FicheroComprobado& f, qint64 fallidos, const QStringList& nombres) {
    if (fallidos == 0 || f.Resultado != FicheroComprobado::Correcto) return;
    f.Resultado = FicheroComprobado::Danado;
    f.Detalle = Traduccion.SustMen(314, 9).arg(fallidos).arg(nombres.join(QStringLiteral("; ")));
  }

  // Each page's text and words in the main database on a server, read and opened as that
  // page's, a batch of rows at a time.
  bool ComprobarTextosSellados(bd::Conexion& c, ModoValores modo, FicheroComprobado& f,
                               const std::function<bool()>& seguir) {
    if (!TablasTextos(c)) {
      c.LimpiarErrores();
      return true;
    }
    qint64 ultima = std::numeric_limits<qint64>::min(), fallidos = 0;
    QStringList nombres;
    for (;;) {
      if (!seguir()) return false;
      bd::Consulta filas = c.Seleccionar(
          QStringLiteral("select IdTexto, IdDocumento, Pagina, Texto, Palabras from "
                         "TextosDocumentos where IdTexto > ? order by IdTexto limit 500"),
          {ultima});
      int leidas = 0;
      for (; filas.Valida() && !filas.Fin(); filas.Siguiente(), ++leidas) {
        ultima = filas.Valor(0).toLongLong();
        const qint64 documento = filas.Valor(1).toLongLong();
        const qint64 pagina = filas.Valor(2).toLongLong();
        QString texto;
        QByteArray palabras;
        if (AbrirTexto(c, modo, documento, pagina, filas.Valor(3), texto) &&
            AbrirValor(c, modo, ClaseValor::Palabras, documento, pagina,
                       filas.Valor(4).toByteArray(), palabras))
          continue;
        c.LimpiarErrores();
        if (++fallidos <= 5) nombres << Traduccion.SustMen(314, 12).arg(documento).arg(pagina);
      }
      if (!filas.Valida()) {
        f.Resultado = FicheroComprobado::Danado;
        f.Detalle = c.TextoErrores();
        return true;
      }
      if (leidas == 0) break;
    }
    AnotarSellados(f, fallidos, nombres);
    return true;
  }

  bool ComprobarPrincipal() {
    FicheroComprobado f;
    f.Ruta = m_principal.Ruta();
    f.Nombre = NombreDe(f.Ruta);
    m_base = 0;
    if (!ComprobarFichero(m_principal, f, TablasPrincipales)) return false;
    m_principalDanado = f.Resultado != FicheroComprobado::Correcto;
    m_r.Ficheros.append(f);
    return true;
  }

  // The archive's identity and the pages' recorded hashes. What cannot be read of them leaves
  // the pages "not yet known": the main database's own damage is already in the report.
  void LeerIdentidadYHuellas() {
    m_identidad = LeerIdentidadArchivo(m_principal);
    m_marcados = m_principal
                     .Escalar(QStringLiteral("select valor from pargenerales where idpar=?"),
                              {ParVolumenesMarcados})
                     .toString()
                     .trimmed() == QLatin1String("1");
    m_tablaHuellas = TablaHuellas(m_principal);
    if (!LeerHuellas(m_principal, m_huellas)) m_huellasCompletas = false;
    for (const HuellaGuardada& h : std::as_const(m_huellas))
      m_registradas[h.IdDocumento].append(h.Pagina);
    m_principal.LimpiarErrores();
  }

  void AnadirDocumento(qint64 id, const QString& leida) {
    if (m_documentos.contains(id)) return;
    Documento d;
    const QString base = leida.trimmed();
    d.Base = leida;
    if (base.startsWith(MarcaCDROM)) {
      d.Volumen = EnTraspaso;
      const QString fichero = base.mid(MarcaCDROM.size());
      if (MarcaTraspasoValida(fichero)) {
        const QString clave = fichero.toLower();
        ++m_traspasos[clave];
        m_grafias.emplace(clave, fichero);
      } else {
        m_r.SinImagen.append({id, base, DocumentoSinImagen::MarcaNoValida});
      }
    } else if (!base.isEmpty()) {
      d.Volumen = NumeroDeVolumen(base);
      if (d.Volumen < 0) d.Volumen = NoVolumen;
    }
    m_documentos.insert(id, d);
    if (d.Volumen >= 0) m_referidos.insert(d.Volumen);
    if (d.Volumen == NoVolumen) m_r.SinImagen.append({id, base, DocumentoSinImagen::NoEsVolumen});
  }

  // Reads the records of codes desde..hasta in order; *ultimo gets the highest code read.
  // False when the engine fails part way (what was read before stays read).
  bool LeerTramo(qint64 desde, qint64 hasta, bool descendente, qint64* ultimo, bool* alguno) {
    *alguno = false;
    bd::Consulta filas = m_principal.Seleccionar(
        QStringLiteral("select IdDocumento, BaseDocumento from Documentos where IdDocumento "
                       "between ? and ? order by IdDocumento ") +
            (descendente ? QStringLiteral("desc") : QStringLiteral("asc")),
        {desde, hasta});
    for (; filas.Valida() && !filas.Fin(); filas.Siguiente()) {
      *ultimo = filas.Entero(0);
      *alguno = true;
      AnadirDocumento(*ultimo, filas.Valor(1).toString());
    }
    const bool ok = filas.Valida();
    if (!ok && m_errorDocumentos.isEmpty()) m_errorDocumentos = m_principal.TextoErrores();
    return ok;
  }

  // The codes of a range that failed, narrowed by halves around the records that still read:
  // what is left are the codes whose place in the table lies on a damaged page.
  void RastrearTramo(qint64 desde, qint64 hasta) {
    while (desde <= hasta) {
      if (m_lecturas >= LecturasRastreo) {
        m_r.RegistrosIlegibles.append({desde, hasta});
        return;
      }
      ++m_lecturas;
      qint64 ultimo = 0;
      bool alguno = false;
      if (LeerTramo(desde, hasta, false, &ultimo, &alguno)) return;
      if (alguno) desde = ultimo + 1;
      if (desde > hasta) return;
      if (desde == hasta) {
        m_r.RegistrosIlegibles.append({desde, hasta});
        return;
      }
      const qint64 medio = desde + (hasta - desde) / 2;
      RastrearTramo(desde, medio);
      desde = medio + 1;
    }
  }

  bool LeerDocumentos() {
    {
      bd::Consulta filas = m_principal.Seleccionar(QStringLiteral(
          "select IdDocumento, BaseDocumento from Documentos order by IdDocumento"));
      qint64 ultimo = std::numeric_limits<qint64>::min();
      bool alguno = false;
      for (; filas.Valida() && !filas.Fin(); filas.Siguiente()) {
        ultimo = filas.Entero(0);
        alguno = true;
        AnadirDocumento(ultimo, filas.Valor(1).toString());
        if (m_documentos.size() % 20000 == 0 && !Avisar(2, QString())) return false;
      }
      if (!filas.Valida()) {
        m_errorDocumentos = m_principal.TextoErrores();
        filas.Cerrar();
        if (!m_principalDanado && !m_principal.EsServidor()) {
          m_r.Fallo = M(35).arg(m_errorDocumentos);
          return false;
        }
        m_documentosCompletos = false;
        if (!Avisar(3, QString())) return false;
        // The table from its top down to the damage, then the codes between by halves. The
        // range ends at the counter, or at the highest code with a recorded hash.
        qint64 desde = alguno ? ultimo + 1 : qMin<qint64>(1, MinimoRegistrado());
        qint64 hasta = qMax<qint64>(desde, qMax(ContadorLegible() - 1, MaximoRegistrado()));
        qint64 bajo = 0;
        bool arriba = false;
        LeerTramo(desde, std::numeric_limits<qint64>::max(), true, &bajo, &arriba);
        if (arriba) hasta = qMin(hasta, bajo - 1);
        RastrearTramo(desde, hasta);
        m_principal.LimpiarErrores();
        UnirTramos(m_r.RegistrosIlegibles);
      }
    }
    m_r.Documentos = m_documentos.size();
    for (const auto& [clave, n] : m_traspasos) m_r.Traspasos.append({m_grafias.at(clave), n});
    return true;
  }

  static void UnirTramos(QList<TramoIlegible>& tramos) {
    std::sort(tramos.begin(), tramos.end(),
              [](const auto& a, const auto& b) { return a.Desde < b.Desde; });
    QList<TramoIlegible> unidos;
    for (const TramoIlegible& t : tramos) {
      if (!unidos.isEmpty() && unidos.last().Hasta + 1 >= t.Desde)
        unidos.last().Hasta = qMax(unidos.last().Hasta, t.Hasta);
      else
        unidos.append(t);
    }
    tramos = unidos;
  }

  bool EnTramoIlegible(qint64 id) const {
    for (const TramoIlegible& t : m_r.RegistrosIlegibles)
      if (id >= t.Desde && id <= t.Hasta) return true;
    return false;
  }

  qint64 MinimoRegistrado() const {
    qint64 m = 1;
    for (auto i = m_registradas.cbegin(); i != m_registradas.cend(); ++i) m = qMin(m, i.key());
    return m;
  }
  qint64 MaximoRegistrado() const {
    qint64 m = 0;
    for (auto i = m_registradas.cbegin(); i != m_registradas.cend(); ++i) m = qMax(m, i.key());
    return m;
  }
  qint64 ContadorLegible() {
    bool ok = false;
    const QVariant v = m_principal.Escalar(
        QStringLiteral("select Contador from Contadores where NomTabla='Documentos'"), {}, &ok);
    m_principal.LimpiarErrores();
    return ok && v.isValid() ? v.toLongLong() : 0;
  }

  // On a damaged main database: the codes below the counter that no record read has, in
  // ranges. Deleted documents are among them, and so are records lost on a damaged page.
  void BuscarHuecos() {
    if (!m_principalDanado || m_principal.EsServidor()) return;
    const qint64 contador = ContadorLegible();
    m_r.ContadorDocumentos = contador;
    QList<qint64> codigos = m_documentos.keys();
    std::sort(codigos.begin(), codigos.end());
    qint64 siguiente = 1;
    for (const qint64 c : codigos) {
      if (c >= contador) break;
      if (c < siguiente) continue;
      if (c > siguiente) m_r.Huecos.append({siguiente, c - 1});
      siguiente = c + 1;
    }
    if (siguiente < contador) m_r.Huecos.append({siguiente, contador - 1});
  }

  bool ComprobarContadores() {
    bool ok = false;
    for (const auto& [tabla, clave] : ClavesContadas) {
      const QVariant contador = m_principal.Escalar(
          QStringLiteral("select Contador from Contadores where NomTabla=?"), {tabla}, &ok);
      if (!ok && m_principalDanado) {
        m_principal.LimpiarErrores();
        continue;
      }
      if (!ok) {
        m_r.Fallo = M(35).arg(m_principal.TextoErrores());
        return false;
      }
      // No counter yet: the first save asks for its first number.
      if (!contador.isValid() || contador.isNull()) continue;
      const QVariant maximo =
          m_principal.Escalar(QStringLiteral("select max(%1) from %2").arg(clave, tabla), {}, &ok);
      if (!ok && m_principalDanado) {
        m_principal.LimpiarErrores();
        continue;
      }
      if (!ok) {
        m_r.Fallo = M(35).arg(m_principal.TextoErrores());
        return false;
      }
      // The counter holds the next number it hands out: at or below a code in use, the next
      // save would be refused, or worse, take an existing code.
      if (maximo.isValid() && !maximo.isNull() && contador.toLongLong() <= maximo.toLongLong())
        m_r.Contadores.append({tabla, contador.toLongLong(), maximo.toLongLong()});
    }
    return true;
  }

  bool BuscarVolumenes() {
    // Volumes that documents name are included whether or not a file exists, so a lost one is
    // tried, found missing and reported.
    m_volumenes = m_referidos;
    bool ok = false;
    const QString actual = m_principal
                               .Escalar(QStringLiteral("select valor from pargenerales where "
                                                       "idpar=1001"),
                                        {}, &ok)
                               .toString();
    if (!ok) {
      m_r.Fallo = M(35).arg(m_principal.TextoErrores());
      return false;
    }
    // Before the series is begun there is no volume to find.
    const QString iniciada = m_principal
                                 .Escalar(QStringLiteral("select valor from pargenerales where "
                                                         "idpar=1000"))
                                 .toString();
    // Otherwise m_actual stays -1: the server loop below tries no number, and Sobrante holds for
    // every volume that no document names.
    if (iniciada == QLatin1String("1") && EsNumero(actual)) {
      m_actual = int(ValorNumero(actual));
      m_volumenes.insert(m_actual);
    }
    if (!bd::EsRutaServidor(m_carpeta)) {
      // The filter ignores letter case, as QDir does unless told otherwise, and NumeroDeVolumen
      // does the same. The set drops numbers that are already there.
      const QStringList nombres =
          QDir(m_carpeta).entryList({QStringLiteral("*.mdb")}, QDir::Files | QDir::Hidden);
      for (const QString& n : nombres)
        if (const int k = NumeroDeVolumen(n); k >= 0) m_volumenes.insert(k);
    } else {
      // On a server the volumes below the current one are tables that may still be there.
      for (int k = 0; k <= m_actual && k <= VolumenMaximo; ++k) {
        // Opening is the test of existence here. A number that does not open is left out, unless a
        // document or the parameter already put it in the set.
        bd::Conexion c;
        if (c.Abrir(LocalizarVolumen(m_carpeta + NombreVolumen(k))) == bd::Apertura::Abierta)
          m_volumenes.insert(k);
      }
    }
    return true;
  }

  // A row of a volume, as its table's key and its index give it.
  struct FilaVolumen {
    qint64 Rowid = -1;  // -1 on a server
    qint64 IdDocumento = 0;
    qint64 IdImagen = 0;
    qint64 Bytes = -1;  // -1 when not known
  };

  // The rows of a volume: through the table, and through its key's index, which is how the
  // document screen finds a page; a row either reaches is listed. *error gets the first
  // failure of either (a damaged page of the table or of the index).
  QList<FilaVolumen> ListarFilas(bd::Conexion& c, QString* error) {
    QList<FilaVolumen> filas;
    QSet<quint64> vistas;
    const bool servidor = c.EsServidor();
    {
      bd::Consulta t = c.Seleccionar(
          servidor
              ? QStringLiteral("select -1, iddocumento, idimagen, length(datos) - case when "
                               "substring(datos from 1 for 4) = 'KVS1'::bytea then %1 else 0 "
                               "end from imgpedidos")
                    .arg(SobrecargaSellado)
              // The length comes from the row's header: no page of the image is read here.
              : QStringLiteral("select rowid, iddocumento, idimagen, length(datos) from "
                               "imgpedidos"));
      for (; t.Valida() && !t.Fin(); t.Siguiente()) {
        FilaVolumen f{t.Entero(0), t.Entero(1), t.Entero(2),
                      t.ClaseValor(3) == bd::Consulta::Clase::Nulo ? 0 : t.Entero(3)};
        vistas.insert(ClaveHuella(f.IdDocumento, f.IdImagen));
        filas.append(f);
      }
      if (!t.Valida() && error->isEmpty()) *error = c.TextoErrores();
    }
    if (!servidor) {
      bd::Consulta ix = c.Seleccionar(QStringLiteral(
          "select rowid, iddocumento, idimagen from imgpedidos order by iddocumento, idimagen"));
      for (; ix.Valida() && !ix.Fin(); ix.Siguiente()) {
        FilaVolumen f{ix.Entero(0), ix.Entero(1), ix.Entero(2), -1};
        if (vistas.contains(ClaveHuella(f.IdDocumento, f.IdImagen))) continue;
        vistas.insert(ClaveHuella(f.IdDocumento, f.IdImagen));
        filas.append(f);
      }
      if (!ix.Valida() && error->isEmpty()) *error = c.TextoErrores();
      // In the file's order: each page of the images is read once, front to back.
      std::sort(filas.begin(), filas.end(),
                [](const auto& a, const auto& b) { return a.Rowid < b.Rowid; });
    }
    c.LimpiarErrores();
    return filas;
  }

  // Reads one page whole, as the document screen does: found through the key's index, read
  // through the table, and on a server opened as this page's. False with the engine's error.
  bool LeerPagina(bd::Conexion& c, ModoValores modo, const FilaVolumen& f, QByteArray& datos,
                  QString* error) {
    datos.clear();
    if (c.EsServidor()) {
      QByteArray guardado;
      bool hay = false;
      if (!c.LeerValorBinario(QStringLiteral("select coalesce(datos, ''::bytea) from imgpedidos "
                                             "where iddocumento=? and idimagen=?"),
                              {f.IdDocumento, f.IdImagen}, guardado, &hay) ||
          !hay) {
        *error = c.TextoErrores();
        return false;
      }
      if (!AbrirValor(c, modo, ClaseValor::Imagen, f.IdDocumento, f.IdImagen, guardado, datos)) {
        c.LimpiarErrores();
        *error = Traduccion.SustMen(314, 9).arg(1).arg(
            Traduccion.SustMen(314, 11).arg(f.IdDocumento).arg(f.IdImagen));
        return false;
      }
      return true;
    }
    bool ok = false;
    const QVariant rowid = c.Escalar(
        QStringLiteral("select rowid from imgpedidos where iddocumento=? and idimagen=?"),
        {f.IdDocumento, f.IdImagen}, &ok);
    if (!ok || !rowid.isValid() || rowid.toLongLong() != f.Rowid) {
      *error = ok ? M(56) : c.TextoErrores();
      c.LimpiarErrores();
      return false;
    }
    if (f.Bytes == 0) return true;
    if (!c.LeerBinario(QStringLiteral("imgpedidos"), QStringLiteral("datos"), f.Rowid, datos)) {
      *error = c.TextoErrores();
      c.LimpiarErrores();
      return false;
    }
    return true;
  }

  bool ComprobarVolumen(int k) {
    FicheroComprobado f;
    f.Nombre = NombreVolumen(k);
    f.Ruta = LocalizarVolumen(m_carpeta + f.Nombre);
    if (!Avisar(m_base, M(27).arg(f.Nombre))) return false;
    bd::Conexion c;
    const bd::Apertura a = c.Abrir(f.Ruta);
    if (a == bd::Apertura::NoExiste) {
      f.Resultado = FicheroComprobado::NoExiste;
      m_r.Ficheros.append(f);
      return true;
    }
    if (a != bd::Apertura::Abierta) {
      f.Resultado = Sobrante(k) && !c.EsServidor() ? FicheroComprobado::Sobrante
                                                    : FicheroComprobado::Ilegible;
      f.Detalle = a == bd::Apertura::NoEsBaseDatos ? M(36) : c.TextoErrores();
      m_r.Ficheros.append(f);
      return true;
    }
    // Whose volume it is: a file of another archive opens under the same key all the same.
    bool identidadLeida = false;
    const QString suya = LeerIdentidadVolumen(c, &identidadLeida);
    if (!identidadLeida) {
      // The rows are still read: what can be read tells which documents are still whole.
      f.Resultado = FicheroComprobado::Danado;
      f.Detalle = c.TextoErrores();
      c.LimpiarErrores();
    }
    const bool ajeno = !suya.isEmpty() && !m_identidad.isEmpty() && suya != m_identidad;
    if (ajeno) {
      f.Resultado = FicheroComprobado::Ajeno;
      m_ajenos.insert(k);
    }
    f.SinIdentidad = !c.EsServidor() && suya.isEmpty() && !m_identidad.isEmpty();
    f.SinIdentidadDudosa = f.SinIdentidad && m_marcados;

    QString errorFilas;
    const QList<FilaVolumen> filas = ListarFilas(c, &errorFilas);
    if (!errorFilas.isEmpty() && f.Resultado == FicheroComprobado::Correcto) {
      f.Resultado = FicheroComprobado::Danado;
      f.Detalle = errorFilas;
    }
    if (!errorFilas.isEmpty()) m_conFallosFilas.insert(k, errorFilas);
    const ModoValores modo = c.EsServidor() ? ModoValoresArchivo(c) : ModoValores::Claro;
    qint64 hechas = 0;
    const auto comparar = [&](const FilaVolumen& fila, const QString& base, const QString& huella) {
      const auto h = m_huellas.constFind(ClaveHuella(fila.IdDocumento, fila.IdImagen));
      if (h != m_huellas.cend() && h->IdDocumento == fila.IdDocumento &&
          h->Pagina == fila.IdImagen) {
        if (h->Huella.compare(huella, Qt::CaseInsensitive) != 0) {
          m_r.Paginas.append(
              {fila.IdDocumento, fila.IdImagen, f.Nombre, PaginaConFallo::Alterada, QString()});
          return;
        }
      } else {
        m_nuevas.append({fila.IdDocumento, fila.IdImagen, base, huella});
      }
      ++m_r.PaginasLeidas;
    };
    // The pages read, waiting for their hashes.
    QList<std::pair<FilaVolumen, QString>> leidas;
    // Per document, the originals found and those its pages refer to (number, page).
    QHash<qint64, QSet<int>> originales;
    QHash<qint64, QSet<std::pair<int, qint64>>> referidos;
    ResumenEnParalelo resumen;
    for (const FilaVolumen& fila : filas) {
      if (++hechas % 64 == 0 &&
          !Avisar(m_base + int(m_tramo * hechas / qMax<qsizetype>(filas.size(), 1)),
                  M(27).arg(f.Nombre)))
        return false;
      auto d = m_documentos.find(fila.IdDocumento);
      const bool suyaDelDocumento = d != m_documentos.end() && d->Volumen == k;
      if (ajeno) {
        // Another archive's rows: neither this archive's pages nor its orphans.
        if (suyaDelDocumento) m_filasAjenas[fila.IdDocumento].append(fila.IdImagen);
        continue;
      }
      if (!suyaDelDocumento) {
        // Rows a "$$$" marker protects, and, while the records cannot all be read, rows of
        // any document: none is offered for removal.
        const bool protegida = (d != m_documentos.end() && d->Volumen == EnTraspaso) ||
                               !m_documentosCompletos || f.SinIdentidadDudosa;
        if (protegida) {
          ++m_r.FilasProtegidas;
          if (!m_documentosCompletos && d == m_documentos.end() &&
              EnTramoIlegible(fila.IdDocumento) && !m_ilegiblesVistos.contains(fila.IdDocumento)) {
            m_ilegiblesVistos.insert(fila.IdDocumento);
            m_r.DocumentosIlegibles.append({fila.IdDocumento, f.Nombre});
          }
          continue;
        }
        qint64 bytes = fila.Bytes;
        if (bytes < 0)
          bytes = c.Escalar(QStringLiteral("select length(datos) from imgpedidos where rowid=?"),
                            {fila.Rowid})
                      .toLongLong();
        m_r.Huerfanas.append({f.Nombre, fila.IdDocumento, fila.IdImagen, bytes});
        m_r.BytesHuerfanos += bytes;
        continue;
      }
      if (fila.IdImagen == 1) d->Resuelto = true;
      m_vistas.insert(ClaveHuella(fila.IdDocumento, fila.IdImagen));
      QString error;
      QByteArray datos;
      if (!LeerPagina(c, modo, fila, datos, &error)) {
        m_r.Paginas.append(
            {fila.IdDocumento, fila.IdImagen, f.Nombre, PaginaConFallo::Danada, error});
        if (f.Resultado == FicheroComprobado::Correcto) {
          f.Resultado = FicheroComprobado::Danado;
          f.Detalle = error;
        }
        continue;
      }
      // An original is checked against the SHA-256 it was stored with, not against a page's
      // hash; the pages that refer to it must find it.
      if (fila.IdImagen < 0) {
        DatosOriginal o;
        QByteArray bytes;
        if (!AbrirOriginal(std::move(datos), &o, &bytes) || HuellaOriginal(bytes) != o.Sha256)
          m_r.Paginas.append({fila.IdDocumento, fila.IdImagen, f.Nombre, PaginaConFallo::Alterada,
                              Traduccion.SustMen(324, 13).arg(o.Nombre)});
        else
          ++m_r.PaginasLeidas;
        originales[fila.IdDocumento].insert(int(-fila.IdImagen));
        continue;
      }
      ReferenciaOriginal referencia;
      if (LeerReferencia(datos, &referencia))
        referidos[fila.IdDocumento].insert({int(referencia.Numero), fila.IdImagen});
      resumen.Poner(leidas.size(), std::move(datos));
      leidas.append({fila, d->Base});
    }
    for (auto r = referidos.cbegin(); r != referidos.cend(); ++r)
      for (const auto& [numero, pagina] : *r)
        if (!originales.value(r.key()).contains(numero))
          m_r.Paginas.append({r.key(), pagina, f.Nombre, PaginaConFallo::Danada,
                              Traduccion.SustMen(324, 14)});
    const QHash<qsizetype, QString> huellas = resumen.Tomar();
    for (qsizetype i = 0; i < leidas.size(); ++i)
      comparar(leidas.at(i).first, leidas.at(i).second, huellas.value(i));
    // A page that reads other bytes than were stored, in a file: the engine's own check of the
    // whole file tells damage it let through from a change made by hand. Only then: it reads
    // every page once more.
    const auto alteradas = [&] {
      qsizetype n = 0;
      for (const PaginaConFallo& p : m_r.Paginas)
        if (p.Volumen == f.Nombre && p.Causa == PaginaConFallo::Alterada) ++n;
      return n;
    };
    if (!c.EsServidor() && f.Resultado == FicheroComprobado::Correcto && alteradas() > 0) {
      // The pages' seals first: the engine gives a page whose seal fails back as zeros.
      QStringList fallos;
      QList<quint32> sinSello;
      QList<bd::ErrorMotor> errores;
      if (bd::PaginasSinSello(c, sinSello, errores) && !sinSello.isEmpty()) {
        QStringList numeros;
        for (const quint32 n : sinSello.mid(0, 20)) numeros << QString::number(n);
        fallos << M(58).arg(numeros.join(QStringLiteral(", ")));
      } else if (!bd::ComprobarIntegridad(c, fallos)) {
        fallos.clear();
      }
      if (!fallos.isEmpty()) {
        f.Resultado = FicheroComprobado::Danado;
        f.Detalle = fallos.mid(0, 5).join(QStringLiteral("; "));
        for (PaginaConFallo& p : m_r.Paginas)
          if (p.Volumen == f.Nombre && p.Causa == PaginaConFallo::Alterada) {
            p.Causa = PaginaConFallo::Danada;
            p.Detalle = f.Detalle;
          }
      }
      c.LimpiarErrores();
    }
    if (filas.isEmpty() && !errorFilas.isEmpty()) {
      // Nothing of it can be read: a roll-over cut short, or a volume lost as a whole.
      f.Resultado = Sobrante(k) && !c.EsServidor() ? FicheroComprobado::Sobrante
                                                    : FicheroComprobado::Ilegible;
      if (f.Detalle.isEmpty()) f.Detalle = errorFilas;
      m_conFallosFilas.remove(k);
    }
    if (f.Resultado != FicheroComprobado::Ilegible) m_legibles.insert(k);
    m_r.Ficheros.append(f);
    return true;
  }

  // A volume above the current number that no document names is what a roll-over left when it
  // was cut between making the file and making its table (an empty file, a first page half
  // written): the current-volume number moves on only once the table exists, so nothing was
  // ever stored there, and the next roll-over makes the file anew.
  bool Sobrante(int k) const { return k > m_actual && !m_referidos.count(k); }

  void ResolverDocumentos() {
    for (auto d = m_documentos.cbegin(); d != m_documentos.cend(); ++d) {
      if (d->Volumen < 0) continue;
      const QString volumen = NombreVolumen(d->Volumen);
      if (m_ajenos.count(d->Volumen)) {
        QList<qint64> paginas = m_filasAjenas.value(d.key());
        if (paginas.isEmpty()) paginas.append(1);
        std::sort(paginas.begin(), paginas.end());
        for (const qint64 p : paginas)
          m_r.Paginas.append({d.key(), p, volumen, PaginaConFallo::Ajena, QString()});
        continue;
      }
      const auto danado = m_conFallosFilas.constFind(d->Volumen);
      if (d->Resuelto) {
        ++m_r.ConImagen;
      } else if (!m_legibles.count(d->Volumen)) {
        m_r.SinImagen.append({d.key(), volumen, DocumentoSinImagen::VolumenPerdido});
        continue;
      } else if (danado != m_conFallosFilas.cend()) {
        // The row may be on the page that cannot be read.
        m_r.Paginas.append({d.key(), 1, volumen, PaginaConFallo::Danada, *danado});
      } else {
        m_r.SinImagen.append({d.key(), volumen, DocumentoSinImagen::SinFila});
      }
      // Pages recorded for it that its volume no longer has.
      QList<qint64> registradas = m_registradas.value(d.key());
      std::sort(registradas.begin(), registradas.end());
      for (const qint64 p : registradas) {
        if (p == 1 || m_vistas.contains(ClaveHuella(d.key(), p))) continue;
        if (danado != m_conFallosFilas.cend())
          m_r.Paginas.append({d.key(), p, volumen, PaginaConFallo::Danada, *danado});
        else
          m_r.Paginas.append({d.key(), p, volumen, PaginaConFallo::Falta, QString()});
      }
    }
    std::sort(m_r.SinImagen.begin(), m_r.SinImagen.end(),
              [](const auto& a, const auto& b) { return a.IdDocumento < b.IdDocumento; });
    std::sort(m_r.Paginas.begin(), m_r.Paginas.end(), [](const auto& a, const auto& b) {
      return std::pair(a.IdDocumento, a.Pagina) < std::pair(b.IdDocumento, b.Pagina);
    });
    std::sort(m_r.DocumentosIlegibles.begin(), m_r.DocumentosIlegibles.end(),
              [](const auto& a, const auto& b) { return a.IdDocumento < b.IdDocumento; });
    // A missing volume that nothing needs is no fault: a series begun anew leaves numbers
    // behind. Only the ones a document or the current-volume parameter names are listed.
    m_r.Ficheros.removeIf([this](const FicheroComprobado& f) {
      const int k = NumeroDeVolumen(f.Nombre);
      return f.Resultado == FicheroComprobado::NoExiste && k != m_actual && !m_referidos.count(k);
    });
  }

  // The hashes read for the first time, recorded under the main database's write lock, in
  // batches so that saves wait little; each only while its document still names the volume it
  // was read from and nothing was recorded for the page meanwhile (a save records its own).
  // Not into a main database found damaged, nor when asked only to look.
  void AnotarHuellas() {
    if (m_nuevas.isEmpty()) return;
    if (!m_anotar || m_principalDanado || !m_tablaHuellas || !m_huellasCompletas) {
      m_r.SinHuella += m_nuevas.size();
      return;
    }
    constexpr qsizetype Lote = 2000;
    for (qsizetype i = 0; i < m_nuevas.size(); i += Lote) {
      bool tomado = false;
      for (int intento = 0; intento < 3 && !tomado; ++intento) {
        tomado = m_principal.Bloquear();
        if (!tomado && HayBloqueo(m_principal)) Esperar(1);
        else if (!tomado) break;
      }
      if (!tomado) {
        m_principal.LimpiarErrores();
        m_r.SinHuella += m_nuevas.size() - i;
        return;
      }
      qint64 hechas = 0;
      bool ok = true;
      for (qsizetype j = i; ok && j < qMin(i + Lote, m_nuevas.size()); ++j) {
        const HuellaNueva& n = m_nuevas.at(j);
        bool hecho = false;
        ok = AnotarHuellaNueva(m_principal, n.IdDocumento, n.Pagina, n.Base, n.Huella, &hecho);
        if (hecho) ++hechas;
      }
      if (ok) ok = m_principal.Confirmar();
      if (!ok) {
        m_principal.Deshacer();
        m_principal.LimpiarErrores();
        m_r.SinHuella += m_nuevas.size() - i;
        return;
      }
      m_r.HuellasNuevas += hechas;
    }
  }

  bd::Conexion& m_principal;
  QString m_carpeta;
  const AvisoComprobacion& m_aviso;
  bool m_anotar = false;
  InformeComprobacion m_r;
  QHash<qint64, Documento> m_documentos;
  std::set<int> m_referidos, m_volumenes, m_legibles, m_ajenos;
  int m_actual = -1;
  int m_base = 0, m_tramo = 0;
  bool m_principalDanado = false;
  bool m_documentosCompletos = true;
  QString m_errorDocumentos;
  int m_lecturas = 0;
  QString m_identidad;
  bool m_marcados = false;
  bool m_tablaHuellas = false;
  bool m_huellasCompletas = true;
  QHash<quint64, HuellaGuardada> m_huellas;
  QHash<qint64, QList<qint64>> m_registradas;  // recorded pages of each document
  QSet<quint64> m_vistas;                      // pages found in their document's volume
  QHash<qint64, QList<qint64>> m_filasAjenas;  // rows of documents in a foreign volume
  QHash<int, QString> m_conFallosFilas;        // volumes whose rows could not all be listed
  QSet<qint64> m_ilegiblesVistos;
  QList<HuellaNueva> m_nuevas;
  std::map<QString, qint64> m_traspasos;
  std::map<QString, QString> m_grafias;
};

}  // namespace

int InformeComprobacion::Fallos() const {
  int n = 0;
  for (const FicheroComprobado& f : Ficheros)
    if (f.Resultado != FicheroComprobado::Correcto && f.Resultado != FicheroComprobado::Sobrante)
      ++n;
  n += int(SinImagen.size()) + int(Contadores.size()) + int(Paginas.size()) +
       int(RegistrosIlegibles.size()) + int(DocumentosIlegibles.size());
  if (RestauracionInterrumpida) ++n;
  if (!Completa && !Parada) ++n;
  return n;
}

int NumeroDeVolumen(const QString& nombre) {
  static const QRegularExpression patron(QStringLiteral("^imagen(\\d{1,5})\\.mdb$"),
                                         QRegularExpression::CaseInsensitiveOption);
  const auto m = patron.match(nombre.trimmed());
  if (!m.hasMatch()) return -1;
  // The pattern lets at most five digits through, so the value is 99999 at the highest and toInt
  // cannot overflow.
  const int k = m.captured(1).toInt();
  // Only the spelling the program writes: "Imagen007.mdb" is some other file.
  if (NombreVolumen(k).compare(nombre.trimmed(), Qt::CaseInsensitive) != 0 || k > VolumenMaximo)
    return -1;
  return k;
}

InformeComprobacion ComprobarArchivo(bd::Conexion& principal, const QString& carpetaVolumenes,
                                     const AvisoComprobacion& aviso, bool anotarHuellas) {
  InformeComprobacion r =
      Comprobacion(principal, carpetaVolumenes, aviso, anotarHuellas).Ejecutar();
  if (!principal.EsServidor())
    r.RestauracionInterrumpida = HayRestauracionInterrumpida(principal.Ruta(), &r.CopiaInterrumpida);
  return r;
}

bool MarcaTraspasoValida(const QString& fichero) {
  return !fichero.trimmed().isEmpty() && !fichero.contains(QLatin1Char('/')) &&
         !fichero.contains(QLatin1Char('\\')) &&
         fichero.size() <= LongitudBaseDocumento - MarcaCDROM.size() &&
         NumeroDeVolumen(fichero) < 0 &&
         fichero.trimmed().compare(NombreFicheroBDD, Qt::CaseInsensitive) != 0;
}

QString TextoTamano(qint64 bytes) {
  // Megabytes are decimal: 999999 is still given in bytes, 1000000 becomes 1.0 and 12345678
  // becomes 12.3, with the decimal sign of the locale.
  if (bytes < 1000 * 1000) return M(38).arg(bytes);
  return M(39).arg(QLocale().toString(double(bytes) / 1e6, 'f', 1));
}

QString TextoInforme(const InformeComprobacion& r) {
  QStringList l;
  l.append(M(10).arg(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)));
  l.append(QString());
  for (const FicheroComprobado& f : r.Ficheros) {
    switch (f.Resultado) {
      case FicheroComprobado::Correcto: l.append(M(11).arg(Nativa(f.Ruta))); break;
      case FicheroComprobado::Danado: l.append(M(12).arg(Nativa(f.Ruta), f.Detalle)); break;
      case FicheroComprobado::NoExiste: l.append(M(13).arg(Nativa(f.Ruta))); break;
      case FicheroComprobado::Ilegible: l.append(M(14).arg(Nativa(f.Ruta), f.Detalle)); break;
      case FicheroComprobado::Sobrante: l.append(M(41).arg(Nativa(f.Ruta))); break;
      case FicheroComprobado::Ajeno: l.append(M(43).arg(Nativa(f.Ruta))); break;
    }
    if (f.SinIdentidad && f.Resultado != FicheroComprobado::Sobrante)
      l.append(M(f.SinIdentidadDudosa ? 59 : 44).arg(Nativa(f.Ruta)));
  }
  if (r.Servidor) l.append(M(26));
  if (r.RestauracionInterrumpida)
    l.append(Traduccion.SustMen(320, 22).arg(Nativa(r.CopiaInterrumpida)));
  l.append(QString());
  l.append(M(15).arg(r.Documentos).arg(r.ConImagen));
  for (const DocumentoSinImagen& d : r.SinImagen) {
    const int n = d.Causa == DocumentoSinImagen::SinFila          ? 16
                  : d.Causa == DocumentoSinImagen::VolumenPerdido ? 17
                  : d.Causa == DocumentoSinImagen::NoEsVolumen    ? 18
                                                                  : 49;
    l.append(M(n).arg(d.IdDocumento).arg(d.BaseDocumento));
  }
  for (const PaginaConFallo& p : r.Paginas) {
    switch (p.Causa) {
      case PaginaConFallo::Falta:
        l.append(M(45).arg(p.IdDocumento).arg(p.Pagina).arg(p.Volumen));
        break;
      case PaginaConFallo::Danada:
        l.append(M(46).arg(p.IdDocumento).arg(p.Pagina).arg(p.Volumen, p.Detalle));
        break;
      case PaginaConFallo::Ajena:
        l.append(M(47).arg(p.IdDocumento).arg(p.Pagina).arg(p.Volumen));
        break;
      case PaginaConFallo::Alterada:
        l.append(M(48).arg(p.IdDocumento).arg(p.Pagina).arg(p.Volumen));
        break;
    }
  }
  const auto tramos = [](const QList<TramoIlegible>& lista) {
    QStringList t;
    for (const TramoIlegible& x : lista) {
      if (t.size() == 40) {
        t << QStringLiteral("…");
        break;
      }
      t << (x.Desde == x.Hasta ? QString::number(x.Desde)
                               : QStringLiteral("%1-%2").arg(x.Desde).arg(x.Hasta));
    }
    return t.join(QStringLiteral(", "));
  };
  if (!r.RegistrosIlegibles.isEmpty()) l.append(M(51).arg(tramos(r.RegistrosIlegibles)));
  for (const RegistroIlegible& d : r.DocumentosIlegibles)
    l.append(M(52).arg(d.IdDocumento).arg(d.Volumen));
  if (!r.Huecos.isEmpty()) l.append(M(53).arg(r.ContadorDocumentos).arg(tramos(r.Huecos)));
  l.append(M(57).arg(r.PaginasLeidas));
  if (r.HuellasNuevas > 0) l.append(M(50).arg(r.HuellasNuevas));
  if (r.SinHuella > 0) l.append(M(55).arg(r.SinHuella));
  for (const TraspasoEncontrado& t : r.Traspasos) l.append(M(19).arg(t.Fichero).arg(t.Documentos));
  for (const ContadorBajo& c : r.Contadores)
    l.append(M(22).arg(c.Tabla).arg(c.Contador).arg(c.Maximo));
  l.append(QString());
  l.append(M(20).arg(r.Huerfanas.size()).arg(TextoTamano(r.BytesHuerfanos)));
  std::map<QString, std::pair<qint64, qint64>> porVolumen;
  for (const FilaHuerfana& f : r.Huerfanas) {
    auto& [filas, bytes] = porVolumen[f.Volumen];
    ++filas;
    bytes += f.Bytes;
  }
  for (const auto& [volumen, v] : porVolumen)
    l.append(M(21).arg(volumen).arg(v.first).arg(TextoTamano(v.second)));
  if (r.FilasProtegidas > 0) l.append(M(54).arg(r.FilasProtegidas));
  l.append(QString());
  if (r.Parada) {
    l.append(M(25));
  } else if (!r.Completa) {
    l.append(r.Fallo);
    l.append(M(24).arg(r.Fallos()));
  } else if (r.Sano()) {
    l.append(M(23));
  } else {
    l.append(M(24).arg(r.Fallos()));
  }
  return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

ResultadoLimpieza BorrarFilasHuerfanas(bd::Conexion& principal, const QString& carpetaVolumenes,
                                       const QList<FilaHuerfana>& filas) {
  ResultadoLimpieza r;
  std::map<QString, QList<FilaHuerfana>> porVolumen;
  for (const FilaHuerfana& f : filas) porVolumen[f.Volumen].append(f);
  const auto fallar = [&r](const bd::Conexion& c, const QString& ruta) {
    r.Fallo = M(37).arg(Nativa(ruta), c.TextoErrores());
    return r;
  };
  for (const auto& [nombre, lista] : porVolumen) {
    const int k = NumeroDeVolumen(nombre);
    if (k < 0) continue;
    const QString ruta = LocalizarVolumen(carpetaVolumenes + nombre);
    bd::Conexion volumen;
    if (volumen.Abrir(ruta) != bd::Apertura::Abierta) return fallar(volumen, ruta);
    // The main database's lock first: while it is held no save can make one of these rows a
    // document's image, so what is read under it stays true until the rows are gone.
    bool tomado = false;
    for (int intento = 0; intento < 3 && !tomado; ++intento) {
      tomado = principal.Bloquear();
      if (!tomado && HayBloqueo(principal)) Esperar(1);
      else if (!tomado) return fallar(principal, principal.Ruta());
    }
    if (!tomado) {
      r.Ocupado = true;
      return r;
    }
    QList<FilaHuerfana> borrables;
    bool ok = true;
    for (const FilaHuerfana& f : lista) {
      ok = principal.BloquearClave(QStringLiteral("Documentos"), f.IdDocumento);
      if (!ok) break;
      const QVariant base = principal.Escalar(
          QStringLiteral("select BaseDocumento from Documentos where IdDocumento=?"),
          {f.IdDocumento}, &ok);
      if (!ok) break;
      // A document whose images went to a CD-ROM file keeps every row it left behind: what
      // its marker names may not be the disc it says.
      const bool suya = base.isValid() && !base.isNull() &&
                        (NumeroDeVolumen(base.toString()) == k ||
                         base.toString().trimmed().startsWith(MarcaCDROM));
      if (!suya) borrables.append(f);
    }
    if (!ok) {
      const bool ocupado = principal.HayConflictoBloqueo();
      ResultadoLimpieza fallo = r;
      if (!ocupado) fallo = fallar(principal, principal.Ruta());
      principal.Deshacer();
      fallo.Ocupado = ocupado;
      return fallo;
    }
    ok = volumen.IniciarTransaccion();
    for (int i = 0; ok && i < borrables.size(); ++i)
      ok = volumen.Ejecutar(
          QStringLiteral("delete from imgpedidos where iddocumento=? and idimagen=?"),
          {borrables.at(i).IdDocumento, borrables.at(i).IdImagen});
    if (ok) ok = volumen.Confirmar();
    if (!ok) {
      ResultadoLimpieza fallo = fallar(volumen, ruta);
      volumen.Deshacer();
      principal.Deshacer();
      return fallo;
    }
    principal.Deshacer();
    for (const FilaHuerfana& f : borrables) {
      ++r.Filas;
      r.Bytes += f.Bytes;
    }
  }
  return r;
}
