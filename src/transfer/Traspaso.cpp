#include "transfer/Traspaso.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <openssl/evp.h>

#include "base/Errores.h"
#include "base/Estado.h"
#include "data/Compactacion.h"
#include "data/ValoresSellados.h"
#include "platform/db/Conexion.h"
#include "search/CondicionesBusqueda.h"
#include "volumes/VolumenesImagen.h"

namespace {

// The main database's write lock is held for one batch of marks at a time, so that other
// workstations wait only briefly, and a failure leaves at most one batch of rows in the
// volumes with nobody referring to them.
constexpr int LoteApunte = 100;

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

void PonerErrorFichero(const bd::Conexion& c, bd::Apertura apertura, const QString& ruta) {
  PonerErrorFichero(c.Errores(), apertura, ruta);
}

bool EsNombreVolumen(const QString& nombre) {
  static const QRegularExpression patron(QStringLiteral("^imagen\\d+\\.mdb$"),
                                         QRegularExpression::CaseInsensitiveOption);
  return patron.match(nombre).hasMatch();
}

// A document's rows in its volume, in a fixed order, so that two readings can be compared.
const QString SentenciaFilas =
    QStringLiteral("select * from imgpedidos where iddocumento=? order by idimagen");

// A fingerprint of a document's rows: every field of every row, with its kind and length, so
// that no two different sets of rows run together into the same bytes.
class Huella {
 public:
  Huella() : m_ctx(EVP_MD_CTX_new()) {
    if (m_ctx) EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr);
  }
  ~Huella() { EVP_MD_CTX_free(m_ctx); }
  Huella(const Huella&) = delete;
  Huella& operator=(const Huella&) = delete;

  void Anadir(const QVariant& valor) {
    const char tipo = valor.isNull()                              ? 'n'
                      : valor.typeId() == QMetaType::QByteArray ? 'b'
                                                                 : 't';
    QByteArray bytes;
    if (tipo == 'b')
      bytes = valor.toByteArray();
    else if (tipo == 't')
      bytes = valor.toString().toUtf8();
    const quint64 largo = quint64(bytes.size());
    Alimentar(&tipo, 1);
    Alimentar(&largo, sizeof largo);
    Alimentar(bytes.constData(), size_t(bytes.size()));
  }
  void FinFila() { Alimentar("|", 1); }

  QByteArray Resultado() {
    unsigned char resumen[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (!m_ctx || EVP_DigestFinal_ex(m_ctx, resumen, &largo) != 1) return {};
    return QByteArray(reinterpret_cast<const char*>(resumen), int(largo));
  }

 private:
  void Alimentar(const void* datos, size_t largo) {
    if (m_ctx && largo) EVP_DigestUpdate(m_ctx, datos, largo);
  }
  EVP_MD_CTX* m_ctx;
};

// The fingerprint of the document's rows as the volume holds them now (of no rows at all when
// it holds none). False when the volume could not be read: its errors are in `volumen`.
bool HuellaActual(bd::Conexion& volumen, qint64 IdDocumento, QByteArray& huella) {
  bd::Consulta filas = volumen.Seleccionar(SentenciaFilas, {IdDocumento});
  Huella h;
  for (; filas.Valida() && !filas.Fin(); filas.Siguiente()) {
    for (int i = 0; i < filas.NumCampos(); ++i) h.Anadir(filas.Valor(i));
    h.FinFila();
  }
  if (!filas.Valida()) return false;
  huella = h.Resultado();
  return !huella.isEmpty();
}

// The statement that lists the documents to move, by code.
QString SentenciaDocumentos(const CondicionSql& condiciones) {
  QString sql = QStringLiteral(
      " select iddocumento,basedocumento from documentos "
      " where (basedocumento is null or basedocumento not like '$$$%')");
  if (!condiciones.Vacia()) sql += QStringLiteral(" and ") + condiciones.Texto;
  return sql + QStringLiteral(" order by iddocumento ");
}

// The volume of the document in hand, kept open while the next documents come from the same
// volume: codes grow with time as volumes do, so a selection reads one volume after another.
class VolumenAbierto {
 public:
  // The open volume, or nullptr with `apertura` and `errores` telling why not.
  bd::Conexion* Abrir(const QString& ruta, bd::Apertura& apertura, QList<bd::ErrorMotor>& errores) {
    if (m_conexion && m_ruta == ruta) return m_conexion.get();
    m_conexion.reset();
    auto c = std::make_unique<bd::Conexion>();
    apertura = c->Abrir(ruta);
    if (apertura != bd::Apertura::Abierta) {
      errores = c->Errores();
      return nullptr;
    }
    m_conexion = std::move(c);
    m_ruta = ruta;
    return m_conexion.get();
  }

