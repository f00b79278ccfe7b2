#include "documents/ImportacionPaginas.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QPainter>
#include <QThread>
#include <atomic>
#include <climits>
#include <cmath>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/Estado.h"
#include "data/TextosDocumentos.h"
#include "documents/ImagenJpeg.h"
#include "platform/DocumentoPdf.h"
#include "platform/FicherosPrivados.h"
#include "platform/ImagenPagina.h"
#include "volumes/OriginalesDocumento.h"
#include "volumes/VolumenesImagen.h"

namespace {

enum class Clase { Desconocida, Jpeg, Png, Tiff, Pdf };

Clase ClaseDeNombre(const QString& ruta) {
  const QString s = QFileInfo(ruta).suffix().toLower();
  if (s == QLatin1String("jpg") || s == QLatin1String("jpeg") || s == QLatin1String("jpe"))
    return Clase::Jpeg;
  if (s == QLatin1String("png")) return Clase::Png;
  if (s == QLatin1String("tif") || s == QLatin1String("tiff")) return Clase::Tiff;
  if (s == QLatin1String("pdf")) return Clase::Pdf;
  return Clase::Desconocida;
}

// What the file is, by its first bytes: a name's extension may lie (a PNG saved as .jpg).
Clase ClaseDeContenido(const QByteArray& cabeza) {
  if (cabeza.startsWith("\xFF\xD8\xFF")) return Clase::Jpeg;
  if (cabeza.startsWith("\x89PNG\r\n\x1A\n")) return Clase::Png;
  // Classic and big TIFF, in either byte order.
  if (cabeza.startsWith(QByteArray("II*\0", 4)) || cabeza.startsWith(QByteArray("MM\0*", 4)) ||
      cabeza.startsWith(QByteArray("II+\0", 4)) || cabeza.startsWith(QByteArray("MM\0+", 4)))
    return Clase::Tiff;
  // Readers accept the header anywhere in the first kilobyte (some writers put bytes of their
  // own before it).
  if (cabeza.indexOf("%PDF-") >= 0) return Clase::Pdf;
  return Clase::Desconocida;
}

QString Nativa(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

bool DemasiadoGrande(const QSize& tamano) {
  return qint64(tamano.width()) * tamano.height() > PixelesMaximosPagina;
}

// One page made, or why not.
struct Hecho {
  PaginaNueva Pagina;
  FalloImportacion Fallo = FalloImportacion::Ninguno;
  QSize Tamano;
  QString Detalle;
};

// The pages of a classic TIFF file as its structure gives them, walked before anything is
// decoded: every directory and every strip or tile it names must lie inside the file. The image
// library reads a file cut short as if it had fewer pages, or fills the missing strips with
// black, so a copy broken off would otherwise lose pages without a word. Returns the number of
// pages whose directory was found; *danada is the first page (from 1) that is damaged, 0 when
// none. A big TIFF (64-bit offsets) is left to the library: -1.
int PaginasTiff(QFile& f, int* danada) {
  *danada = 0;
  const qint64 tamano = f.size();
  auto leer = [&](qint64 donde, qint64 cuantos, uchar* a) {
    return donde >= 0 && donde + cuantos <= tamano && f.seek(donde) && f.read(reinterpret_cast<char*>(a), cuantos) == cuantos;
  };
  uchar cab[8];
  if (!leer(0, 8, cab)) {
    *danada = 1;
    return 0;
  }
  const bool intel = cab[0] == 'I';
  auto u16 = [intel](const uchar* p) -> quint32 {
    return intel ? quint32(p[0] | p[1] << 8) : quint32(p[0] << 8 | p[1]);
  };
  auto u32 = [intel](const uchar* p) -> quint32 {
    return intel ? quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24
                 : quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
  };
  if (u16(cab + 2) == 43) return -1;
  qint64 directorio = u32(cab + 4);
  QList<qint64> vistos;
  int paginas = 0;
  while (directorio != 0) {
    const int pagina = paginas + 1;
    // A directory seen before is a loop: the file is damaged there.
    if (vistos.contains(directorio) || pagina > 100000) {
      *danada = pagina;
      return paginas;
    }
    vistos.append(directorio);
    uchar n[2];
    if (!leer(directorio, 2, n)) {
      *danada = pagina;
      return paginas;
    }
    const quint32 entradas = u16(n);
    QByteArray tabla(qsizetype(entradas) * 12 + 4, '\0');
    auto* t = reinterpret_cast<uchar*>(tabla.data());
    if (!leer(directorio + 2, tabla.size(), t)) {
      *danada = pagina;
      return paginas;
    }
    ++paginas;
    // Offsets and byte counts of the strips (or tiles): SHORT or LONG values, inline when they
    // fit in four bytes, else an array elsewhere in the file.
    struct Lista {
      quint32 tipo = 0, cuenta = 0;
      const uchar* valor = nullptr;
    } posiciones, longitudes;
    for (quint32 i = 0; i < entradas; ++i) {
      const uchar* e = t + i * 12;
      const quint32 etiqueta = u16(e);
      Lista* l = etiqueta == 273 || etiqueta == 324   ? &posiciones
                 : etiqueta == 279 || etiqueta == 325 ? &longitudes
                                                      : nullptr;
      if (l) *l = Lista{u16(e + 2), u32(e + 4), e + 8};
    }
    auto valores = [&](const Lista& l, QList<quint32>& v) {
      const quint32 ancho = l.tipo == 3 ? 2 : l.tipo == 4 ? 4 : 0;
      if (ancho == 0 || l.cuenta == 0) return false;
      const qint64 bytes = qint64(l.cuenta) * ancho;
      // An array must lie inside the file: the allocation is bounded by the file's own size.
      QByteArray datos;
      if (bytes <= 4) {
        datos = QByteArray(reinterpret_cast<const char*>(l.valor), 4);
      } else {
        if (bytes > tamano) return false;
        datos.resize(bytes);
        if (!leer(u32(l.valor), bytes, reinterpret_cast<uchar*>(datos.data()))) return false;
      }
      const auto* p = reinterpret_cast<const uchar*>(datos.constData());
      v.resize(l.cuenta);
      for (quint32 i = 0; i < l.cuenta; ++i) v[i] = ancho == 2 ? u16(p + i * 2) : u32(p + i * 4);
      return true;
    };
    QList<quint32> desde, cuanto;
    if (!valores(posiciones, desde) || !valores(longitudes, cuanto) ||
        desde.size() != cuanto.size()) {
      *danada = pagina;
      return paginas;
    }
    for (qsizetype i = 0; i < desde.size(); ++i) {
      if (qint64(desde.at(i)) + cuanto.at(i) > tamano) {
        *danada = pagina;
        return paginas;
      }
    }
    directorio = u32(t + entradas * 12);
    // The next directory must be there too, or the pages after this one are lost.
    if (directorio != 0 && directorio + 2 > tamano) {
      *danada = pagina + 1;
      return paginas + 1;
    }
  }
  return paginas;
}

// The state of one import, shared by the kinds of file.
struct Importacion {
  const QString& carpeta;
  int existentes;
  const SeguirImportacion& seguir;
  const OpcionesImportacion& opciones;
  ResultadoImportacion r;
  AvanceImportacion avance;
  DatosOriginal original;  // of the file in hand

  bool Seguir() { return !seguir || seguir(avance); }
  int Sitio() const { return PaginasMaximas - existentes - int(r.Paginas.size()); }
  bool Fallar(FalloImportacion fallo, int pagina, const QSize& tamano = {},
              const QString& detalle = {}) {
    r.Fallo = fallo;
    r.Pagina = pagina;
    r.Tamano = tamano;
    r.Detalle = detalle;
    return false;
  }
  bool Fallar(const Hecho& h, int pagina) { return Fallar(h.Fallo, pagina, h.Tamano, h.Detalle); }
  // Room for one more page, and the user has not stopped.
  bool Admitir(int pagina) {
    if (Sitio() <= 0) return Fallar(FalloImportacion::DemasiadasPaginas, pagina);
    return true;
  }
  bool Hecha(const PaginaNueva& p) {
    r.Paginas.append(p);
    ++avance.Pagina;
    if (!Seguir()) return Fallar(FalloImportacion::Parado, avance.Pagina);
    return true;
  }

  // The pages the file gives: all of them, or as many as there is room for when the user
  // chose so. False (refused before any page is read) when they do not fit.
  bool PaginasQueCaben(int paginas, int* tomadas) {
    *tomadas = paginas;
    if (paginas <= Sitio()) return true;
    if (opciones.Recortar && Sitio() > 0) {
      *tomadas = Sitio();
      return true;
    }
    r.PaginasFichero = paginas;
    r.Sitio = std::max(0, Sitio());
    return Fallar(FalloImportacion::DemasiadasPaginas, std::max(0, Sitio()) + 1);
  }

  bool Original(const QString& ruta, const QString& tipo);
  bool Referencia(int pagina, const QString& texto = {}, const QByteArray& palabras = {});

  bool Jpeg(const QString& ruta);
  bool Imagenes(const QString& ruta, Clase clase);
  bool Pdf(const QString& ruta);
};

// The file as its original: its size, within what a volume takes, and its SHA-256, read through
// once without holding it; the file becomes known as where the original is until it is stored.
bool Importacion::Original(const QString& ruta, const QString& tipo) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return Fallar(FalloImportacion::NoLegible, 0);
  if (opciones.BytesMaximos > 0 && f.size() > opciones.BytesMaximos) {
    r.Bytes = f.size();
    return Fallar(FalloImportacion::OriginalEnorme, 0, {}, QString::number(opciones.BytesMaximos));
  }
  QCryptographicHash huella(QCryptographicHash::Sha256);
  if (!huella.addData(&f) || f.error() != QFileDevice::NoError)
    return Fallar(FalloImportacion::NoLegible, 0);
  original = DatosOriginal{huella.result().toHex(), QFileInfo(ruta).fileName(), tipo, f.size()};
  ConocerOriginalFichero(original, ruta);
  const auto clave = opciones.Claves.constFind(ruta);
  if (clave != opciones.Claves.cend()) PonerClaveOriginal(original.Sha256, *clave);
  return true;
}

// Page `pagina` of the original in hand, as a page of the document: a file holding its
// reference.
bool Importacion::Referencia(int pagina, const QString& texto, const QByteArray& palabras) {
  const QString destino = CrearFicheroPrivado(carpeta, QStringLiteral("pagina-"),
                                              QStringLiteral(".ref"));
  if (destino.isEmpty()) return Fallar(FalloImportacion::NoEscrito, pagina, {}, Nativa(carpeta));
  const QByteArray datos = EscribirReferencia(ReferenciaOriginal{original, 0, pagina});
  QFile f(destino);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(datos) != datos.size() ||
      !f.flush()) {
    const QString detalle = f.errorString();
    f.close();
    f.remove();
    return Fallar(FalloImportacion::NoEscrito, pagina, {}, detalle);
  }
  f.close();
  return Hecha(PaginaNueva{destino, texto, palabras});
}

