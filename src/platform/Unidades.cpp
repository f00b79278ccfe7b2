/*
 * Sorts the mounted file systems into usable, optical and removable ones, and describes or finds a
 * medium among them. EsUtil filters first; EsOptica and EsExtraible then judge by file system
 * type, device name and sysfs entry. DescribirSoporte and BuscarSoportePorEtiqueta search a fresh
 * ListarSoportes, so no list of media is kept between calls.
 */
#include "platform/Unidades.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include "platform/Rutas.h"

namespace {

bool EsOptica(const QStorageInfo& s) {
  const QByteArray tipo = s.fileSystemType().toLower();
  return tipo == "iso9660" || tipo == "udf" || s.device().startsWith("/dev/sr") ||
         s.device().startsWith("/dev/cdrom");
}

// Pseudo file systems are no place for documents.
bool EsUtil(const QStorageInfo& s) {
  if (!s.isValid() || !s.isReady()) return false;
  const QByteArray tipo = s.fileSystemType();
  static const QList<QByteArray> ocultos = {"proc", "sysfs", "devtmpfs", "devpts", "cgroup",
                                            "cgroup2", "securityfs", "pstore", "debugfs",
                                            "tracefs", "mqueue", "hugetlbfs", "bpf", "configfs",
                                            "fusectl", "binfmt_misc", "autofs", "overlay",
                                            "squashfs", "nsfs", "rpc_pipefs", "efivarfs"};
  if (ocultos.contains(tipo)) return false;
  if (tipo == "tmpfs" && !s.rootPath().startsWith(QLatin1String("/media"))) return false;
  return true;
}

}  // namespace

// Counting goes on from what the caller passes: positions match only when cuenta comes in as 0 and
// the list is empty or holds just position 0. With "/" and then a disc mounted, cuenta ends at 2
// and 2 is returned.
qint16 ListarUnidades(qint16& cuenta, QStringList& unidades) {
  const QList<QStorageInfo> montadas = QStorageInfo::mountedVolumes();
  if (montadas.isEmpty()) return -1;
  if (unidades.isEmpty()) unidades.append(QString());
  qint16 optica = 0;
  for (const QStorageInfo& s : montadas) {
    if (!EsUtil(s)) continue;
    unidades.append(PonerBarra(QDir::toNativeSeparators(s.rootPath())));
    ++cuenta;
    if (EsOptica(s)) optica = cuenta;
  }
  return optica;
}

namespace {

// A block device the kernel calls removable, or one on a USB or MMC bus (sticks and card
// readers often say they are fixed disks).
bool EsExtraible(const QStorageInfo& s) {
  const QString dispositivo = QString::fromLocal8Bit(s.device());
  if (!dispositivo.startsWith(QLatin1String("/dev/"))) return false;
  // The device may be a link, as under /dev/mapper; sysfs lists it by the name the link resolves
  // to.
  const QString nombre = QFileInfo(QFileInfo(dispositivo).canonicalFilePath()).fileName();
  if (nombre.isEmpty()) return false;
  // The resolved path runs through the bus and the disk, as in .../usb1/.../block/sdb/sdb1, so the
  // bus shows in it and the disk is one level up.
  const QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + nombre).canonicalFilePath();
  if (sys.isEmpty()) return false;
  if (sys.contains(QLatin1String("/usb")) || sys.contains(QLatin1String("/mmc"))) return true;
  // A partition's own folder has no "removable"; its disk's, one level up, has.
  for (const QString& carpeta : {sys, QFileInfo(sys).path()}) {
    QFile f(carpeta + QStringLiteral("/removable"));
    if (f.open(QIODevice::ReadOnly)) return f.readAll().trimmed() == "1";
  }
  return false;
}

QString EtiquetaDe(const QStorageInfo& s) {
  const QString nombre = s.name();
  if (!nombre.isEmpty()) return nombre;
  const QString ultima = QDir(s.rootPath()).dirName();
  return ultima.isEmpty() ? QDir::toNativeSeparators(s.rootPath()) : ultima;
}

}  // namespace

QList<Soporte> ListarSoportes() {
  QList<Soporte> soportes;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
    if (!EsUtil(s) || s.isRoot()) continue;
    // Optical is tested first, so a DVD drive on USB is listed as Optico, not Extraible.
    const bool optica = EsOptica(s);
    if (!optica && !EsExtraible(s)) continue;
    soportes.append({PonerBarra(QDir::toNativeSeparators(s.rootPath())), EtiquetaDe(s),
                     optica ? TipoSoporte::Optico : TipoSoporte::Extraible, s.isReadOnly()});
  }
  return soportes;
}

Soporte DescribirSoporte(const QString& ruta) {
  if (ruta.trimmed().isEmpty()) return {};
  const QString raiz = PonerBarra(QDir::toNativeSeparators(ruta));
  // Canonical paths let a link to a medium match it. A missing path resolves to "", so the
  // existence check keeps two missing ones from matching.
  for (const Soporte& s : ListarSoportes())
    if (QFileInfo(s.Raiz).canonicalFilePath() == QFileInfo(raiz).canonicalFilePath() &&
        QFileInfo::exists(raiz))
      return s;
  QString nombre = QDir(QDir::fromNativeSeparators(raiz)).dirName();
  // "/" gives no last name and "./" gives ".", so the path itself becomes the label.
  if (nombre.isEmpty() || nombre == QLatin1String(".")) nombre = QDir::toNativeSeparators(raiz);
  const QStorageInfo info(raiz);
  return {raiz, nombre, TipoSoporte::Carpeta, info.isValid() && info.isReadOnly()};
}

QString BuscarSoportePorEtiqueta(const QString& etiqueta) {
  // A blank label matches nothing; of two media with the same label, the first listed wins.
  if (etiqueta.trimmed().isEmpty()) return {};
  for (const Soporte& s : ListarSoportes())
    if (s.Etiqueta.compare(etiqueta, Qt::CaseInsensitive) == 0) return s.Raiz;
  return {};
}

bool CarpetaEscribible(const QString& carpeta) {
  if (!QFileInfo(carpeta).isDir()) return false;
  // The X's become a unique name, so no existing file is touched, and the probe is deleted when
  // prueba goes out of scope.
  QTemporaryFile prueba(PonerBarra(carpeta) + QStringLiteral(".karvolenta-XXXXXX"));
  if (!prueba.open()) return false;
  // Some media take the name and fail the first write: a byte proves it.
  const bool escrito = prueba.write("k", 1) == 1 && prueba.flush();
  prueba.close();
  return escrito;
}