 private:
  std::unique_ptr<bd::Conexion> m_conexion;
  QString m_ruta;
};

// What reading one document's rows out of its volume found.
struct LecturaDocumento {
  enum class Estado { Leido, SinImagen, SinFila, Fallo, Danada };
  Estado Resultado = Estado::Leido;
  bd::Apertura Apertura = bd::Apertura::Fallida;  // for Fallo: how the volume's open ended
  QList<bd::ErrorMotor> Errores;                  // for Fallo: the volume's errors
  QList<QVariantList> Filas;                      // the rows, as many fields as the copy takes
  QByteArray Huella;                              // of every field of the rows read
  qint64 Pagina = 0;                              // for Danada: the page that does not open
  qint64 Bytes = 0;
  std::shared_ptr<bd::Conexion> Origen;  // the connection the rows were read through
  qint64 Version = -1;                   // its data version as it read them
};

// A volume the copy reads, kept open for the second pass.
struct VolumenOrigen {
  std::shared_ptr<bd::Conexion> Conexion;
  QStringList Columnas;    // the table's columns, in order
  QList<bool> Binarias;    // which are declared BLOB: their values are read apart
  QString SentenciaFilas;  // a document's rows in SentenciaFilas's order, without the blobs
  // On a server, how its images are kept and where the image and its page number are among the
  // columns: a sealed image is opened before it goes into the transfer file, which its own
  // engine ciphers whole.
  ModoValores Modo = ModoValores::Claro;
  int ColumnaDatos = -1;
  int ColumnaPagina = -1;
};

// The volumes the copy reads, by path, each opened once. Codes grow with time as volumes do,
// so a selection reads one volume after another; they all stay open until the second pass
// has checked their rows.
class VolumenesOrigen {
 public:
  // The open volume, or nullptr with `apertura` and `errores` telling why not.
  VolumenOrigen* Abrir(const QString& ruta, bd::Apertura& apertura,
                       QList<bd::ErrorMotor>& errores) {
    auto it = m_volumenes.find(ruta);
    if (it != m_volumenes.end()) return &it.value();
    auto c = std::make_shared<bd::Conexion>();
    apertura = c->Abrir(ruta);
    if (apertura != bd::Apertura::Abierta) {
      errores = c->Errores();
      return nullptr;
    }
    VolumenOrigen v;
    {
      bd::Consulta columnas = c->Seleccionar(QStringLiteral("select * from imgpedidos where 0=1"));
      for (int i = 0; i < columnas.NumCampos(); ++i) {
        v.Columnas.append(columnas.Nombre(i));
        v.Binarias.append(columnas.Tipo(i) == bd::TipoBinario);
      }
      if (!columnas.Valida() || v.Columnas.isEmpty()) {
        apertura = bd::Apertura::Fallida;
        errores = c->Errores();
        return nullptr;
      }
    }
    // A blob column gives only the kind of its value here: the engine tells it from the row's
    // header without assembling the value, which is then read once, into its own buffer.
    QStringList campos{QStringLiteral("rowid")};
    for (qsizetype i = 0; i < v.Columnas.size(); ++i) {
      const QString columna = Citar(v.Columnas.at(i));
      campos.append(v.Binarias.at(i) ? QStringLiteral("typeof(%1)").arg(columna) : columna);
    }
    v.SentenciaFilas = QStringLiteral("select ") + campos.join(u',') +
                       QStringLiteral(" from imgpedidos where iddocumento=? order by idimagen");
    if (c->EsServidor()) {
      v.Modo = ModoValoresArchivo(*c);
      for (int i = 0; i < v.Columnas.size(); ++i) {
        if (v.Columnas.at(i).compare(QLatin1String("datos"), Qt::CaseInsensitive) == 0)
          v.ColumnaDatos = i;
        else if (v.Columnas.at(i).compare(QLatin1String("idimagen"), Qt::CaseInsensitive) == 0)
          v.ColumnaPagina = i;
      }
    }
    v.Conexion = std::move(c);
    return &m_volumenes.insert(ruta, std::move(v)).value();
  }

  static QString Citar(const QString& nombre) {
    QString citado = nombre;
    citado.replace(u'"', QStringLiteral("\"\""));
    return u'"' + citado + u'"';
  }

