// The change of an archive's key against copying the same files with cp (each followed by
// sync, so that both end with the files on the disk): an archive of KARVOLENTA_BENCH_MB
// megabytes (2048 by default) in volumes of 512 MB, its key changed back and forth between two
// keys, against cp of its main database and volumes into another folder: goal 2x. Opening a
// file after the key is known is measured by bench_apertura.
// The archive is made of random images, 1 MiB each, in a temporary folder: set TMPDIR to
// measure another disk.

#include "ArchivoBench.h"
#include "Medicion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "app/ModuloMain.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "maintenance/CambioClave.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "volumes/VolumenesImagen.h"


int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  banco::UsuarioDePaso(dir.path(), {"cp"});
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  const QString bdd = dir.filePath(NombreFicheroBDD);
  if (!banco::BaseNueva(dir.path())) return 1;
  QStringList ficheros;
  if (!banco::LlenarArchivo(bdd, 2048, ficheros)) return 1;

  Conexion.Cerrar();
  bd::SoltarConexiones();
  const bd::cifrado::Llave una = bd::cifrado::LlaveActual();
  const bd::cifrado::Llave otra =
      bd::cifrado::DerivarLlave(QStringLiteral("una altra clau per al banc de proves"), una.Sal);
  const QString cp = dir.filePath(QStringLiteral("cp"));
  medicion::Cabecera();
  medicion::Caso cambio;
  cambio.nombre = "change of the archive's key";
  cambio.piso = "cp + sync of its files";
  cambio.rondas = 5;
  cambio.calentar = false;
  cambio.objetivo = 2.0;
  cambio.prepararSujeto = [] { return banco::Ejecutar(QStringLiteral("sync"), {}); };
  cambio.sujeto = [&] {
    const bd::cifrado::Llave hacia = bd::cifrado::LlaveActual() == una ? otra : una;
    const ResultadoCambioClave r = CambiarClaveArchivo(bdd, RutaVolumenes(), hacia);
    if (!r.Hecho) std::fprintf(stderr, "%s\n", qPrintable(r.Informe));
    return r.Hecho;
  };
  cambio.prepararAncla = [&] { return banco::Vaciar(cp); };
  cambio.ancla = [&] { return banco::CopiarConCp(ficheros, cp); };
  return medicion::Medir(cambio) ? 0 : 1;
}
