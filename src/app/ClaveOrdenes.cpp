#include "app/ClaveOrdenes.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include "app/CopiaOrdenes.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "data/ClavesArchivo.h"
#include "maintenance/CambioClave.h"
#include "platform/AlmacenSecretos.h"
#include "platform/Terminal.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "volumes/VolumenesImagen.h"

namespace {

// The change of key's own texts, in the catalogue.
QString T318(int n) { return Traduccion.SustMen(318, qint16(n)); }

using bd::cifrado::Llave;

constexpr int LargoMinimoFrase = 12;

QTextStream& Errores() {
  static QTextStream s(stderr);
  return s;
}

QByteArray SalFichero(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.read(bd::cifrado::LongitudSal) : QByteArray();
}

// The archive's salt: the main database's first bytes, or on a server its record.
QByteArray SalArchivo(const QString& rutaBDD) {
  if (!bd::EsRutaServidor(rutaBDD)) return SalFichero(rutaBDD);
  bd::Conexion c;
  if (c.Abrir(rutaBDD) != bd::Apertura::Abierta) return {};
  return LeerEstadoClaves(c).Sal;
}

// A command line does not wait long for a store that asks to be unlocked: it asks for the key
// itself instead.
constexpr int EsperaAlmacenOrdenesMs = 10000;

// The keys this workstation's secret store keeps for the archive, made known. False when it
// keeps none.
bool DelAlmacen(const QByteArray& sal) {
  QList<Llave> guardadas;
  if (sal.isEmpty() ||
      LeerLlavesArchivo(sal, guardadas, EsperaAlmacenOrdenesMs) != EstadoAlmacen::Hecho)
    return false;
  for (const Llave& l : guardadas) bd::cifrado::AnadirLlaveConocida(l);
  return true;
}

// Whether the archive opens with the keys the process holds now.
bool Abre(const QString& rutaBDD) {
  bd::Conexion c;
  if (c.Abrir(rutaBDD) != bd::Apertura::Abierta) return false;
  return CargarLlavesArchivo(c);
}

}  // namespace

bool PrepararLlaveOrdenes(const QString& rutaBDD) {
  if (bd::EsRutaServidor(rutaBDD)) {
    // The server's own password is the connection's business; the archive's key, ours.
    bd::Conexion c;
    if (c.Abrir(rutaBDD) != bd::Apertura::Abierta) return true;  // the command says why
    const EstadoClaves estado = LeerEstadoClaves(c);
    if (!estado.Propia) {
      bd::cifrado::PonerLlaveActual(bd::cifrado::LlaveAntigua());
      return true;
    }
    const QString frase = bd::cifrado::FraseEntorno();
    if (!frase.isEmpty()) {
      const Llave llave = bd::cifrado::DerivarLlave(frase, estado.Sal);
      if (EsLlaveDelArchivo(estado, llave)) {
        bd::cifrado::PonerLlaveActual(llave);
        return CargarLlavesArchivo(c);
      }
    }
    QList<Llave> guardadas;
    if (LeerLlavesArchivo(estado.Sal, guardadas, EsperaAlmacenOrdenesMs) == EstadoAlmacen::Hecho)
      for (const Llave& l : guardadas)
        if (EsLlaveDelArchivo(estado, l)) {
          bd::cifrado::PonerLlaveActual(l);
          return CargarLlavesArchivo(c);
        }
  } else {
    if (!QFile::exists(rutaBDD)) return true;  // the command says what is missing
    if (Abre(rutaBDD)) return true;
    // The key this workstation remembers.
    if (DelAlmacen(SalFichero(rutaBDD)) && Abre(rutaBDD)) return true;
    // An archive made before keys of its own opens as it always did.
    bd::cifrado::AnadirLlaveConocida(bd::cifrado::LlaveAntigua());
    if (Abre(rutaBDD)) return true;
    bd::cifrado::OlvidarLlaves();
  }
  const QByteArray sal = SalArchivo(rutaBDD);
  for (int intento = 0; intento < 3; ++intento) {
    QString frase;
    if (!LeerLineaSecreta(T318(17),
                          frase) ||
        frase.isEmpty())
      break;
    const Llave llave = bd::cifrado::DerivarLlave(frase, sal);
    bd::cifrado::Borrar(frase);
    if (llave.Valida()) {
      bd::cifrado::PonerLlaveActual(llave);
      if (Abre(rutaBDD)) return true;
      bd::cifrado::OlvidarLlaves();
    }
    Errores() << T318(18)
              << Qt::endl;
  }
  Errores() << T318(19)
            << Qt::endl;
  return false;
}