bool Importacion::Jpeg(const QString& ruta) {
  avance.Paginas = 1;
  if (!Admitir(1)) return false;
  QFile fichero(ruta);
  if (!fichero.open(QIODevice::ReadOnly)) return Fallar(FalloImportacion::NoLegible, 0);
  if (fichero.size() > BytesMaximosJpeg) return Fallar(FalloImportacion::PaginaEnorme, 1);
  const QByteArray datos = fichero.readAll();
  fichero.close();
  // The bytes are checked once and the same bytes are stored: no second read can differ.
  if (ComprobarJpeg(datos) != EstadoJpeg::Completo)
    return Fallar(FalloImportacion::PaginaDanada, 0);
  QBuffer bufer;
  bufer.setData(datos);
  bufer.open(QIODevice::ReadOnly);
  QImageReader lector(&bufer, "jpeg");
  const QSize tamano = lector.size();
  if (!lector.canRead() || tamano.isEmpty()) return Fallar(FalloImportacion::PaginaDanada, 0);
  if (DemasiadoGrande(tamano)) return Fallar(FalloImportacion::PaginaEnorme, 1, tamano);

  // A JPEG file is already kept byte for byte as its page, as it always was: it needs no
  // separate original, and every reader decodes it as it is.
  const QString destino =
      CrearFicheroPrivado(carpeta, QStringLiteral("pagina-"), QStringLiteral(".jpg"));
  if (destino.isEmpty()) return Fallar(FalloImportacion::NoEscrito, 1, {}, Nativa(carpeta));
  QFile copia(destino);
  if (!copia.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      copia.write(datos) != datos.size() || !copia.flush()) {
    const QString detalle = copia.errorString();
    copia.close();
    copia.remove();
    return Fallar(FalloImportacion::NoEscrito, 1, {}, detalle);
  }
  copia.close();
  return Hecha(PaginaNueva{destino, {}, {}});
}

