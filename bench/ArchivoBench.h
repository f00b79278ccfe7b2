#pragma once
// What the benches that measure an archive set up before they measure: a throw-away user, so
// that a bench never touches the real settings, and an archive made as the program makes one.

#include <QDir>
#include <QFile>
#include <QString>
#include <initializer_list>

#include "app/ModuloMain.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "platform/db/Conexion.h"
#include "volumes/VolumenesImagen.h"

namespace banco {

// Settings and data of a user whose home is `carpeta` ("config" and "share" in it), and each
// of `subcarpetas` made there. Before the application object, so that it reads them.
inline void UsuarioDePaso(const QString& carpeta, std::initializer_list<const char*> subcarpetas = {}) {
  for (const char* sub : {"config", "share"}) QDir(carpeta).mkpath(QString::fromLatin1(sub));
  for (const char* sub : subcarpetas) QDir(carpeta).mkpath(QString::fromLatin1(sub));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(carpeta + QStringLiteral("/config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(carpeta + QStringLiteral("/share")));
}

// The main database of a new archive in `carpeta`, open on the program's connection, with its
// images in "<carpeta>/imagenes" (no volume yet).
inline bool BaseNueva(const QString& carpeta) {
  const QString imagenes = carpeta + QStringLiteral("/imagenes");
  const QString bdd = PonerBarra(carpeta) + NombreFicheroBDD;
  return QDir().mkpath(imagenes) && CrearBDD(bdd) &&
         Conexion.Abrir(bdd) == bd::Apertura::Abierta &&
         GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(imagenes));
}

// An archive the document screen can open in `carpeta`: the main database, its folders in the
// settings, volume 0 begun, category 1, and no scanner.
inline bool ArchivoParaPantalla(const QString& carpeta) {
  RutaBDD = PonerBarra(carpeta);
  RutaTemp = PonerBarra(carpeta + QStringLiteral("/temp"));
  FicheroImgTemp = RutaTemp + QStringLiteral("imgtemp.jpg");
  return QDir().mkpath(RutaTemp) && BaseNueva(carpeta) &&
         GrabarClaveReg(QStringLiteral("DirBDD"), RutaBDD) &&
         GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("-2")) &&
         CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)) &&
         GrabarParametro(1000, QStringLiteral("1")) && GrabarParametro(1001, QStringLiteral("0")) &&
         Conexion.Ejecutar(QStringLiteral("insert into Categorias (IdCategoria, Nombre, Usuario) "
                                          "values (1, 'FACTURES', 0)"));
}

}  // namespace banco