 private:
  QHash<QString, VolumenOrigen> m_volumenes;
};

// Reads the documents' rows out of their volumes on a thread of its own, a few documents
// ahead of the copy. Deciphering and checking each page read, and ciphering each page written,
// are most of a transfer's work: this way they share two processor cores. The thread touches
// nothing but its own connections; everything it found is handed over in order, and the
// copy's side reports it.
class LectorVolumenes {
 public:
  LectorVolumenes(const QList<DocumentoTraspaso>& documentos, int campos)
      : m_documentos(documentos), m_campos(campos), m_hilo([this] { Leer(); }) {}
  ~LectorVolumenes() {
    {
      std::lock_guard<std::mutex> l(m_cerrojo);
      m_parar = true;
    }
    m_hueco.notify_all();
    m_hilo.join();
  }
  LectorVolumenes(const LectorVolumenes&) = delete;
  LectorVolumenes& operator=(const LectorVolumenes&) = delete;

  // The next document's reading, in the documents' order; waits until it is there.
  LecturaDocumento Siguiente() {
    std::unique_lock<std::mutex> l(m_cerrojo);
    m_lectura.wait(l, [this] { return !m_cola.empty(); });
    LecturaDocumento lectura = std::move(m_cola.front());
    m_cola.pop_front();
    m_bytesEnCola -= lectura.Bytes;
    l.unlock();
    m_hueco.notify_one();
    return lectura;
  }

 private:
  // Documents read ahead: a few images, never more than this many bytes (one always fits).
  static constexpr qint64 MaximoBytesAdelantados = 32 << 20;
  static constexpr size_t MaximoDocumentosAdelantados = 8;

  void Entregar(LecturaDocumento lectura) {
    std::unique_lock<std::mutex> l(m_cerrojo);
    m_hueco.wait(l, [this] {
      return m_parar || m_cola.empty() ||
             (m_cola.size() < MaximoDocumentosAdelantados &&
              m_bytesEnCola < MaximoBytesAdelantados);
    });
    m_bytesEnCola += lectura.Bytes;
    m_cola.push_back(std::move(lectura));
    l.unlock();
    m_lectura.notify_one();
  }

  bool Parado() {
    std::lock_guard<std::mutex> l(m_cerrojo);
    return m_parar;
  }

  void Leer() {
    VolumenesOrigen volumenes;
    for (const DocumentoTraspaso& doc : m_documentos) {
      if (Parado()) return;
      LecturaDocumento lectura;
      const bool seguir = LeerDocumento(doc, volumenes, lectura);
      Entregar(std::move(lectura));
      if (!seguir) return;
    }
  }

  // False when the reading failed: the copy stops at this document.
  bool LeerDocumento(const DocumentoTraspaso& doc, VolumenesOrigen& volumenes,
                     LecturaDocumento& lectura) {
    using Estado = LecturaDocumento::Estado;
    if (doc.BaseDocumento.isEmpty()) {
      lectura.Resultado = Estado::SinImagen;
      return false;
    }
    VolumenOrigen* volumen = volumenes.Abrir(doc.RutaVolumen, lectura.Apertura, lectura.Errores);
    if (!volumen) {
      lectura.Resultado = Estado::Fallo;
      return false;
    }
    bd::Conexion& origen = *volumen->Conexion;
    const auto fallo = [&] {
      lectura.Resultado = Estado::Fallo;
      lectura.Apertura = bd::Apertura::Fallida;
      lectura.Errores = origen.Errores();
      lectura.Filas.clear();
      origen.Deshacer();
      return false;
    };
    // One read transaction: the version, the rows and their images are all of one state of
    // the file, so that an unchanged version later means these very rows.
    if (!origen.Ejecutar(QStringLiteral("BEGIN"))) return fallo();
    lectura.Version = origen.VersionDatos();
    if (lectura.Version < 0) return fallo();
    Huella huella;
    {
      bd::Consulta filas = origen.Seleccionar(volumen->SentenciaFilas, {doc.IdDocumento});
      for (; filas.Valida() && !filas.Fin(); filas.Siguiente()) {
        const qint64 fila = filas.Valor(0).toLongLong();
        QVariantList valores;
        valores.reserve(m_campos);
        for (int i = 0; i < volumen->Columnas.size(); ++i) {
          QVariant valor = filas.Valor(i + 1);
          if (volumen->Binarias.at(i) && !LeerBinaria(*volumen, i, fila, valor)) return fallo();
          // The fingerprint is of what the volume holds, as the second pass reads it again.
          huella.Anadir(valor);
          if (i >= m_campos) continue;
          if (i == volumen->ColumnaDatos && valor.typeId() == QMetaType::QByteArray) {
            const qint64 pagina =
                volumen->ColumnaPagina >= 0 ? filas.Valor(volumen->ColumnaPagina + 1).toLongLong()
                                            : 1;
            QByteArray claro;
            if (!AbrirValor(origen, volumen->Modo, ClaseValor::Imagen, doc.IdDocumento, pagina,
                            valor.toByteArray(), claro)) {
              origen.LimpiarErrores();
              origen.Deshacer();
              lectura.Resultado = Estado::Danada;
              lectura.Pagina = pagina;
              lectura.Filas.clear();
              return false;
            }
            valor = std::move(claro);
          }
          if (valor.typeId() == QMetaType::QByteArray) lectura.Bytes += valor.toByteArray().size();
          valores.append(std::move(valor));
        }
        for (qsizetype i = valores.size(); i < m_campos; ++i) valores.append(QVariant());
        huella.FinFila();
        lectura.Filas.append(std::move(valores));
      }
      if (!filas.Valida()) return fallo();
    }
    if (!origen.Confirmar()) return fallo();
    if (lectura.Filas.isEmpty()) {
      lectura.Resultado = Estado::SinFila;
      return false;
    }
    lectura.Huella = huella.Resultado();
    lectura.Origen = volumen->Conexion;
    return true;
  }

