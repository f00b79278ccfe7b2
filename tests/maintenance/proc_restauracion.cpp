// Another workstation, or a restore that dies, for the tests of restores:
//
//   proc_restauracion presente <main database>
//     announces itself on the archive of files (as a start does), prints "listo" and holds the
//     presence until a line comes on its standard input (or it is killed).
//   proc_restauracion presente-servidor <uri>
//     the same on the archive of a server, on its kept connection.
//   proc_restauracion cortar <n> <backup> <main database>
//     restores the backup over the archive (volumes where the settings say) and dies at once,
//     without a word, when it is about to make its n-th rename; "sin-cortar <outcome>" when the
//     restore had fewer renames.
//   proc_restauracion deshacer-cortando <n> <main database>
//     undoes the interrupted restore, dying the same way at its n-th rename.

#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "base/Estado.h"
#include "maintenance/Restauracion.h"
#include "platform/PresenciaArchivo.h"
#include "platform/db/Conexion.h"
#include "volumes/VolumenesImagen.h"

namespace {

void Decir(const QByteArray& linea) {
  std::fputs(linea.constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void EsperarOrden() {
  char linea[64];
  if (!std::fgets(linea, sizeof linea, stdin)) return;
}

void CortarEn(int n) {
  PonerAntesDeRenombrar([n](int renombrado) {
    if (renombrado == n) ::_exit(9);
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) return 2;
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  const QString modo = args.at(1);
  if (modo == QLatin1String("presente")) {
    if (AnunciarPresencia(args.at(2)) != EstadoPresencia::Tomada) return 3;
    Decir("listo");
    EsperarOrden();
    return 0;
  }
  if (modo == QLatin1String("presente-servidor")) {
    bd::PonerServidor(args.at(2));
    if (Conexion.Abrir(bd::RutaServidor(NombreFicheroBDD)) != bd::Apertura::Abierta) return 3;
    if (AnunciarPresenciaServidor(Conexion) != EstadoPresencia::Tomada) return 4;
    Decir("listo");
    EsperarOrden();
    return 0;
  }
  if (modo == QLatin1String("cortar") && args.size() >= 5) {
    CortarEn(args.at(2).toInt());
    const ResultadoRestauracion r = RestaurarCopia(args.at(3), args.at(4), RutaVolumenes());
    Decir("sin-cortar " + QByteArray(r.Hecha ? "hecha" : "fallida"));
    if (!r.Hecha) std::fprintf(stderr, "%s\n", qPrintable(r.Informe));
    return 0;
  }
  if (modo == QLatin1String("deshacer-cortando") && args.size() >= 4) {
    CortarEn(args.at(2).toInt());
    const ResultadoRestauracion r = DeshacerRestauracion(args.at(3), RutaVolumenes());
    Decir("sin-cortar " + QByteArray(r.Hecha ? "hecha" : "fallida"));
    return 0;
  }
  return 2;
}
