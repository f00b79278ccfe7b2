/*
 * Talks to scanners through the SANE C library: it lists the devices, reads what one of them
 * offers, and converts SANE's words, strings and status codes to the program's own types. Listing
 * and reading capabilities both take the lock, start the library if needed and keep the lock until
 * they return. The option helpers take no lock, so their caller must hold it and have the device
 * open. An option is reached in two steps: BuscarOpcion turns its name into a number and a
 * descriptor, and the readers and the setter need both.
 */
#include "platform/EscanerSane.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace escaner::sane {

namespace {

// The library is ended once, when the process ends, and only if it was started.
struct Libreria {
  // Set only after sane_init succeeds, so a failed start is never paired with sane_exit.
  bool iniciada = false;
  ~Libreria() {
    if (iniciada) sane_exit();
  }
};

Libreria& LaLibreria() {
  static Libreria libreria;
  return libreria;
}

// The size test admits a single word only. An option holding an array of words is refused, because
// the callers pass the address of one SANE_Word as the whole buffer.
bool EsNumerica(const SANE_Option_Descriptor* d) {
  return d && (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) &&
         d->size == SANE_Int(sizeof(SANE_Word));
}

// Fixed-point words carry 16 fractional bits: 19660800 / 65536 is 300.0. Integer words are taken
// as they are.
double Desde(const SANE_Option_Descriptor* d, SANE_Word w) {
  return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
}

SANE_Word Hacia(const SANE_Option_Descriptor* d, double v) {
  return d->type == SANE_TYPE_FIXED ? SANE_FIX(v) : SANE_Word(std::lround(v));
}

}  // namespace

// Not recursive: a thread that already holds it would deadlock by calling ListarFuentes or
// LeerCapacidades, which lock it themselves.
QMutex& Cerrojo() {
  static QMutex cerrojo;
  return cerrojo;
}

SANE_Status AsegurarLibreria() {
  Libreria& l = LaLibreria();
  if (l.iniciada) return SANE_STATUS_GOOD;
  SANE_Int version = 0;
  const SANE_Status s = sane_init(&version, nullptr);
  if (s == SANE_STATUS_GOOD) l.iniciada = true;
  return s;
}

Estado EstadoDe(SANE_Status estado) {
  switch (estado) {
    case SANE_STATUS_GOOD: return Estado::Correcto;
    case SANE_STATUS_INVAL: return Estado::NoExiste;
    case SANE_STATUS_DEVICE_BUSY: return Estado::Ocupado;
    case SANE_STATUS_ACCESS_DENIED: return Estado::Denegado;
    default: return Estado::Fallo;
  }
}

// Finer than EstadoDe: a cancelled scan has its own flag, and a paper jam, an empty feeder and an
// open cover share one, where EstadoDe reports all four as a plain failure.
Bandera BanderaDe(SANE_Status estado) {
  switch (estado) {
    case SANE_STATUS_GOOD: return BanderaImagen;
    case SANE_STATUS_CANCELLED: return BanderaCancelada;
    case SANE_STATUS_INVAL: return BanderaNoExiste;
    case SANE_STATUS_DEVICE_BUSY: return BanderaOcupado;
    case SANE_STATUS_ACCESS_DENIED: return BanderaDenegado;
    case SANE_STATUS_JAMMED:
    case SANE_STATUS_NO_DOCS:
    case SANE_STATUS_COVER_OPEN: return BanderaSinDocumento;
    default: return BanderaDispositivo;
  }
}

QString TextoDe(SANE_Status estado) {
  return QString::fromUtf8(sane_strstatus(estado));
}

// The descriptor is null whenever the result is -1, so test the number before using it. When
// found, it points into the backend's own memory and must not be used after sane_close.
int BuscarOpcion(SANE_Handle manejador, const char* nombre,
                 const SANE_Option_Descriptor** descriptor) {
  *descriptor = nullptr;
  // Option 0 is the number of options; its value is read rather than trusted to a size field.
  SANE_Int cuenta = 0;
  if (sane_control_option(manejador, 0, SANE_ACTION_GET_VALUE, &cuenta, nullptr) !=
      SANE_STATUS_GOOD)
    return -1;
  for (int i = 1; i < cuenta; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(manejador, i);
    // Entries without a name cannot be looked up and are passed over.
    if (!d || !d->name || qstrcmp(d->name, nombre) != 0) continue;
    if (!SANE_OPTION_IS_ACTIVE(d->cap)) return -1;
    *descriptor = d;
    return i;
  }
  return -1;
}