// PNG and TIFF: every image of the file is a page.
bool Importacion::Imagenes(const QString& ruta, Clase clase) {
  // A page up to the program's bound is read: the reader's own default stops at 128 MB, a
  // 600 dpi A4 colour page.
  PrepararLectorImagenes();
  QFile dispositivo(ruta);
  if (!dispositivo.open(QIODevice::ReadOnly)) return Fallar(FalloImportacion::NoLegible, 0);
  QImageReader lector(&dispositivo, clase == Clase::Tiff ? "tiff" : "png");
  // A page is always shown as it is stored: the rotation a file asks for is applied.
  lector.setAutoTransform(true);
  int paginas = 1;
  int danada = 0;
  if (clase == Clase::Tiff) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return Fallar(FalloImportacion::NoLegible, 0);
    paginas = PaginasTiff(f, &danada);
    if (paginas < 0) paginas = lector.imageCount();
    if (danada == 1 && paginas <= 1) return Fallar(FalloImportacion::PaginaDanada, 0);
  }
  if (paginas <= 0 || !lector.canRead()) {
    if (lector.error() == QImageReader::DeviceError) return Fallar(FalloImportacion::NoLegible, 0);
    return Fallar(FalloImportacion::PaginaDanada, 0);
  }
  avance.Paginas = paginas;
  int tomadas = paginas;
  if (!PaginasQueCaben(paginas, &tomadas)) return false;
  if (!Original(ruta, clase == Clase::Tiff ? QStringLiteral("image/tiff")
                                            : QStringLiteral("image/png")))
    return false;
  for (int i = 0; i < tomadas; ++i) {
    if (i + 1 == danada) return Fallar(FalloImportacion::PaginaDanada, danada);
    const int pagina = i + 1;
    if (!Admitir(pagina)) return false;
    // The TIFF decoder opens the file again from where the device stands when it moves to
    // another page: it must stand at the start.
    if (i > 0 && (!dispositivo.seek(0) || !lector.jumpToImage(i)))
      return Fallar(FalloImportacion::PaginaDanada, pagina);
    const QSize tamano = lector.size();
    if (tamano.isEmpty()) return Fallar(FalloImportacion::PaginaDanada, pagina);
    if (DemasiadoGrande(tamano)) return Fallar(FalloImportacion::PaginaEnorme, pagina, tamano);
    // The decoder's own bound on what it allocates would refuse a large 16-bit page as if it
    // were damaged; it is a page too large.
    const QImage::Format formato = lector.imageFormat();
    const int bits = formato == QImage::Format_Invalid
                         ? 32
                         : QImage::toPixelFormat(formato).bitsPerPixel();
    if (qint64(tamano.width()) * tamano.height() * bits / 8 > 256LL * 1024 * 1024)
      return Fallar(FalloImportacion::PaginaEnorme, pagina, tamano);
    QImage imagen;
    if ((clase == Clase::Tiff && !dispositivo.seek(0)) || !lector.read(&imagen) ||
        imagen.isNull()) {
      return Fallar(lector.error() == QImageReader::UnsupportedFormatError
                        ? FalloImportacion::PaginaNoAdmitida
                        : FalloImportacion::PaginaDanada,
                    paginas > 1 ? pagina : 0);
    }
    // Decoded whole to be known sound; the original is what is kept.
    imagen = QImage();
    if (!Referencia(pagina)) return false;
  }
  return true;
}