  // The value of the row's blob column `i`, of which `valor` holds the kind: a blob straight
  // into one buffer, anything else (rarely there) as the cursor would give it.
  static bool LeerBinaria(VolumenOrigen& volumen, int i, qint64 fila, QVariant& valor) {
    const QString tipo = valor.toString();
    if (tipo == QLatin1String("null")) {
      valor = QVariant();
      return true;
    }
    bd::Conexion& origen = *volumen.Conexion;
    if (tipo == QLatin1String("blob")) {
      QByteArray datos;
      if (!origen.LeerBinario(QStringLiteral("imgpedidos"), volumen.Columnas.at(i), fila, datos))
        return false;
      valor = std::move(datos);
      return true;
    }
    bool ok = false;
    valor = origen.Escalar(QStringLiteral("select %1 from imgpedidos where rowid=?")
                               .arg(VolumenesOrigen::Citar(volumen.Columnas.at(i))),
                           {fila}, &ok);
    return ok;
  }

  const QList<DocumentoTraspaso>& m_documentos;
  const int m_campos;
  std::mutex m_cerrojo;
  std::condition_variable m_hueco, m_lectura;
  std::deque<LecturaDocumento> m_cola;
  qint64 m_bytesEnCola = 0;
  bool m_parar = false;
  std::thread m_hilo;  // last: it starts once everything it uses exists
};

}  // namespace

QString NombreFichero(const QString& Ruta) {
  const qsizetype i = qMax(Ruta.lastIndexOf(u'/'), Ruta.lastIndexOf(QDir::separator()));
  return Ruta.mid(i + 1);
}

