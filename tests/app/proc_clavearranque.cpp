// A second start for the key's test, on a workstation whose environment the test chooses (one
// with no session bus: no secret store): it finds the key of the archive at argv[1], typing
// argv[2] when it is asked, and tells on its standard output whether the archive opened, how
// many boxes came up, whether "remember" could be ticked, and the note the box showed (base64).

#include <QApplication>
#include <cstdio>

#include "app/ClaveArranque.h"
#include "base/Estado.h"
#include "platform/db/Conexion.h"
#include "support/RespuestasClave.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  const QString ruta = QString::fromLocal8Bit(argv[1]);
  RespuestasModales respuestas;
  CajaClave vista;
  respuestas.Dialogo(EscribirClave(QString::fromUtf8(argv[2]), &vista));
  const bool obtenida = ObtenerClaveFichero(ruta);
  bd::Conexion c;
  const bool abierta = obtenida && c.Abrir(ruta) == bd::Apertura::Abierta;
  std::printf("abierta=%d cajas=%d recordar=%d aviso=%s\n", int(abierta),
              int(respuestas.Vistas().size()), int(vista.Recordar),
              vista.Aviso.toUtf8().toBase64().constData());
  return 0;
}
