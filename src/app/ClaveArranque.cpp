#include "app/ClaveArranque.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <atomic>
#include <functional>

#include "app/FClaveArchivo.h"
#include "app/FClaveNueva.h"
#include "base/Carpetas.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/ClavesArchivo.h"
#include "documents/DialogoTrabajo.h"
#include "maintenance/CambioClave.h"
#include "platform/AlmacenSecretos.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "printing/DSelecImpres.h"
#include "printing/HojaRecuperacion.h"
#include "ui/Mensajes.h"

namespace {

using bd::cifrado::Llave;

constexpr int kForm = 311;
constexpr int kHoja = 313;
QString M(int n) { return Traduccion.SustMen(kForm, qint16(n)); }

// What this workstation's store holds for the archive the start is opening, and whether the
// archive's key is remembered here once it is known.
struct Recuerdo {
  EstadoAlmacen Lectura = EstadoAlmacen::NoEncontrado;
  bool Recordada = false;
};
Recuerdo recuerdo;

// A new archive's key between its choice and the archive's existence: the recovery sheet
// needs the passphrase itself, which is wiped once the sheet has been offered.
struct ClaveNueva {
  bool Pendiente = false;
  QString Frase;
  Llave Clave;
  QString Nombre;
  bool Recordar = false;

  void Olvidar() {
    bd::cifrado::Borrar(Frase);
    Clave = {};
    Nombre.clear();
    Pendiente = false;
    Recordar = false;
  }
};
ClaveNueva& Nueva() {
  static ClaveNueva nueva;
  return nueva;
}

QString NombreArchivo(const QString& ruta) {
  if (bd::EsRutaServidor(ruta)) return bd::DescribirServidor(bd::Servidor());
  return QDir::toNativeSeparators(ruta);
}

QByteArray SalFichero(const QString& ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray sal = f.read(bd::cifrado::LongitudSal);
  return sal.size() == bd::cifrado::LongitudSal ? sal : QByteArray();
}

// Whether this key, and no other the process could try, opens the file. The key is left as
// the process's current key.
bool AbreFichero(const QString& ruta, const Llave& llave) {
  if (!llave.Valida()) return false;
  bd::cifrado::PonerLlaveActual(llave);
  bd::Conexion c;
  return c.Abrir(ruta) == bd::Apertura::Abierta && c.LlaveFichero() == llave;
}

// Keeps the archive's keys in the store, the current one first; tells the user when the
// store would not have them.
void GuardarEnAlmacen(const QList<Llave>& llaves) {
  if (recuerdo.Lectura == EstadoAlmacen::SinAlmacen) return;
  // A store that refused to be read is not asked again to be written: it would only ask the
  // user to unlock it a second time.
  if (recuerdo.Lectura != EstadoAlmacen::Rechazado &&
      GuardarLlavesArchivo(llaves.first().Sal, llaves) == EstadoAlmacen::Hecho) {
    recuerdo.Recordada = true;
    return;
  }
  Mensaje(M(11), QMessageBox::Warning, M(1));
}

// Asks for the key until `probar` accepts one (it answers the key the passphrase makes, or
// an invalid key). The key, or an invalid one when the user cancelled. `guardadaFalla`: the
// store's key for this archive no longer opens it.
Llave PedirClave(const QString& nombre, const QByteArray& sal, bool guardadaFalla,
                 const std::function<Llave(const QString&)>& probar) {
  Llave hallada;
  FClaveArchivo caja(nombre, [&](const QString& frase) {
    hallada = probar(frase);
    return hallada.Valida();
  });
  caja.PermitirRecordar(recuerdo.Lectura != EstadoAlmacen::SinAlmacen);
  if (guardadaFalla) {
    caja.PonerAviso(M(9));
  } else if (recuerdo.Lectura == EstadoAlmacen::SinAlmacen &&
             LeerClaveReg(ClaveRegAvisoSinAlmacen) != QLatin1String("1")) {
    caja.PonerAviso(M(10));
    GrabarClaveReg(ClaveRegAvisoSinAlmacen, QStringLiteral("1"));
  }
  const bool aceptada = caja.exec() == QDialog::Accepted;
  QString frase = caja.TomarFrase();
  bd::cifrado::Borrar(frase);
  if (!aceptada) return {};
  if (caja.Recordar() && !hallada.Antigua()) {
    GuardarEnAlmacen({hallada});
  } else if (guardadaFalla && recuerdo.Lectura == EstadoAlmacen::Hecho) {
    // Not to be remembered: the stale key is not left to be tried, and told of, again.
    BorrarLlavesArchivo(sal);
  }
  return hallada;
}

// The store's keys for the archive of this salt that `abre` accepts: the first such, made
// current and first in the store. Remembers what the store answered.
bool ProbarAlmacen(const QByteArray& sal, const std::function<bool(const Llave&)>& abre,
                   bool* guardadaFalla) {
  QList<Llave> guardadas;
  recuerdo.Lectura = LeerLlavesArchivo(sal, guardadas);
  *guardadaFalla = recuerdo.Lectura == EstadoAlmacen::Hecho;
  for (const Llave& l : guardadas) {
    if (!abre(l)) continue;
    bd::cifrado::PonerLlaveActual(l);
    recuerdo.Recordada = true;
    // The other key of a change that has ended elsewhere is the archive's key now.
    if (!(l == guardadas.first())) GuardarLlavesArchivo(sal, {l});
    *guardadaFalla = false;
    return true;
  }
  return false;
}

// The server archive's key, checked against its record.
bool ObtenerClaveServidor(bd::Conexion& principal) {
  const EstadoClaves estado = LeerEstadoClaves(principal);
  if (!estado.Leido) {
    Mensaje(M(17).arg(principal.TextoErrores()), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return false;
  }
  if (!estado.Propia) {
    // Made before keys of its own: its values are in the clear, its CD-ROM files under the
    // old shared key.
    bd::cifrado::PonerLlaveActual(bd::cifrado::LlaveAntigua());
    return true;
  }
  const auto delArchivo = [&](const Llave& l) { return EsLlaveDelArchivo(estado, l); };
  for (const Llave& l : bd::cifrado::LlavesConocidas()) {
    if (!delArchivo(l)) continue;
    bd::cifrado::PonerLlaveActual(l);
    return true;
  }
  const QString entorno = bd::cifrado::FraseEntorno();
  if (!entorno.isEmpty()) {
    const Llave l = bd::cifrado::DerivarLlave(entorno, estado.Sal);
    if (delArchivo(l)) {
      bd::cifrado::PonerLlaveActual(l);
      return true;
    }
  }
  bool guardadaFalla = false;
  if (ProbarAlmacen(estado.Sal, delArchivo, &guardadaFalla)) return true;
  if (!entorno.isEmpty()) {
    Mensaje(M(19).arg(NombreArchivo(principal.Ruta())), QMessageBox::Critical,
            Traduccion.SustMen(0, 3));
    return false;
  }
  const Llave l = PedirClave(NombreArchivo(principal.Ruta()), estado.Sal, guardadaFalla,
                             [&](const QString& frase) {
                               const Llave d = bd::cifrado::DerivarLlave(frase, estado.Sal);
                               return delArchivo(d) ? d : Llave();
                             });
  if (!l.Valida()) return false;
  bd::cifrado::PonerLlaveActual(l);
  return true;
}

// Finishes the change of key behind the busy window, with its progress and its stop.
ResultadoCambioClave ReanudarEnVentana(const QString& ruta) {
  const QString carpeta = CarpetaImagenes();
  DialogoTrabajo ventana({"DialogoCambioClave", M(14), M(14), M(15), M(16), "BarraProgreso",
                          "BParar"},
                         QApplication::activeWindow());
  std::atomic<bool> parar{false};
  QObject::connect(&ventana, &DialogoTrabajo::Parar, &ventana, [&parar] { parar = true; });
  ResultadoCambioClave resultado;
  ventana.Ejecutar([&] {
    resultado = ReanudarCambioClave(ruta, carpeta, {}, [&](int porcentaje, const QString& detalle) {
      QMetaObject::invokeMethod(
          &ventana,
          [&ventana, porcentaje, detalle] {
            ventana.PonerProgreso(porcentaje);
            if (!detalle.isEmpty()) ventana.PonerTexto(detalle);
          },
          Qt::QueuedConnection);
      return !parar.load();
    });
  });
  return resultado;
}

// A change of key cut short: finished now when the user agrees. False when the archive can no
// longer be opened afterwards (told).
bool TerminarCambioPendiente(bd::Conexion& principal) {
  const Llave actual = bd::cifrado::LlaveActual();
  if (actual.Antigua() || !HayCambioClavePendiente(principal)) return true;
  if (Mensaje(M(13), QMessageBox::Question, M(1), QMessageBox::Yes | QMessageBox::No,
              QMessageBox::Yes) != QMessageBox::Yes) {
    // Left for later: whichever key the files end up with, this workstation has both.
    Llave siguiente;
    if (recuerdo.Recordada && LeerCambioPendiente(principal, actual, siguiente))
      GuardarLlavesArchivo(actual.Sal, {actual, siguiente});
    principal.LimpiarErrores();
    return true;
  }
  // The change replaces the main database's file: the shared connection opens the new one.
  const QString ruta = principal.Ruta();
  principal.Cerrar();
  const ResultadoCambioClave r = ReanudarEnVentana(ruta);
  if (principal.Abrir(ruta) != bd::Apertura::Abierta) {
    const QString texto = Traduccion.SustMen(0, 2);
    Mensaje(texto, QMessageBox::Critical, texto);
    MostrarErrores();
    principal.Cerrar();
    return false;
  }
  Mensaje(r.Informe, r.Hecho ? QMessageBox::Information : QMessageBox::Warning, M(1));
  const Llave nueva = bd::cifrado::LlaveActual();
  if (r.Hecho && recuerdo.Recordada && !nueva.Antigua()) {
    GuardarLlavesArchivo(nueva.Sal, {nueva});
    if (nueva.Sal != actual.Sal) BorrarLlavesArchivo(actual.Sal);
  }
  return true;
}

}  // namespace

bool ObtenerClaveFichero(const QString& rutaBDD) {
  recuerdo = {};
  const QByteArray sal = SalFichero(rutaBDD);
  if (sal.isEmpty()) return true;
  // What the process knows already (the key of the archive this start has just made) and the
  // environment's passphrase, as the engine tries them.
  {
    bd::Conexion c;
    const bd::Apertura a = c.Abrir(rutaBDD);
    if (a == bd::Apertura::Abierta) {
      bd::cifrado::PonerLlaveActual(c.LlaveFichero());
      return true;
    }
    // Anything but a wrong key does not change with the key: the opening tells it.
    if (a != bd::Apertura::NoEsBaseDatos) return true;
  }
  const auto abre = [&](const Llave& l) { return AbreFichero(rutaBDD, l); };
  bool guardadaFalla = false;
  if (ProbarAlmacen(sal, abre, &guardadaFalla)) return true;
  if (abre(bd::cifrado::LlaveAntigua())) return true;
  if (!bd::cifrado::FraseEntorno().isEmpty()) {
    bd::cifrado::OlvidarLlaves();
    return true;
  }
  const Llave l = PedirClave(NombreArchivo(rutaBDD), sal, guardadaFalla, [&](const QString& frase) {
    const Llave propia = bd::cifrado::DerivarLlave(frase, sal);
    if (abre(propia)) return propia;
    // A file keyed the old way with a passphrase of the office's own (set in the environment
    // before archives had keys of their own).
    const Llave antigua = bd::cifrado::LlaveAntigua(frase);
    return abre(antigua) ? antigua : Llave();
  });
  if (!l.Valida()) {
    bd::cifrado::OlvidarLlaves();
    return false;
  }
  bd::cifrado::PonerLlaveActual(l);
  return true;
}

bool CompletarClaveArchivo(bd::Conexion& principal) {
  if (principal.EsServidor()) {
    const bool nueva = Nueva().Pendiente;
    if (!nueva) recuerdo = {};
    if (!ObtenerClaveServidor(principal)) {
      bd::cifrado::OlvidarLlaves();
      principal.Cerrar();
      return false;
    }
  }
  // The archive's earlier keys, for the CD-ROM files and backups that still have one.
  CargarLlavesArchivo(principal);
  principal.LimpiarErrores();
  const Llave actual = bd::cifrado::LlaveActual();

  ClaveNueva& nueva = Nueva();
  if (nueva.Pendiente) {
    if (nueva.Clave == actual) {
      if (nueva.Recordar) GuardarEnAlmacen({nueva.Clave});
      OfrecerHojaRecuperacion(nueva.Frase, principal.Ruta(), nueva.Clave.Sal);
    }
    nueva.Olvidar();
    return true;
  }
  return TerminarCambioPendiente(principal);
}

bool PrepararClaveNueva(const QString& rutaBDD) {
  ClaveNueva& nueva = Nueva();
  nueva.Olvidar();
  recuerdo = {};
  const QByteArray sal = bd::cifrado::SalNueva();
  if (sal.isEmpty()) {
    PonerErrorEjecucion(ErrorBaseDatos, M(20));
    MostrarErrores();
    return false;
  }
  const QString entorno = bd::cifrado::FraseEntorno();
  if (!entorno.isEmpty()) {
    const Llave l = bd::cifrado::DerivarLlave(entorno, sal);
    if (!l.Valida()) return false;
    bd::cifrado::PonerLlaveActual(l);
    return true;
  }
  // Whether this workstation can remember it: the store is asked for the new archive's entry,
  // which it cannot have.
  QList<Llave> ninguna;
  recuerdo.Lectura = LeerLlavesArchivo(sal, ninguna);
  if (recuerdo.Lectura == EstadoAlmacen::Hecho) recuerdo.Lectura = EstadoAlmacen::NoEncontrado;

  FClaveNueva caja(Traduccion.Idioma() == 0 ? 0 : 1, QApplication::activeWindow());
  caja.PermitirRecordar(recuerdo.Lectura != EstadoAlmacen::SinAlmacen);
  if (caja.exec() != QDialog::Accepted) return false;
  QString frase = caja.TomarFrase();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const Llave l = bd::cifrado::DerivarLlave(frase, sal);
  QApplication::restoreOverrideCursor();
  if (!l.Valida()) {
    bd::cifrado::Borrar(frase);
    return false;
  }
  bd::cifrado::PonerLlaveActual(l);
  nueva.Pendiente = true;
  nueva.Frase = std::move(frase);
  nueva.Clave = l;
  nueva.Nombre = NombreArchivo(rutaBDD);
  nueva.Recordar = caja.Recordar();
  return true;
}

void OfrecerHojaRecuperacion(const QString& frase, const QString& rutaBDD, const QByteArray& sal,
                             const QString& pregunta) {
  if (Mensaje(pregunta.isEmpty() ? Traduccion.SustMen(kHoja, 10) : pregunta, QMessageBox::Question,
              Traduccion.SustMen(kHoja, 1),
              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
    return;
  DSelecImpres impresora(QApplication::activeWindow());
  impresora.NumCopias = -1;
  impresora.EnabledCabecera(false, 0);
  impresora.exec();
  if (impresora.Cancelado) return;
  DatosHoja datos;
  datos.Frase = frase;
  datos.Archivo = NombreArchivo(rutaBDD);
  datos.Identidad = bd::cifrado::TextoSal(sal);
  datos.Fecha = QDate::currentDate();
  const bool impresa = ImprimirHojaRecuperacion(datos, ImpresoraActual());
  bd::cifrado::Borrar(datos.Frase);
  if (!impresa) {
    MostrarErrores();
    LimpiarErrorEjecucion();
  }
}