QString ComprobarDestinoTraspaso(const QString& ruta) {
  const QString nombre = NombreFichero(ruta);
  if (nombre.isEmpty())
    return TextoIdioma(QStringLiteral("Ha d'escollir un fitxer"),
                       QStringLiteral("Tiene que escoger un fichero"));
  if (MarcaCDROM.size() + nombre.size() > LongitudBaseDocumento)
    return TextoIdioma(QStringLiteral("El nom del fitxer %1 té %2 caràcters; n'ha de tenir com a "
                                      "màxim %3. Escolliu un nom més curt."),
                       QStringLiteral("El nombre del fichero %1 tiene %2 caracteres; debe tener "
                                      "como máximo %3. Escoja un nombre más corto."))
        .arg(nombre)
        .arg(nombre.size())
        .arg(LongitudBaseDocumento - MarcaCDROM.size());

  const QFileInfo info(ruta);
  if (EsBaseDatosAbierta(ruta) ||
      (!RutaBDD.isEmpty() && MismoFichero(ruta, PonerBarra(RutaBDD) + NombreFicheroBDD)) ||
      (nombre.compare(NombreFicheroBDD, Qt::CaseInsensitive) == 0 &&
       MismoFichero(info.absolutePath(), RutaBDD)))
    return TextoIdioma(QStringLiteral("El fitxer %1 és la base de dades principal: no es pot fer "
                                      "servir per treure documents. Escolliu un altre nom."),
                       QStringLiteral("El fichero %1 es la base de datos principal: no se puede "
                                      "usar para sacar documentos. Escoja otro nombre."))
        .arg(Nativa(ruta));
  // A volume, or a name the series will take later, or a scratch file of the compaction: each
  // would be destroyed, now or later, by the file made here.
  if (MismoFichero(info.absolutePath(), RutaVolumenes())) {
    if (EsNombreVolumen(nombre))
      return TextoIdioma(QStringLiteral("El fitxer %1 és un volum d'imatges: no es pot fer servir "
                                        "per treure documents. Escolliu un altre nom."),
                         QStringLiteral("El fichero %1 es un volumen de imágenes: no se puede "
                                        "usar para sacar documentos. Escoja otro nombre."))
          .arg(Nativa(ruta));
    if (EsNombreFicheroTrabajo(nombre))
      return TextoIdioma(QStringLiteral("El fitxer %1 és un fitxer de treball de la compactació: "
                                        "no es pot fer servir per treure documents. Escolliu un "
                                        "altre nom."),
                         QStringLiteral("El fichero %1 es un fichero de trabajo de la "
                                        "compactación: no se puede usar para sacar documentos. "
                                        "Escoja otro nombre."))
          .arg(Nativa(ruta));
  }
  if (info.isDir())
    return TextoIdioma(QStringLiteral("%1 és una carpeta, no un fitxer"),
                       QStringLiteral("%1 es una carpeta, no un fichero"))
        .arg(Nativa(ruta));

  // Documents already moved read their images back by file name alone, whatever the disc: a
  // second file of the same name would take their place, and the images they point at would
  // be looked for in it.
  const QString mismoNombre = TextoIdioma(
      QStringLiteral(" Dos discs amb fitxers del mateix nom no es poden distingir quan se'n "
                     "llegeixen les imatges. Escolliu un altre nom."),
      QStringLiteral(" Dos discos con ficheros del mismo nombre no se pueden distinguir cuando se "
                     "leen sus imágenes. Escoja otro nombre."));
  bool ok = false;
  // LIKE compares letters without regard to case in every alphabet, as the disc's names are.
  const QVariant enUso = Conexion.Escalar(
      QStringLiteral("select count(*) from documentos where basedocumento like ? escape '\\'"),
      {EscaparComodines(MarcaCDROM + nombre)}, &ok);
  if (!ok)
    return TextoIdioma(QStringLiteral("No es pot comprovar el nom %1: "),
                       QStringLiteral("No se puede comprobar el nombre %1: "))
               .arg(nombre) +
           TextoErrores();
  if (enUso.toLongLong() > 0)
    return TextoIdioma(QStringLiteral("Ja hi ha documents traspassats a un fitxer de nom %1 "
                                      "(documents: %2)."),
                       QStringLiteral("Ya hay documentos traspasados a un fichero de nombre %1 "
                                      "(documentos: %2)."))
               .arg(nombre)
               .arg(enUso.toLongLong()) +
           mismoNombre;

  // A transfer file (or any volume) that already holds images would be emptied by the new one.
  if (info.exists()) {
    bd::Conexion existente;
    if (existente.Abrir(ruta) == bd::Apertura::Abierta) {
      bool leido = false;
      const QVariant filas = existente.Escalar(
          QStringLiteral("select count(*) from imgpedidos"), {}, &leido);
      if (leido && filas.toLongLong() > 0)
        return TextoIdioma(QStringLiteral("El fitxer %1 ja conté imatges de documents "
                                          "(imatges: %2): no es pot substituir."),
                           QStringLiteral("El fichero %1 ya contiene imágenes de documentos "
                                          "(imágenes: %2): no se puede sustituir."))
                   .arg(Nativa(ruta))
                   .arg(filas.toLongLong()) +
               mismoNombre;
    }
  }
  return {};
}

QString NombreTraspasoSiguiente(const QString& carpeta) {
  // The highest number any document's marker carries, so that a name of a disc put away is
  // never given again; letter case aside, as the markers are compared.
  static const QRegularExpression numero(QStringLiteral("^\\$\\$\\$CD(\\d{1,9})\\.MDB$"),
                                         QRegularExpression::CaseInsensitiveOption);
  qint64 mayor = 0;
  bd::Consulta c = Conexion.Seleccionar(
      QStringLiteral("select distinct basedocumento from documentos where basedocumento like ? "
                     "escape '\\'"),
      {EscaparComodines(MarcaCDROM) + QStringLiteral("CD%")});
  for (; c.Valida() && !c.Fin(); c.Siguiente()) {
    const QRegularExpressionMatch m = numero.match(c.Valor(0).toString());
    if (m.hasMatch()) mayor = qMax(mayor, m.captured(1).toLongLong());
  }
  c.Cerrar();
  Conexion.LimpiarErrores();
  for (qint64 n = mayor + 1;; ++n) {
    const QString nombre = QStringLiteral("CD%1.MDB").arg(n, 3, 10, QLatin1Char('0'));
    if (carpeta.isEmpty() || !QFileInfo::exists(LocalizarVolumen(PonerBarra(carpeta) + nombre)))
      return nombre;
  }
}

