#include "volumes/OriginalesDocumento.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QUrl>
#include <list>

#include "platform/Huella.h"
#include "volumes/LectorPagina.h"
#include "volumes/VolumenesImagen.h"

namespace {

// A reference is binary and short: a page of a long born-digital PDF holds little more than its
// own share of the file, and thousands of them must not weigh on the volume.
const QByteArray MarcaReferencia = QByteArrayLiteral("KVR1");
const QByteArray MarcaOriginal = QByteArrayLiteral("KVORIG1\n");
// A reference is a few lines; a header no more than a name and three values.
constexpr qsizetype LargoMaximoCabecera = 4096;

// The header's lines: key=value, the name percent-encoded so that no line break or '='
// of a file name can break them.
QByteArray Lineas(const DatosOriginal& d) {
  return QByteArrayLiteral("sha256=") + d.Sha256 + '\n' + QByteArrayLiteral("tipo=") +
         d.Tipo.toUtf8() + '\n' + QByteArrayLiteral("tamano=") + QByteArray::number(d.Tamano) +
         '\n' + QByteArrayLiteral("nombre=") + QUrl::toPercentEncoding(d.Nombre) + '\n';
}

QHash<QByteArray, QByteArray> Valores(const QByteArray& cabecera) {
  QHash<QByteArray, QByteArray> valores;
  for (const QByteArray& linea : cabecera.split('\n')) {
    const qsizetype igual = linea.indexOf('=');
    if (igual > 0) valores.insert(linea.left(igual), linea.mid(igual + 1));
  }
  return valores;
}

bool DatosDe(const QHash<QByteArray, QByteArray>& v, DatosOriginal* d) {
  d->Sha256 = v.value("sha256");
  d->Tipo = QString::fromUtf8(v.value("tipo"));
  bool ok = false;
  d->Tamano = v.value("tamano").toLongLong(&ok);
  d->Nombre = QString::fromUtf8(QByteArray::fromPercentEncoding(v.value("nombre")));
  return ok && d->Sha256.size() == 64 && !d->Tipo.isEmpty();
}

// Where each original known to this process is, and the bytes of the last few read.
struct Fuente {
  DatosOriginal Datos;
  QString Fichero;  // an import not stored yet
  QString Volumen;  // else the row -Numero of the document in this volume
  qint64 Documento = 0;
  int Numero = 0;
};

struct Memoria {
  QMutex cerrojo;
  QHash<QByteArray, Fuente> fuentes;
  QHash<QByteArray, QByteArray> claves;
  // Most recent first. Bounded by bytes: one large manual, or many small invoices.
  std::list<std::pair<QByteArray, QByteArray>> leidos;
  qint64 bytes = 0;
};

constexpr qint64 BytesMemoriaOriginales = qint64(384) << 20;

Memoria& Global() {
  static Memoria m;
  return m;
}

void Retener(Memoria& m, const QByteArray& sha, const QByteArray& bytes) {
  for (auto it = m.leidos.begin(); it != m.leidos.end(); ++it) {
    if (it->first == sha) {
      m.bytes -= it->second.size();
      m.leidos.erase(it);
      break;
    }
  }
  if (bytes.size() > BytesMemoriaOriginales) return;
  m.leidos.emplace_front(sha, bytes);
  m.bytes += bytes.size();
  while (m.bytes > BytesMemoriaOriginales && !m.leidos.empty()) {
    m.bytes -= m.leidos.back().second.size();
    m.leidos.pop_back();
  }
}

}  // namespace

bool EsReferenciaOriginal(const QByteArray& datos) {
  return datos.size() <= LargoMaximoCabecera && datos.startsWith(MarcaReferencia);
}

namespace {

// The four kinds of original, by a byte of the reference.
const char* const TiposCortos[] = {"application/pdf", "image/tiff", "image/png", "image/jpeg"};

quint64 LeerEntero(const QByteArray& d, qsizetype i, int bytes) {
  quint64 v = 0;
  for (int k = 0; k < bytes; ++k) v = v << 8 | quint8(d.at(i + k));
  return v;
}

void PonerEntero(QByteArray& d, quint64 v, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) d.append(char((v >> (8 * k)) & 0xFF));
}

}  // namespace

