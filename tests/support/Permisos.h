#pragma once
// The permission bits of a file or folder, as the system's tools show them (0600, 0700, ...).

#include <QFileInfo>
#include <QString>

// -1 when nothing of that path is there.
inline int ModoPermisos(const QString& ruta) {
  const QFileInfo info(ruta);
  if (!info.exists()) return -1;
  const QFileDevice::Permissions p = info.permissions();
  const QFileDevice::Permission bits[] = {
      QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner,
      QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup,
      QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther};
  int modo = 0;
  for (const QFileDevice::Permission b : bits) modo = (modo << 1) | (p.testFlag(b) ? 1 : 0);
  return modo;
}