bool DocumentosATraspasar(const CondicionSql& condiciones, QList<DocumentoTraspaso>& documentos) {
  documentos.clear();
  // Read whole and let go at once: a cursor left open would keep every other workstation from
  // saving while the images are copied.
  bd::Consulta c = Conexion.Seleccionar(SentenciaDocumentos(condiciones), condiciones.Parametros);
  const QString carpeta = RutaVolumenes();
  for (; c.Valida() && !c.Fin(); c.Siguiente()) {
    DocumentoTraspaso d;
    d.IdDocumento = c.Valor(0).toLongLong();
    d.BaseDocumento = c.Valor(1).toString();
    if (!d.BaseDocumento.isEmpty()) d.RutaVolumen = LocalizarVolumen(carpeta + d.BaseDocumento);
    documentos.append(d);
  }
  const bool ok = c.Valida();
  c.Cerrar();
  if (!ok) documentos.clear();
  return ok;
}

ResultadoCopia CopiarDocumentos(QList<DocumentoTraspaso>& documentos,
                                const QString& rutaDestino, const AvisoTraspaso& aviso) {
  bd::Conexion destino;
  const bd::Apertura apertura = destino.Abrir(rutaDestino);
  if (apertura != bd::Apertura::Abierta) {
    PonerErrorFichero(destino, apertura, rutaDestino);
    return {EstadoCopia::Error, 0};
  }
  // Field by field in the target's column order, as many fields as the target has.
  int campos = 0;
  {
    bd::Consulta c = destino.Seleccionar(QStringLiteral("select * from imgpedidos where 0=1"));
    if (!c.Valida()) {
      PonerErrorFichero(destino, bd::Apertura::Fallida, rutaDestino);
      return {EstadoCopia::Error, 0};
    }
    campos = c.NumCampos();
  }
  QStringList marcas;
  for (int i = 0; i < campos; ++i) marcas.append(QStringLiteral("?"));
  const QString insercion =
      QStringLiteral("insert into imgpedidos values (") + marcas.join(u',') + QLatin1Char(')');

  // One transaction for every row: far quicker than one per image, and a transfer that does
  // not finish leaves the file without rows instead of a part of the selection.
  if (!destino.IniciarTransaccion()) {
    PonerErrorFichero(destino, bd::Apertura::Fallida, rutaDestino);
    return {EstadoCopia::Error, 0};
  }
  // The reader thread reads the list, and uses the volumes' connections, while the copy runs:
  // fingerprints and connections are handed to the documents only once it has ended.
  QList<LecturaDocumento> lecturas;
  lecturas.reserve(documentos.size());
  {
    LectorVolumenes lector(documentos, campos);
    for (const DocumentoTraspaso& doc : std::as_const(documentos)) {
      if (aviso && !aviso(FaseTraspaso::Copiando, doc.IdDocumento)) {
        destino.Deshacer();
        return {EstadoCopia::Parado, 0};
      }
      const auto fallo = [&] {
        destino.Deshacer();
        return ResultadoCopia{EstadoCopia::Fallo, doc.IdDocumento};
      };
      LecturaDocumento lectura = lector.Siguiente();
      switch (lectura.Resultado) {
        case LecturaDocumento::Estado::Leido:
          break;
        case LecturaDocumento::Estado::SinImagen:
          PonerErrorEjecucion(ErrorFicheroNoEncontrado,
                              TextoIdioma(QStringLiteral("El document %1 no té cap imatge desada"),
                                          QStringLiteral("El documento %1 no tiene ninguna imagen "
                                                         "guardada"))
                                  .arg(doc.IdDocumento));
          return fallo();
        case LecturaDocumento::Estado::SinFila:
          PonerErrorEjecucion(
              ErrorFicheroNoEncontrado,
              TextoIdioma(QStringLiteral("El volum %1 no conté la imatge del document %2"),
                          QStringLiteral("El volumen %1 no contiene la imagen del "
                                         "documento %2"))
                  .arg(Nativa(doc.RutaVolumen))
                  .arg(doc.IdDocumento));
          return fallo();
        case LecturaDocumento::Estado::Fallo:
          PonerErrorFichero(lectura.Errores, lectura.Apertura, doc.RutaVolumen);
          return fallo();
        case LecturaDocumento::Estado::Danada:
          // A page that does not open is not carried to the disc as if it were one.
          PonerErrorEjecucion(ErrorAccesoFichero,
                              Traduccion.SustMen(314, 1).arg(doc.IdDocumento).arg(lectura.Pagina));
          return fallo();
      }
      for (const QVariantList& valores : lectura.Filas) {
        if (!destino.Ejecutar(insercion, valores)) {
          PonerErrorFichero(destino, bd::Apertura::Fallida, rutaDestino);
          return fallo();
        }
      }
      lectura.Filas.clear();
      lecturas.append(std::move(lectura));
    }
  }
  if (!destino.Confirmar()) {
    PonerErrorFichero(destino, bd::Apertura::Fallida, rutaDestino);
    return {EstadoCopia::Error, 0};
  }
  for (qsizetype i = 0; i < documentos.size(); ++i) {
    DocumentoTraspaso& doc = documentos[i];
    doc.Huella = lecturas.at(i).Huella;
    doc.Origen = lecturas.at(i).Origen;
    doc.VersionOrigen = lecturas.at(i).Version;
  }
  return {EstadoCopia::Copiado, 0};
}

