#include "documents/ImagenJpeg.h"

#include <cstring>

namespace {

constexpr uchar Marca = 0xFF;
constexpr uchar InicioImagen = 0xD8;
constexpr uchar FinImagen = 0xD9;
constexpr uchar InicioBarrido = 0xDA;

// Markers that stand alone, without a length: the restart markers and TEM.
bool SinLongitud(uchar m) { return (m >= 0xD0 && m <= 0xD7) || m == 0x01; }

}  // namespace

EstadoJpeg ComprobarJpeg(const QByteArray& datos) {
  const auto* d = reinterpret_cast<const uchar*>(datos.constData());
  const qsizetype n = datos.size();
  if (n < 3 || d[0] != Marca || d[1] != InicioImagen || d[2] != Marca) return EstadoJpeg::NoEsJpeg;
  qsizetype i = 2;
  bool barrido = false;
  for (;;) {
    if (i >= n) return EstadoJpeg::Truncado;
    if (d[i] != Marca) return EstadoJpeg::Danado;
    // Any number of fill bytes may stand before a marker.
    while (i < n && d[i] == Marca) ++i;
    if (i >= n) return EstadoJpeg::Truncado;
    const uchar m = d[i++];
    if (m == FinImagen) return barrido ? EstadoJpeg::Completo : EstadoJpeg::Danado;
    if (SinLongitud(m)) continue;
    if (m == 0x00 || m == InicioImagen) return EstadoJpeg::Danado;
    if (i + 2 > n) return EstadoJpeg::Truncado;
    const qsizetype longitud = (qsizetype(d[i]) << 8) | d[i + 1];
    if (longitud < 2) return EstadoJpeg::Danado;
    if (i + longitud > n) return EstadoJpeg::Truncado;
    i += longitud;
    if (m != InicioBarrido) continue;
    barrido = true;
    // The coded data of a scan: a 0xFF there is followed by 0x00 (a stuffed byte) or a restart
    // marker; anything else is the next marker.
    for (;;) {
      const void* p = std::memchr(d + i, Marca, size_t(n - i));
      if (!p) return EstadoJpeg::Truncado;
      i = static_cast<const uchar*>(p) - d;
      if (i + 1 >= n) return EstadoJpeg::Truncado;
      const uchar siguiente = d[i + 1];
      if (siguiente == 0x00 || (siguiente >= 0xD0 && siguiente <= 0xD7)) {
        i += 2;
        continue;
      }
      if (siguiente == Marca) {
        // Fill bytes: the marker proper is where they end.
        qsizetype j = i + 1;
        while (j < n && d[j] == Marca) ++j;
        if (j >= n) return EstadoJpeg::Truncado;
        if (d[j] == 0x00) {
          i = j + 1;
          continue;
        }
      }
      break;
    }
  }
}