// With a range of 75 to 600, asking for 1200 sets 600. With a list of 75, 150, 300 and 600, asking
// for 200 sets 150, which is 50 away while 300 is 100 away.
bool PonerNumero(SANE_Handle manejador, int opcion, const SANE_Option_Descriptor* d, int valor) {
  if (!EsNumerica(d) || !SANE_OPTION_IS_SETTABLE(d->cap)) return false;
  double v = valor;
  if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
    const double min = Desde(d, d->constraint.range->min);
    const double max = Desde(d, d->constraint.range->max);
    v = std::clamp(v, min, max);
  } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list &&
             d->constraint.word_list[0] > 0) {
    // A value of another scanner's list: the nearest this one offers.
    double mejor = Desde(d, d->constraint.word_list[1]);
    // Element 0 of a SANE word list is its length, so the values run from 1 to that number
    // inclusive. The strict comparison keeps the earlier value on a tie: 225 between 150 and 300
    // gives 150 when 150 is listed first.
    for (SANE_Int i = 2; i <= d->constraint.word_list[0]; ++i) {
      const double candidato = Desde(d, d->constraint.word_list[i]);
      if (std::abs(candidato - v) < std::abs(mejor - v)) mejor = candidato;
    }
    v = mejor;
  }
  SANE_Word w = Hacia(d, v);
  SANE_Int info = 0;
  return sane_control_option(manejador, opcion, SANE_ACTION_SET_VALUE, &w, &info) ==
         SANE_STATUS_GOOD;
}

int LeerNumero(SANE_Handle manejador, int opcion, const SANE_Option_Descriptor* d) {
  if (!EsNumerica(d)) return 0;
  SANE_Word w = 0;
  if (sane_control_option(manejador, opcion, SANE_ACTION_GET_VALUE, &w, nullptr) !=
      SANE_STATUS_GOOD)
    return 0;
  return int(std::lround(Desde(d, w)));
}

QString LeerTexto(SANE_Handle manejador, int opcion, const SANE_Option_Descriptor* d) {
  if (!d || d->type != SANE_TYPE_STRING || d->size <= 0) return {};
  // The option's size is the buffer the backend fills, its end included.
  QByteArray valor(d->size + 1, '\0');
  if (sane_control_option(manejador, opcion, SANE_ACTION_GET_VALUE, valor.data(), nullptr) !=
      SANE_STATUS_GOOD)
    return {};
  return QString::fromUtf8(valor.constData());
}

// The mode is returned in the backend's own spelling, since a string option is set by one of the
// names it lists. The list ends with a null pointer.
QString ModoDeTipo(const SANE_Option_Descriptor* d, int tipo) {
  if (!d || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST ||
      !d->constraint.string_list)
    return {};
  for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) {
    const QString modo = QString::fromUtf8(*s);
    if (TipoPixelDeModo(modo) == tipo) return modo;
  }
  return {};
}

}  // namespace escaner::sane