// One page of a PDF measured and its text and words taken, the words placed on the page as it
// is drawn at PppPaginasPdf: nothing is drawn.
bool MedirPaginaPdf(const pdf::DocumentoPdf& documento, int indice, Hecho& hecho) {
  const QSizeF puntos = documento.Tamano(indice);
  if (puntos.isEmpty()) {
    hecho.Fallo = FalloImportacion::PaginaDanada;
    return false;
  }
  const double escala = PppPaginasPdf / 72.0;
  const QSize tamano(int(std::ceil(std::min(puntos.width() * escala, 1e9))),
                     int(std::ceil(std::min(puntos.height() * escala, 1e9))));
  if (DemasiadoGrande(tamano)) {
    hecho.Fallo = FalloImportacion::PaginaEnorme;
    hecho.Tamano = tamano;
    return false;
  }
  QList<pdf::PalabraPdf> suyas;
  const QString texto = documento.TextoYPalabras(indice, &suyas);
  QByteArray palabras;
  if (!texto.isEmpty()) {
    QList<PalabraPagina> lista;
    const QRect pagina(QPoint(0, 0), tamano);
    for (const pdf::PalabraPdf& p : suyas) {
      const QRectF c = p.Caja;
      const QRect caja = QRectF(c.x() * escala, c.y() * escala, c.width() * escala,
                                c.height() * escala)
                             .toAlignedRect()
                             .intersected(pagina);
      if (!caja.isEmpty()) lista.append(PalabraPagina{p.Texto, caja});
    }
    palabras = CodificarPalabras(tamano, lista);
  }
  hecho.Pagina.Texto = texto;
  hecho.Pagina.Palabras = palabras;
  return true;
}

