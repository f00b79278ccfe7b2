#pragma once
// Files and folders that only the user who runs the program may read. The temporary image is a
// plain copy of a document of an archive that is otherwise kept encrypted; on a computer with
// several users nobody else may read it, nor even list the folder it passes through.

#include <QFileDevice>
#include <QString>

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
