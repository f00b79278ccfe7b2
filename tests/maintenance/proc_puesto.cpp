// A workstation on an archive on a database server, for the tests of several workstations at
// once. It opens the archive, prints "listo", waits for a line on its standard input and then
// does one thing:
//
//   proc_puesto <uri> guardar <code> <image file> <hold ms>
//     saves document <code> (new, or a change of the stored one) with the image, as the
//     document screen does: the record's lock, the image stored inside the save. It prints
//     "reteniendo" once it holds the record and keeps it <hold ms> before committing, then
//     "estado <n>" with the save's EstadoGrabacion as a number.
//   proc_puesto <uri> contador <table> <n>
//     draws n numbers from the table's counter, one a line.
//   proc_puesto <uri> volumen
//     asks for the current volume with the size check (rolling over when it is full) and
//     prints "volumen <name>".

#include <QApplication>
#include <QThread>
#include <cstdio>

#include "app/ModuloMain.h"
#include "base/Errores.h"
#include "data/Contadores.h"
#include "maintenance/GrabacionRegistro.h"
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
  if (!std::fgets(linea, sizeof linea, stdin)) std::exit(5);
}

int Guardar(const QString& codigo, const QString& imagen, int retener) {
  DatosGrabacion datos;
  datos.Tabla = QStringLiteral("Documentos");
  datos.CampoClave = QStringLiteral("IdDocumento");
  datos.TipoClave = 0;
  datos.Campos = {QStringLiteral("Descripcion"), QStringLiteral("idCategoria"),
                  QStringLiteral("FechaDocumento")};
  datos.Textos = {QStringLiteral("DOCUMENTO ") + codigo, QStringLiteral("1"),
                  QStringLiteral("01/02/2026")};
  datos.TextoClave = codigo;
  {
    bd::Consulta fila = Conexion.Seleccionar(
        QStringLiteral("select * from documentos where iddocumento=?"), {codigo.toLongLong()});
    if (!fila.Valida()) return 3;
    if (!fila.Fin()) {
      datos.TipoOper = 1;
      for (int i = 0; i < fila.NumCampos(); ++i) datos.FilaMostrada.append(fila.Valor(i));
    }
  }
  const bool alta = datos.TipoOper == 0;
  GrabacionRegistro grabacion(std::move(datos));
  grabacion.PonerInicio([] { return Conexion.Bloquear(); });
  grabacion.PonerComplemento([&](QVariantMap& valores) {
    Decir("reteniendo");
    QString volumen;
    if (!GrabarImagen(codigo, volumen, alta, imagen)) return false;
    valores.insert(QStringLiteral("basedocumento"), volumen);
    QThread::msleep(ulong(retener));
    return true;
  });
  const ResultadoGrabacion r = grabacion.Grabar();
  if (r.Estado == EstadoGrabacion::Fallida)
    std::fprintf(stderr, "%s %s\n", qPrintable(TextoErrores()),
                 qPrintable(ErrorEjecucionActual().Descripcion));
  Decir("estado " + QByteArray::number(int(r.Estado)));
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) return 2;
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  bd::PonerServidor(args.at(1));
  if (Conexion.Abrir(bd::RutaServidor(NombreFicheroBDD)) != bd::Apertura::Abierta) return 3;
  Decir("listo");
  EsperarOrden();
  const QString orden = args.at(2);
  if (orden == QLatin1String("guardar") && args.size() >= 6)
    return Guardar(args.at(3), args.at(4), args.at(5).toInt());
  if (orden == QLatin1String("contador") && args.size() >= 5) {
    for (int i = 0; i < args.at(4).toInt(); ++i) {
      const ResultadoContador r = TomarContador(args.at(3), 1);
      if (r.Estado != EstadoContador::Hecho) return 4;
      Decir(QByteArray::number(r.Numero));
    }
    return 0;
  }
  if (orden == QLatin1String("volumen")) {
    const QString nombre = VolumenActual(true);
    Decir("volumen " + nombre.toUtf8());
    return nombre.isEmpty() ? 4 : 0;
  }
  return 2;
}