namespace {

// The connection the copy read the volume through, while it still reads the file at the
// volume's path; nullptr when there is none or the file there is another one now (compaction
// renames a new file over the volume), which only a connection opened anew reads.
bd::Conexion* OrigenVigente(const DocumentoTraspaso& doc) {
  bd::Conexion* origen = doc.Origen.get();
  return origen && origen->Abierta() && origen->Ruta() == doc.RutaVolumen &&
                 !origen->FicheroSustituido()
             ? origen
             : nullptr;
}

// Whether the document's rows in its volume are still the ones the copy took. False when the
// volume could not be read (the error is recorded); *iguales tells the answer otherwise.
bool FilasIntactas(VolumenAbierto& volumenes, const DocumentoTraspaso& doc, bool* iguales) {
  bd::Conexion* volumen = OrigenVigente(doc);
  if (volumen) {
    // The engine counts every change committed to the file by any other connection, of this
    // process or another; this one has only read it and deleted rows of documents already
    // marked. An unchanged count means the file holds what the copy read from it: the rows
    // need not be read again.
    const qint64 version = volumen->VersionDatos();
    if (version < 0) {
      PonerErrorFichero(*volumen, bd::Apertura::Fallida, doc.RutaVolumen);
      return false;
    }
    if (version == doc.VersionOrigen && !doc.Huella.isEmpty()) {
      *iguales = true;
      return true;
    }
  } else {
    bd::Apertura apertura = bd::Apertura::Fallida;
    QList<bd::ErrorMotor> errores;
    volumen = volumenes.Abrir(doc.RutaVolumen, apertura, errores);
    if (!volumen) {
      PonerErrorFichero(errores, apertura, doc.RutaVolumen);
      return false;
    }
  }
  // Somebody wrote to the volume since: perhaps this document's image, perhaps another's.
  QByteArray huella;
  if (!HuellaActual(*volumen, doc.IdDocumento, huella)) {
    PonerErrorFichero(*volumen, bd::Apertura::Fallida, doc.RutaVolumen);
    return false;
  }
  *iguales = !doc.Huella.isEmpty() && huella == doc.Huella;
  return true;
}

// Marks as many documents of the batch as are unchanged, in one transaction of the main
// database. Stops at the first changed document, which *cambiado names. False on an engine
// failure (nothing of the batch is marked, the error is recorded).
bool MarcarLote(const QList<DocumentoTraspaso>& copiados, qsizetype inicio, qsizetype fin,
                const QString& marcador, QList<const DocumentoTraspaso*>& marcados,
                const DocumentoTraspaso** cambiado) {
  // The write lock keeps every image store out while the rows are compared and marked: a
  // workstation saving an image holds it from before the volume is written until its row is.
  if (!Conexion.IniciarTransaccion()) return false;
  VolumenAbierto volumenes;
  for (qsizetype i = inicio; i < fin; ++i) {
    const DocumentoTraspaso& doc = copiados.at(i);
    bool iguales = false;
    if (!FilasIntactas(volumenes, doc, &iguales)) {
      Conexion.Deshacer();
      return false;
    }
    qint64 filas = 0;
    // Only while BaseDocumento still names the volume the image was copied from: another
    // workstation may have given the document a new image, or deleted it, meanwhile.
    if (iguales &&
        !Conexion.Ejecutar(QStringLiteral("update documentos set basedocumento=? "
                                          "where iddocumento=? and basedocumento=?"),
                           {marcador, doc.IdDocumento, doc.BaseDocumento}, &filas)) {
      // The failed statement's errors stay in the list for the report.
      Conexion.Deshacer();
      return false;
    }
    if (!iguales || filas == 0) {
      *cambiado = &doc;
      break;
    }
    marcados.append(&doc);
  }
  if (!Conexion.Confirmar()) {
    marcados.clear();
    return false;
  }
  return true;
}

// Removes the marked documents' rows from their volumes, under the main database's write lock
// again: a document that another workstation gave a new image since it was marked no longer
// carries the marker, and keeps its rows. (A store that wrote the volume and then failed to
// write the document leaves the marker: its row is nobody's image, and goes.) False when a
// volume could not give them up: its rows stay, nobody refers to them, and the error is
// recorded.
bool BorrarLote(const QList<const DocumentoTraspaso*>& marcados, const QString& marcador) {
  if (marcados.isEmpty()) return true;
  if (!Conexion.IniciarTransaccion()) return false;
  bool todo = true;
  QStringList rutas;
  for (const DocumentoTraspaso* doc : marcados)
    if (!rutas.contains(doc->RutaVolumen)) rutas.append(doc->RutaVolumen);
  for (const QString& ruta : std::as_const(rutas)) {
    // Through the copy's connection while it reads the file at the path: its own deletions do
    // not count as changes for the documents of the volume still to be checked.
    bd::Conexion* vigente = nullptr;
    for (const DocumentoTraspaso* doc : marcados)
      if (doc->RutaVolumen == ruta) {
        vigente = OrigenVigente(*doc);
        break;
      }
    bd::Conexion propia;
    if (!vigente) {
      const bd::Apertura apertura = propia.Abrir(ruta);
      if (apertura != bd::Apertura::Abierta) {
        PonerErrorFichero(propia, apertura, ruta);
        todo = false;
        continue;
      }
    }
    bd::Conexion& volumen = vigente ? *vigente : propia;
    // The images leave the volume as free space, as deleted rows always did in the archive's
    // first engine: overwriting every page of them would cost more than the whole copy. They
    // stay ciphered there until the volume is compacted.
    bool ok = volumen.PonerBorradoSeguro(false) && volumen.IniciarTransaccion();
    for (const DocumentoTraspaso* doc : marcados) {
      if (!ok) break;
      if (doc->RutaVolumen != ruta) continue;
      bool leido = false;
      const QVariant marcas = Conexion.Escalar(
          QStringLiteral("select count(*) from documentos where iddocumento=? and basedocumento=?"),
          {doc->IdDocumento, marcador}, &leido);
      // A failure here leaves its errors in the shared connection's list for the report.
      if (!leido) {
        ok = false;
        break;
      }
      if (marcas.toLongLong() == 1)
        ok = volumen.Ejecutar(QStringLiteral("delete from imgpedidos where iddocumento=?"),
                              {doc->IdDocumento});
    }
    if (ok) ok = volumen.Confirmar();
    if (!ok) {
      if (!volumen.Errores().isEmpty()) PonerErrorFichero(volumen, bd::Apertura::Fallida, ruta);
      volumen.Deshacer();
      todo = false;
    }
  }
  // The main database was only held, not written.
  Conexion.Deshacer();
  return todo;
}

}  // namespace