bool Importacion::Pdf(const QString& ruta) {
  pdf::EstadoPdf estado;
  std::unique_ptr<pdf::DocumentoPdf> documento =
      pdf::DocumentoPdf::Abrir(ruta, &estado, opciones.Claves.value(ruta));
  switch (estado) {
    case pdf::EstadoPdf::Correcto: break;
    case pdf::EstadoPdf::NoLegible: return Fallar(FalloImportacion::NoLegible, 0);
    case pdf::EstadoPdf::Danado: return Fallar(FalloImportacion::PdfDanado, 0);
    case pdf::EstadoPdf::ConClave: return Fallar(FalloImportacion::PdfConClave, 0);
  }
  const int paginas = documento->Paginas();
  if (paginas <= 0) return Fallar(FalloImportacion::PdfDanado, 0);
  avance.Paginas = paginas;
  // A file with more pages than fit is told at once, before its pages are read.
  int tomadas = paginas;
  if (!PaginasQueCaben(paginas, &tomadas)) return false;
  if (!Original(ruta, QStringLiteral("application/pdf"))) return false;
  // The file's own script and embedded files are kept with it and never run: only its pages'
  // sizes and text are read here, and its pages are drawn by the PDF library alone.
  // Two threads read the pages' text, each with the file opened on its own (the library's
  // documents are not shared between threads), each taking the next page not yet taken; the
  // references are written in order once both are done, up to the first page that failed.
  std::vector<Hecho> hechos(static_cast<size_t>(tomadas));
  std::atomic<int> siguiente{0};
  std::atomic<bool> parar{false};
  std::atomic<int> leidas{0};
  bool parado = false;
  // Only this thread tells the progress and asks whether to go on.
  const auto trabajar = [&](const pdf::DocumentoPdf& doc, bool principal) {
    for (int i = siguiente++; i < tomadas && !parar; i = siguiente++) {
      if (!MedirPaginaPdf(doc, i, hechos[size_t(i)])) parar = true;
      ++leidas;
      if (principal) {
        avance.Pagina = leidas;
        if (!Seguir()) parado = parar = true;
      }
    }
  };
  std::thread ayudante;
  if (std::clamp(QThread::idealThreadCount(), 1, 2) > 1 && tomadas > 8) {
    ayudante = std::thread([&] {
      pdf::EstadoPdf e;
      const std::unique_ptr<pdf::DocumentoPdf> propio =
          pdf::DocumentoPdf::Abrir(ruta, &e, opciones.Claves.value(ruta));
      if (propio) trabajar(*propio, false);
    });
  }
  trabajar(*documento, true);
  if (ayudante.joinable()) ayudante.join();
  if (parado) return Fallar(FalloImportacion::Parado, leidas);
  avance.Pagina = 0;
  for (int i = 0; i < tomadas; ++i) {
    const Hecho& hecho = hechos[size_t(i)];
    if (hecho.Fallo != FalloImportacion::Ninguno) return Fallar(hecho, i + 1);
    if (!Referencia(i + 1, hecho.Pagina.Texto, hecho.Pagina.Palabras)) return false;
  }
  return true;
}

// A page drawn at 300 dpi is a picture of 35 MB or more, allocated and freed page after page.
// The C library serves blocks above 32 MB straight from the system and gives them back at once,
// so every page would be faulted into memory anew, which costs more than drawing it (three
// times as long, measured). Blocks up to 64 MB are kept in the process's heap instead, and
// up to 128 MB of freed heap is kept for the next page; set once, for the whole process.
void AjustarMemoria() {
#if defined(__GLIBC__)
  static const bool hecho = [] {
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    return true;
  }();
  (void)hecho;
#endif
}

}  // namespace

