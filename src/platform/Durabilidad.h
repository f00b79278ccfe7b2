#pragma once
// Files that must survive a power cut: flushed to the disk, and renamed over another in one
// step whose new name is itself flushed.

#include <QString>

// Flushes a file's content to the disk. False when it cannot be opened or flushed.
bool FicheroADisco(const QString& ruta);

// Flushes a folder, so that the names made or changed in it last.
bool CarpetaADisco(const QString& carpeta);

// Puts `nuevo` in the place of `destino` with one rename (at every moment the path holds the
// whole old file or the whole new one), flushing the new file before and the folder after.
// Both must be in the same folder. False with the reason in *error.
bool SustituirFichero(const QString& nuevo, const QString& destino, QString* error = nullptr);