int CambiarClaveDesdeOrdenes() {
  const QString ruta = PrepararArchivoOrdenes();
  if (!bd::cifrado::HayLlaveActual()) return 1;
  QTextStream salida(stdout);
  const QString carpeta = bd::EsRutaServidor(ruta) ? QString() : RutaVolumenes();
  int ultimo = -10;
  const AvisoCambioClave progreso = [&](int porcentaje, const QString& detalle) {
    if (porcentaje >= ultimo + 10) {
      Errores() << detalle << ' ' << porcentaje << '%' << Qt::endl;
      ultimo = porcentaje;
    }
    return true;
  };

  // A change cut short is finished first, with the next key the archive's record holds; the
  // first key of an archive that had none was sealed nowhere, and is typed again.
  EstadoClaves estado;
  {
    bd::Conexion c;
    if (c.Abrir(ruta) == bd::Apertura::Abierta) estado = LeerEstadoClaves(c);
  }
  const bool pendiente = estado.CambioPendiente;
  if (pendiente) {
    Errores() << T318(20)
              << Qt::endl;
    if (!bd::cifrado::LlaveActual().Antigua()) {
      const ResultadoCambioClave r = ReanudarCambioClave(ruta, carpeta, {}, progreso);
      (r.Hecho ? salida : Errores()) << r.Informe << Qt::endl;
      return r.Hecho ? 0 : 1;
    }
  }

  QString frase, confirmacion;
  const bool leidas =
      LeerLineaSecreta(T318(21),
                       frase) &&
      LeerLineaSecreta(T318(22),
                       confirmacion);
  const auto malo = [&](const QString& texto) {
    bd::cifrado::Borrar(frase);
    bd::cifrado::Borrar(confirmacion);
    Errores() << texto << ' '
              << T318(23)
              << Qt::endl;
    return 2;
  };
  if (!leidas) return malo(T318(24));
  if (bd::cifrado::NormalizarFrase(frase) != bd::cifrado::NormalizarFrase(confirmacion))
    return malo(T318(25));
  if (bd::cifrado::NormalizarFrase(frase).size() < LargoMinimoFrase)
    return malo(T318(26)
                    .arg(LargoMinimoFrase));
  // The archive keeps its identity: its salt.
  const Llave actual = bd::cifrado::LlaveActual();
  const QByteArray sal = actual.Antigua() ? SalArchivo(ruta) : actual.Sal;
  const Llave nueva = bd::cifrado::DerivarLlave(frase, sal);
  bd::cifrado::Borrar(frase);
  bd::cifrado::Borrar(confirmacion);
  if (nueva == actual)
    return malo(T318(27));
  if (pendiente && nueva.Identificador() != estado.IdentificadorPendiente)
    return malo(T318(28));
  // A workstation that remembers the archive's key remembers the new one: both while the change
  // runs, so that a start after a cut opens with either.
  QList<Llave> guardadas;
  const bool recordada = !actual.Antigua() && LeerLlavesArchivo(actual.Sal, guardadas, EsperaAlmacenOrdenesMs) == EstadoAlmacen::Hecho;
  if (recordada) GuardarLlavesArchivo(nueva.Sal, {nueva, actual}, EsperaAlmacenOrdenesMs);
  const ResultadoCambioClave r =
      pendiente ? ReanudarCambioClave(ruta, carpeta, nueva, progreso)
                : CambiarClaveArchivo(ruta, carpeta, nueva, progreso);
  if (recordada && r.Hecho) {
    GuardarLlavesArchivo(nueva.Sal, {nueva}, EsperaAlmacenOrdenesMs);
  } else if (recordada) {
    // Nothing of the change left to finish: the old key alone, as it was.
    bd::Conexion c;
    if (c.Abrir(ruta) == bd::Apertura::Abierta && !HayCambioClavePendiente(c))
      GuardarLlavesArchivo(actual.Sal, {actual}, EsperaAlmacenOrdenesMs);
  }
  (r.Hecho ? salida : Errores()) << r.Informe << Qt::endl;
  return r.Hecho ? 0 : 1;
}