// Marker, original (2 bytes), page (4), SHA-256 (32), kind (1), size (8), name's length (1), name.
bool LeerReferencia(const QByteArray& datos, ReferenciaOriginal* r) {
  constexpr qsizetype Fijo = 4 + 2 + 4 + 32 + 1 + 8 + 1;
  if (!EsReferenciaOriginal(datos) || datos.size() < Fijo) return false;
  qsizetype i = MarcaReferencia.size();
  r->Numero = int(LeerEntero(datos, i, 2));
  r->Pagina = int(LeerEntero(datos, i + 2, 4));
  r->Original.Sha256 = datos.mid(i + 6, 32).toHex();
  const int tipo = quint8(datos.at(i + 38));
  if (tipo >= 4) return false;
  r->Original.Tipo = QString::fromLatin1(TiposCortos[tipo]);
  r->Original.Tamano = qint64(LeerEntero(datos, i + 39, 8));
  const int largo = quint8(datos.at(i + 47));
  if (datos.size() != Fijo + largo) return false;
  r->Original.Nombre = QString::fromUtf8(datos.mid(Fijo, largo));
  return r->Pagina >= 1 && r->Numero >= 0 && r->Original.Tamano >= 0;
}

QByteArray EscribirReferencia(const ReferenciaOriginal& r) {
  QByteArray d = MarcaReferencia;
  PonerEntero(d, quint64(r.Numero), 2);
  PonerEntero(d, quint64(r.Pagina), 4);
  d.append(QByteArray::fromHex(r.Original.Sha256).leftJustified(32, '\0', true));
  int tipo = 0;
  while (tipo < 3 && r.Original.Tipo != QLatin1String(TiposCortos[tipo])) ++tipo;
  d.append(char(tipo));
  PonerEntero(d, quint64(r.Original.Tamano), 8);
  // The name, cut to what one byte counts, at a character's boundary.
  QString nombre = r.Original.Nombre;
  QByteArray utf8 = nombre.toUtf8();
  while (utf8.size() > 255) {
    nombre.chop(1);
    utf8 = nombre.toUtf8();
  }
  d.append(char(utf8.size()));
  d.append(utf8);
  return d;
}

QByteArray EnvolverOriginal(const DatosOriginal& d, const QByteArray& bytes) {
  QByteArray fila;
  const QByteArray cabecera = MarcaOriginal + Lineas(d) + '\n';
  fila.reserve(cabecera.size() + bytes.size());
  fila.append(cabecera);
  fila.append(bytes);
  return fila;
}

bool AbrirOriginal(QByteArray fila, DatosOriginal* d, QByteArray* bytes) {
  if (!fila.startsWith(MarcaOriginal)) return false;
  const qsizetype fin = fila.indexOf("\n\n", MarcaOriginal.size() - 1);
  if (fin < 0 || fin > LargoMaximoCabecera) return false;
  if (!DatosDe(Valores(fila.mid(MarcaOriginal.size(), fin - MarcaOriginal.size())), d))
    return false;
  // Dropping the front of an array of its own moves where it begins: no copy of the file.
  fila.remove(0, fin + 2);
  *bytes = std::move(fila);
  return bytes->size() == d->Tamano;
}

QString TipoOriginal(const QByteArray& cabeza) {
  if (cabeza.startsWith("\xFF\xD8\xFF")) return QStringLiteral("image/jpeg");
  if (cabeza.startsWith("\x89PNG\r\n\x1A\n")) return QStringLiteral("image/png");
  if (cabeza.startsWith(QByteArray("II*\0", 4)) || cabeza.startsWith(QByteArray("MM\0*", 4)) ||
      cabeza.startsWith(QByteArray("II+\0", 4)) || cabeza.startsWith(QByteArray("MM\0+", 4)))
    return QStringLiteral("image/tiff");
  if (cabeza.left(1024).indexOf("%PDF-") >= 0) return QStringLiteral("application/pdf");
  return {};
}