ResultadoApunte ApuntaNewBDD(const QList<DocumentoTraspaso>& copiados, const QString& NewRutaBDD,
                             const AvisoTraspaso& aviso) {
  const QString marcador = MarcaCDROM + NewRutaBDD;
  // The copy's connections let the volumes go once the pass is over, whatever its end: an
  // open file cannot be replaced by compaction on every system. A later pass over the same
  // list reads the rows instead.
  const auto soltar = qScopeGuard([&copiados] {
    for (const DocumentoTraspaso& doc : copiados)
      if (doc.Origen) doc.Origen->Cerrar();
  });
  ResultadoApunte r;
  for (qsizetype inicio = 0; inicio < copiados.size(); inicio += LoteApunte) {
    const qsizetype fin = qMin(copiados.size(), inicio + LoteApunte);

    // First the marks, committed: from then on each document reads its image from the new
    // file, which already holds it. The caller hears of the batch before the main database's
    // write lock is taken, and not while it is held: window events run there, and a screen
    // writing through the shared connection meanwhile would write inside this transaction.
    if (aviso) aviso(FaseTraspaso::Apuntando, copiados.at(inicio).IdDocumento);
    QList<const DocumentoTraspaso*> marcados;
    const DocumentoTraspaso* cambiado = nullptr;
    if (!MarcarLote(copiados, inicio, fin, marcador, marcados, &cambiado)) {
      r.Error = true;
      return r;
    }
    r.Movidos += int(marcados.size());

    // Then the volumes give up the rows. A failure here leaves a row nobody refers to.
    if (!BorrarLote(marcados, marcador)) r.Error = true;
    if (cambiado) {
      PonerErrorEjecucion(ErrorAccesoFichero, Traduccion.SustMen(101, 22) + QStringLiteral(" (") +
                                               QString::number(cambiado->IdDocumento) +
                                               QLatin1Char(')'));
      r.Error = true;
    }
    if (r.Error) return r;
  }
  return r;
}
