#pragma once
// The program's default folders.

#include <QString>

// The per-user application-data folder followed by the separator and "Karvolenta", without a
// trailing separator; "-1" when the system gives no such folder.
QString CarpetaDatos();

// The folder of the image volumes: the "DirImagen" setting, else the default data folder with
// its separator (not stored). The folder is created (one level) when it does not exist.
QString CarpetaImagenes();

// True when a folder of that path exists.
bool ExisteCarpeta(const QString& ruta);
// True when an ordinary file of that path exists.
bool ExisteFichero(const QString& ruta);