QByteArray HuellaOriginal(const QByteArray& bytes) { return Sha256(bytes).toHex(); }

void ConocerOriginalFichero(const DatosOriginal& datos, const QString& ruta) {
  Memoria& m = Global();
  QMutexLocker l(&m.cerrojo);
  m.fuentes.insert(datos.Sha256, Fuente{datos, ruta, {}, 0, 0});
}

void ConocerOriginalVolumen(const DatosOriginal& datos, const QString& volumen, qint64 documento,
                            int numero) {
  Memoria& m = Global();
  QMutexLocker l(&m.cerrojo);
  // A file not stored yet stays the source until it is: it is what the save copies.
  const auto it = m.fuentes.constFind(datos.Sha256);
  if (it != m.fuentes.cend() && !it->Fichero.isEmpty() && QFile::exists(it->Fichero)) return;
  m.fuentes.insert(datos.Sha256, Fuente{datos, {}, volumen, documento, numero});
}

QString FicheroOriginal(const QByteArray& sha256) {
  Memoria& m = Global();
  QMutexLocker l(&m.cerrojo);
  return m.fuentes.value(sha256).Fichero;
}

LecturaOriginal LeerOriginal(const DatosOriginal& datos, QByteArray& bytes, bool verificar) {
  bytes.clear();
  Memoria& m = Global();
  Fuente fuente;
  {
    QMutexLocker l(&m.cerrojo);
    for (auto it = m.leidos.begin(); it != m.leidos.end(); ++it) {
      if (it->first != datos.Sha256) continue;
      bytes = it->second;
      m.leidos.splice(m.leidos.begin(), m.leidos, it);
      return LecturaOriginal::Leido;
    }
    const auto it = m.fuentes.constFind(datos.Sha256);
    if (it == m.fuentes.cend()) return LecturaOriginal::Desconocido;
    fuente = *it;
  }
  if (!fuente.Fichero.isEmpty()) {
    QFile f(fuente.Fichero);
    if (!f.open(QIODevice::ReadOnly)) return LecturaOriginal::NoDisponible;
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
      bytes.clear();
      return LecturaOriginal::NoDisponible;
    }
    // A file changed since it was imported is not the original its pages were made from.
    if (bytes.size() != datos.Tamano || HuellaOriginal(bytes) != datos.Sha256) {
      bytes.clear();
      return LecturaOriginal::Danado;
    }
  } else {
    QByteArray fila;
    switch (LeerImagen(QString::number(fuente.Documento), fuente.Volumen, fila, nullptr,
                       -fuente.Numero)) {
      case LecturaImagen::Leida:
        break;
      case LecturaImagen::SinFila:
      case LecturaImagen::Danada:
      case LecturaImagen::Ajena:
        return LecturaOriginal::Danado;
      case LecturaImagen::NoDisponible:
        return LecturaOriginal::NoDisponible;
    }
    DatosOriginal cabecera;
    if (!AbrirOriginal(std::move(fila), &cabecera, &bytes) || cabecera.Sha256 != datos.Sha256 ||
        (verificar && HuellaOriginal(bytes) != datos.Sha256)) {
      bytes.clear();
      return LecturaOriginal::Danado;
    }
  }
  QMutexLocker l(&m.cerrojo);
  Retener(m, datos.Sha256, bytes);
  return LecturaOriginal::Leido;
}

void PonerClaveOriginal(const QByteArray& sha256, const QByteArray& clave) {
  Memoria& m = Global();
  QMutexLocker l(&m.cerrojo);
  m.claves.insert(sha256, clave);
}

QByteArray ClaveOriginal(const QByteArray& sha256) {
  Memoria& m = Global();
  QMutexLocker l(&m.cerrojo);
  return m.claves.value(sha256);
}

void OlvidarOriginales() {
  OlvidarPdfAbiertos();
  Memoria& m = Global();
  QMutexLocker l(&m.cerrojo);
  m.leidos.clear();
  m.bytes = 0;
}
