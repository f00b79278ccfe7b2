#pragma once
// Folders and drives of the system: the list of mounted file systems. (The folder browser, a
// window, is the screens': ui/DialogosCarpeta.h.)

#include <QList>
#include <QString>
#include <QStringList>

// Fills `unidades` (positions 1 to `cuenta`; position 0 is left empty) with the root paths of
// the mounted file systems in the system's order. Returns the position of the last optical
// drive (iso9660/udf, or a /dev/sr* device), 0 when there is none, -1 on failure.
qint16 ListarUnidades(qint16& cuenta, QStringList& unidades);

// What kind of place a medium for transfer files is.
enum class TipoSoporte {
  Optico,     // a CD or DVD drive
  Extraible,  // a USB stick, an SD card, a removable disk
  Carpeta,    // any folder the user chose (a share, a local folder)
};

// A medium that transfer files can be written to and read from.
struct Soporte {
  QString Raiz;              // its root (or the folder) with a trailing separator
  QString Etiqueta;          // the file system's label, else the root's last name
  TipoSoporte Tipo = TipoSoporte::Carpeta;
  bool SoloLectura = false;  // mounted read-only (a burnt disc, a locked SD card)
};

// The removable media mounted now: optical drives, USB sticks, SD cards and removable disks,
// in the system's order. Empty on a machine that has none, which is no failure.
QList<Soporte> ListarSoportes();

// The medium at that root or folder: the removable medium mounted there, or a folder medium
// labelled with its own name. Raiz is "" when the path is empty.
Soporte DescribirSoporte(const QString& ruta);

// The root of the mounted removable medium of that label (letter case aside), "" when none is
// mounted: a stick mounted again may come back under another path.
QString BuscarSoportePorEtiqueta(const QString& etiqueta);

// True when a file can be created in the folder now: it exists, and a probe file can be made
// and removed there (a read-only mount or a locked card refuses it).
bool CarpetaEscribible(const QString& carpeta);