namespace escaner {

using namespace escaner::sane;

// Gives 0 for black and white, 1 for grey, 2 for colour and -1 for a name it cannot place.
// Backends name their modes freely, so parts of the name are matched in any case. Colour is tested
// first, so "Color Halftone" gives -1 rather than 0.
int TipoPixelDeModo(const QString& modo) {
  const QString m = modo.toLower();
  const bool binario = m.contains(QLatin1String("lineart")) ||
                       m.contains(QLatin1String("halftone")) ||
                       m.contains(QLatin1String("binary")) ||
                       m.contains(QLatin1String("black & white")) ||
                       m.contains(QLatin1String("black and white"));
  if (m.contains(QLatin1String("color")) || m.contains(QLatin1String("colour"))) {
    // Colour with one bit per channel has no TWAIN type of its own.
    return binario ? -1 : 2;
  }
  if (m.contains(QLatin1String("gray")) || m.contains(QLatin1String("grey"))) return 1;
  if (binario) return 0;
  return -1;
}

// Source names are free text too: "ADF Duplex" and "Automatic Document Feeder" match, "Flatbed"
// does not.
bool EsAlimentador(const QString& origen) {
  const QString o = origen.toLower();
  return o.contains(QLatin1String("adf")) || o.contains(QLatin1String("feeder")) ||
         o.contains(QLatin1String("duplex"));
}

Estado ListarFuentes(QList<Fuente>& fuentes, QString* detalle) {
  fuentes.clear();
  QMutexLocker cierre(&Cerrojo());
  SANE_Status s = AsegurarLibreria();
  if (s != SANE_STATUS_GOOD) {
    if (detalle) *detalle = TextoDe(s);
    return Estado::SinLibreria;
  }
  const SANE_Device** lista = nullptr;
  // SANE_FALSE asks for remote devices as well as those attached to this machine.
  s = sane_get_devices(&lista, SANE_FALSE);
  if (s != SANE_STATUS_GOOD) {
    if (detalle) *detalle = TextoDe(s);
    return EstadoDe(s) == Estado::Correcto ? Estado::Fallo : EstadoDe(s);
  }
  // The list belongs to the library until the next call: copy it while the lock is held.
  for (const SANE_Device** d = lista; d && *d; ++d) {
    fuentes.append(Fuente{QString::fromUtf8((*d)->name), QString::fromUtf8((*d)->vendor),
                          QString::fromUtf8((*d)->model), QString::fromUtf8((*d)->type)});
  }
  return Estado::Correcto;
}

// An option that is missing, inactive or of an unexpected kind leaves its fields at their
// defaults, and the result is still Correcto. Only a failure to start the library or open the
// device is reported.
Estado LeerCapacidades(const QString& fuente, Capacidades& capacidades, QString* detalle) {
  capacidades = Capacidades{};
  QMutexLocker cierre(&Cerrojo());
  SANE_Status s = AsegurarLibreria();
  if (s != SANE_STATUS_GOOD) {
    if (detalle) *detalle = TextoDe(s);
    return Estado::SinLibreria;
  }
  SANE_Handle h = nullptr;
  s = sane_open(fuente.toUtf8().constData(), &h);
  if (s != SANE_STATUS_GOOD) {
    if (detalle) *detalle = TextoDe(s);
    return EstadoDe(s) == Estado::Correcto ? Estado::Fallo : EstadoDe(s);
  }

  const SANE_Option_Descriptor* d = nullptr;
  const int resolucion = BuscarOpcion(h, SANE_NAME_SCAN_RESOLUTION, &d);
  if (resolucion > 0 && EsNumerica(d)) {
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
      capacidades.ResolucionesEnLista = true;
      for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
        capacidades.Resoluciones.append(int(std::lround(Desde(d, d->constraint.word_list[i]))));
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
      capacidades.ResolucionMinima = int(std::lround(Desde(d, d->constraint.range->min)));
      capacidades.ResolucionMaxima = int(std::lround(Desde(d, d->constraint.range->max)));
    }
  }

  const int modo = BuscarOpcion(h, SANE_NAME_SCAN_MODE, &d);
  if (modo > 0 && d->type == SANE_TYPE_STRING &&
      d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
    // Set even when no mode name is recognised, so TiposPixel can be empty while this is true.
    capacidades.TiposEnLista = true;
    for (const SANE_String_Const* m = d->constraint.string_list; *m; ++m) {
      const int tipo = TipoPixelDeModo(QString::fromUtf8(*m));
      // Two modes of one kind ("Color" and "Color (fast)") are one pixel type for the user.
      if (tipo >= 0 && !capacidades.TiposPixel.contains(tipo)) capacidades.TiposPixel.append(tipo);
    }
  }

  const int origen = BuscarOpcion(h, SANE_NAME_SCAN_SOURCE, &d);
  if (origen > 0 && d->type == SANE_TYPE_STRING &&
      d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
    for (const SANE_String_Const* o = d->constraint.string_list; *o; ++o)
      capacidades.Origenes.append(QString::fromUtf8(*o));
    // Needs the handle still open, so it is read before the close below.
    capacidades.OrigenActual = LeerTexto(h, origen, d);
  }
  // Reached on every path after a successful open, as nothing in between returns. All that was
  // gathered is already copied, so nothing in the result points into the closed device.
  sane_close(h);
  return Estado::Correcto;
}

}  // namespace escaner
