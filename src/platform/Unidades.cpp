/*
 * Asks the user for a folder and lists the mounted volumes through Qt. The listing is one pass: a
 * filter drops volumes that are not ready or hold system file systems, and each one kept is
 * appended and counted, so its count is also its position.
 */
#include "platform/Unidades.h"

#include <QDir>
#include <QFileDialog>
#include <QStorageInfo>

#include "platform/Rutas.h"

QString ElegirCarpeta(QWidget* ventana, const QString& titulo) {
  // The toolkit's own dialog on every system: the same look and keys everywhere.
  const QString dir = QFileDialog::getExistingDirectory(
      ventana, titulo, QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  if (dir.isEmpty()) return {};
  // The size check keeps the root: "/" stays "/" instead of becoming "", which means cancelled.
  QString nativa = QDir::toNativeSeparators(dir);
  while (nativa.size() > 1 && nativa.endsWith(QDir::separator())) nativa.chop(1);
  return nativa;
}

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
  // Memory-backed mounts such as /dev/shm are left out; one under /media is kept.
  if (tipo == "tmpfs" && !s.rootPath().startsWith(QLatin1String("/media"))) return false;
  return true;
}

}  // namespace

qint16 ListarUnidades(qint16& cuenta, QStringList& unidades) {
  const QList<QStorageInfo> montadas = QStorageInfo::mountedVolumes();
  if (montadas.isEmpty()) return -1;
  // Neither argument is reset here: positions match the list only if `cuenta` comes in as 0 and
  // `unidades` empty. With "/" and then a udf disc, the disc is at 2 and 2 is returned.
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
