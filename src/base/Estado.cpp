/*
 * Defines the program's shared state and deletes the temporary image file.
 */
#include "base/Estado.h"

#include <QFile>

ClaseTrad Traduccion;
bd::Conexion Conexion;
QString RutaBDD;
QString RutaTemp;
QString FicheroImgTemp;

void BorrarImagenTemporal() {
  if (!FicheroImgTemp.isEmpty()) QFile::remove(FicheroImgTemp);
}
