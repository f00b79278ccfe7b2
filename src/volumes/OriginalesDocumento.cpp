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

const QByteArray MarcaReferencia = QByteArrayLiteral("KVREF1\n");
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

bool LeerReferencia(const QByteArray& datos, ReferenciaOriginal* r) {
  if (!EsReferenciaOriginal(datos)) return false;
  const auto v = Valores(datos.mid(MarcaReferencia.size()));
  bool ok1 = false, ok2 = false;
  r->Numero = v.value("original").toInt(&ok1);
  r->Pagina = v.value("pagina").toInt(&ok2);
  return DatosDe(v, &r->Original) && ok1 && ok2 && r->Pagina >= 1 && r->Numero >= 0;
}

QByteArray EscribirReferencia(const ReferenciaOriginal& r) {
  return MarcaReferencia + QByteArrayLiteral("original=") + QByteArray::number(r.Numero) + '\n' +
         QByteArrayLiteral("pagina=") + QByteArray::number(r.Pagina) + '\n' + Lineas(r.Original);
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
