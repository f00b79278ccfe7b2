#pragma once
// The medium transfer files are written to and read from: a CD or DVD drive, a USB stick, an
// SD card or any folder, chosen in the options and kept in the settings as CDROM (its root),
// with the label of a removable medium beside it so that it is found again when the system
// mounts it under another root.

#include <QString>

// Settings beside CDROM: the label of the removable medium chosen, and the folder the user last
// pointed at for a transfer file that was not on the medium.
inline const QString ClaveEtiquetaSoporte = QStringLiteral("CDROMEtiqueta");
inline const QString ClaveCarpetaBuscada = QStringLiteral("CDROMBuscado");

// The root of the medium the settings name; "" when none was chosen or the setting is missing.
// A removable medium that is not at its stored root but is mounted elsewhere under its stored
// label is given where it is now. Nothing is written.
QString SoporteGuardado();

// The medium in the user's words: the label of a removable medium with its root, or the root
// (a folder) alone. A medium not mounted now is named by the label it had when it was chosen.
QString NombreSoporte(const QString& raiz);