ResultadoImportacion ImportarFicheros(const QStringList& ficheros, const QString& carpeta,
                                      int existentes, const SeguirImportacion& seguir,
                                      const OpcionesImportacion& opciones) {
  AjustarMemoria();
  Importacion imp{carpeta, existentes, seguir, opciones, {}, {}, {}};
  imp.avance.Ficheros = int(ficheros.size());
  for (qsizetype n = 0; n < ficheros.size(); ++n) {
    const QString& ruta = ficheros.at(n);
    imp.avance.Fichero = int(n) + 1;
    imp.avance.Nombre = QFileInfo(ruta).fileName();
    imp.avance.Pagina = 0;
    imp.avance.Paginas = 0;
    imp.r.Fichero = ruta;
    if (!imp.Seguir()) {
      imp.Fallar(FalloImportacion::Parado, 0);
      break;
    }
    QByteArray cabeza;
    {
      QFile f(ruta);
      if (!f.open(QIODevice::ReadOnly)) {
        imp.Fallar(FalloImportacion::NoLegible, 0);
        break;
      }
      cabeza = f.read(1024);
    }
    Clase clase = ClaseDeContenido(cabeza);
    bool bien = false;
    switch (clase) {
      case Clase::Jpeg: bien = imp.Jpeg(ruta); break;
      case Clase::Png:
      case Clase::Tiff: bien = imp.Imagenes(ruta, clase); break;
      case Clase::Pdf: bien = imp.Pdf(ruta); break;
      case Clase::Desconocida:
        // Under a known name the file is taken for what it claims, and is damaged.
        switch (ClaseDeNombre(ruta)) {
          case Clase::Pdf: imp.Fallar(FalloImportacion::PdfDanado, 0); break;
          case Clase::Desconocida: imp.Fallar(FalloImportacion::FormatoDesconocido, 0); break;
          default: imp.Fallar(FalloImportacion::PaginaDanada, 0); break;
        }
        break;
    }
    if (!bien) break;
  }
  if (imp.r.Fallo == FalloImportacion::Parado) {
    BorrarPaginas(imp.r.Paginas);
    imp.r.Paginas.clear();
  } else if (imp.r.Fallo == FalloImportacion::Ninguno) {
    imp.r.Fichero.clear();
  }
  return imp.r;
}

void BorrarPaginas(const QList<PaginaNueva>& paginas) {
  for (const PaginaNueva& p : paginas) QFile::remove(p.Fichero);
}

QString TextoFalloImportacion(const ResultadoImportacion& r) {
  const QString fichero = Nativa(r.Fichero);
  const QString pagina = QString::number(r.Pagina);
  switch (r.Fallo) {
    case FalloImportacion::Ninguno:
    case FalloImportacion::Parado:
      return {};
    case FalloImportacion::FormatoDesconocido:
      return Traduccion.SustMen(101, 70).arg(fichero);
    case FalloImportacion::PdfDanado:
      return Traduccion.SustMen(101, 71).arg(fichero);
    case FalloImportacion::PdfConClave:
      return Traduccion.SustMen(101, 72).arg(fichero);
    case FalloImportacion::PaginaDanada:
      return r.Pagina > 0 ? Traduccion.SustMen(101, 73).arg(fichero, pagina)
                          : Traduccion.SustMen(101, 74).arg(fichero);
    case FalloImportacion::PaginaNoAdmitida:
      return Traduccion.SustMen(101, 75).arg(fichero, pagina);
    case FalloImportacion::PaginaEnorme:
      return Traduccion.SustMen(101, 76)
          .arg(fichero, pagina,
               r.Tamano.isEmpty() ? QStringLiteral("?") : QString::number(r.Tamano.width()),
               r.Tamano.isEmpty() ? QStringLiteral("?") : QString::number(r.Tamano.height()),
               QString::number(PixelesMaximosPagina / 1'000'000));
    case FalloImportacion::DemasiadasPaginas:
      return Traduccion.SustMen(101, 77).arg(fichero, pagina);
    case FalloImportacion::OriginalEnorme:
      return Traduccion.SustMen(324, 10).arg(fichero, QString::number(r.Bytes),
                                             r.Detalle);
    case FalloImportacion::NoEscrito:
      return Traduccion.SustMen(101, 78).arg(fichero, pagina) + QLatin1Char('\n') + r.Detalle;
    case FalloImportacion::NoLegible:
      return Traduccion.SustMen(101, 79).arg(fichero);
  }
  return {};
}

QString FiltroImportacion() {
  return Traduccion.SustMen(101, 80) +
         QStringLiteral(" (*.pdf *.tif *.tiff *.png *.jpg *.jpeg);;") +
         QStringLiteral("PDF (*.pdf);;TIFF (*.tif *.tiff);;PNG (*.png);;JPEG (*.jpg *.jpeg)");
}
