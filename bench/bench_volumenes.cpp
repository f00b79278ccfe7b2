// Storing and loading images through the image volumes, each against its floor, side by side:
// - a store against the cipher's own work on the same bytes (every page ciphered and given its
//   HMAC) written to a new file and flushed to the disk once;
// - a first load (a document not read before in this process) against reading the same number
//   of pages of the volume's file and checking and deciphering each;
// - showing the same document again against reading the same bytes from a plain file already
//   in the system's cache;
// for a 1 MiB and a 5 MiB image. The files go to a temporary folder: set TMPDIR to measure
// another disk.

#include "ArchivoBench.h"
#include "Medicion.h"
#include "PisoCifrado.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "app/ModuloMain.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "platform/db/Conexion.h"
#include "volumes/VolumenesImagen.h"

namespace {

QByteArray Aleatorios(qint64 tamano, quint32 semilla) {
  QByteArray b(tamano, Qt::Uninitialized);
  QRandomGenerator g(semilla);
  g.fillRange(reinterpret_cast<quint32*>(b.data()), tamano / 4);
  return b;
}

bool Escribir(const QString& ruta, const QByteArray& datos) {
  QFile f(ruta);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(datos) == datos.size();
}

QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What showing a document reads: the image out of its volume, into memory.
bool Mostrar(qint64 codigo, const QString& volumen, qint64 tamano) {
  QByteArray datos;
  return LeerImagen(QString::number(codigo), volumen, datos) == LecturaImagen::Leida &&
         datos.size() == tamano;
}

// What export and printing read: the image out of its volume, into the temporary file.
bool Sacar(qint64 codigo, const QString& volumen) {
  return LoadImagen(QString::number(codigo), volumen, true, nullptr);
}

qint64 codigo = 0;

bool MedirTamano(const QString& carpeta, qint64 tamano, const char* etiqueta) {
  const QString entrada = carpeta + QStringLiteral("/entrada%1.jpg").arg(tamano);
  const QByteArray datos = Aleatorios(tamano, quint32(tamano));
  if (!Escribir(entrada, datos)) return false;
  piso::Cifra cifra;
  const QString volumen = RutaVolumenes() + NombreVolumen(0);
  bool ok = true;

  // Stores: each one a new document, as adding documents is.
  const qint64 primero = codigo + 1;
  qint64 plano = 0;
  medicion::Caso grabar;
  grabar.nombre = std::string("store ") + etiqueta;
  grabar.piso = "cipher+HMAC, one write+fsync";
  grabar.sujeto = [&] {
    QString nombre;
    return GrabarImagen(QString::number(++codigo), nombre, true, entrada);
  };
  grabar.ancla = [&] {
    return piso::CifrarYEscribir(cifra, Leer(entrada),
                                 carpeta + QStringLiteral("/plano%1").arg(++plano));
  };
  grabar.objetivo = 1.5;
  ok = medicion::Medir(grabar) && ok;
  const qint64 ultimo = codigo;

  // First loads: every step a document this process has not read yet. The anchor reads as
  // many pages of the volume's file, from its middle.
  const qint64 tamanoVolumen = QFileInfo(volumen).size();
  qint64 siguiente = primero;
  medicion::Caso cargar;
  cargar.nombre = std::string("first load ") + etiqueta;
  cargar.piso = "read+HMAC+decipher";
  cargar.sujeto = [&] { return siguiente <= ultimo && Mostrar(siguiente++, volumen, tamano); };
  QByteArray salida;
  cargar.ancla = [&] {
    return piso::LeerYDescifrar(cifra, volumen, (tamanoVolumen / 2) & ~qint64(piso::TamanoPagina - 1),
                                tamano, salida);
  };
  // Every round starts with the volume just opened: nothing of it in the engine's cache.
  cargar.prepararSujeto = [&] {
    SoltarVolumenes();
    return SelloVolumen(volumen).Valido();
  };
  cargar.objetivo = 1.5;
  ok = medicion::Medir(cargar) && ok;

  // The same document again, and again.
  medicion::Caso otraVez;
  otraVez.nombre = std::string("same again ") + etiqueta;
  otraVez.piso = "cached plain read";
  otraVez.sujeto = [&] { return Mostrar(primero, volumen, tamano); };
  otraVez.ancla = [&] { return Leer(entrada).size() == tamano; };
  otraVez.pasos = 10;
  otraVez.objetivo = 3.0;
  ok = medicion::Medir(otraVez) && ok;

  // Into the temporary file, for export and printing.
  medicion::Caso sacar;
  sacar.nombre = std::string("to the temporary file ") + etiqueta;
  sacar.piso = "cached plain read";
  sacar.sujeto = [&] { return Sacar(primero, volumen); };
  sacar.ancla = otraVez.ancla;
  sacar.pasos = 10;
  ok = medicion::Medir(sacar) && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  banco::UsuarioDePaso(dir.path(), {"temp", "planos"});
  Traduccion.IniIdioma(1);
  Traduccion.CargarIdioma();
  const QString bdd = dir.filePath(NombreFicheroBDD);
  if (!banco::BaseNueva(dir.path())) return 1;
  RutaTemp = PonerBarra(dir.filePath(QStringLiteral("temp")));
  FicheroImgTemp = RutaTemp + QStringLiteral("imgtemp.jpg");
  // No roll-over while measuring: every store goes into volume 0.
  if (!GrabarParametro(1002, QStringLiteral("1000000000000")) ||
      !CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)))
    return 1;

  medicion::Cabecera();
  bool ok = MedirTamano(dir.filePath(QStringLiteral("planos")), qint64(1) << 20, "1 MiB");
  ok = MedirTamano(dir.filePath(QStringLiteral("planos")), qint64(5) << 20, "5 MiB") && ok;
  Conexion.Cerrar();
  return ok ? 0 : 1;
}
