#pragma once
// Files and folders that only the user who runs the program may read. The temporary image is a
// plain copy of a document of an archive that is otherwise kept encrypted; on a computer with
// several users nobody else may read it, nor even list the folder it passes through.

#include <QFileDevice>
#include <QString>
#include <QtGlobal>

// Read and write for the owner, nothing for anybody else.
inline constexpr QFileDevice::Permissions PermisosPrivados =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The folder, created with its parents when it is missing, open to its owner only; an existing
// folder is made so. The folder itself is created that way, never open for a moment. False
// when it cannot be created or its permissions cannot be set.
bool CrearCarpetaPrivada(const QString& ruta);

// Makes an open file readable and writable by its owner only. Call it before the first byte
// goes in, so that no content is ever readable by others. False when the system refuses.
bool HacerPrivado(QFileDevice& fichero);

// A new empty file in `carpeta` whose name is `prefijo`, a part no other file there has, and
// `sufijo`; private from its creation, and never a file (or link) that was there before. Its
// path, or "" when it cannot be created.
QString CrearFicheroPrivado(const QString& carpeta, const QString& prefijo,
                            const QString& sufijo);

// What a new file or folder the program makes for the user in `carpeta` is to be: the archive's
// files (main database, volumes, compaction copies, transfer files), backups, exports, the
// check's report, the recovery sheet. In the user's own folder nobody else reads them: files
// 0600, folders 0700. A folder that others share (not the user's, or open to its group or to
// others for writing, or setgid) is kept as the office set it up, so that the other
// workstations can go on reading and writing the archive there: a file gets the folder's
// permissions without their execute bits and the folder's group, a folder the folder's
// permissions and group. A folder everybody may write with the sticky bit (the system's /tmp) is
// nobody's to share: private.
struct PermisosNuevos {
  QFileDevice::Permissions Fichero;  // a new file's
  QFileDevice::Permissions Carpeta;  // a new folder's
  qint64 Grupo = -1;                 // the group to give it; -1 leaves the one it has
  bool Compartida = false;           // the folder is shared as above
};
PermisosNuevos PermisosEnCarpeta(const QString& carpeta);

// Gives a file or folder just made the permissions and group that PermisosEnCarpeta decides for
// its folder. The open file's overload works on its descriptor (for a QSaveFile, on the file it
// is writing), so call it right after opening, before the first byte goes in. The group is
// given only where the user may (a group the user belongs to); where not, the file keeps the
// one it was made with. A QSaveFile that replaces a file keeps that file's permissions, as a
// saved file does. A file system that keeps no such permissions (FAT, some network shares)
// refuses or ignores them: false then, and the file is as that file system makes it, which the
// callers accept rather than losing the user's work.
bool AplicarPermisosCarpeta(QFileDevice& fichero);
bool AplicarPermisosCarpeta(const QString& ruta);

// Takes the program's private temporary folder for this process for as long as it runs, and
// removes whatever an earlier run left in it (deciphered pages of a program that crashed or was
// killed), files and folders alike; the folder itself stays. Another program running on the
// same folder holds it: then nothing is removed and false is returned. The process's own
// temporary files, and those the libraries it prints and reads through make (the print spool),
// go into the folder too, for the same reason. Call it after CrearCarpetaPrivada and before the
// program starts threads of its own (it sets the environment); again with another folder, the
// earlier one is let go.
bool ReservarCarpetaTemporal(const QString& carpeta);
