#include "platform/ReconocimientoTexto.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/renderer.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QImageWriter>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <cstdio>
#include <memory>

#include "platform/FicherosPrivados.h"
#include "platform/ImagenPagina.h"

namespace {

// A resolution the file states is believed only within what the engine itself believes of one:
// outside it (the 1 of a file that states only the pixels' shape, a stray 10000) the page would
// come out the size of a wall or of a stamp, and the engine would judge the letters by a size
// of its own instead.
constexpr int PppSinDato = 300;
constexpr int PppMinimo = 70;
constexpr int PppMaximo = 2400;

struct BorrarPix {
  void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPropio = std::unique_ptr<Pix, BorrarPix>;

// What the engine's stop question reaches: the caller's function and the progress the engine
// keeps in its monitor.
struct Vigilancia {
  const std::function<bool(int)>* seguir = nullptr;
  const tesseract::ETEXT_DESC* monitor = nullptr;
  bool parado = false;
};

// Asked by the engine before each word it recognises.
bool PararReconocimiento(void* datos, int) {
  auto* v = static_cast<Vigilancia*>(datos);
  if (!v->parado && !(*v->seguir)(v->monitor->progress)) v->parado = true;
  return v->parado;
}

// A new file beside the destination, made now so that nobody else takes its name; the engine
// is given its name without ".pdf" (it adds the extension itself). The random part also keeps
// the name from ever being "-" or "stdout", which the engine would take for its standard
// output. Empty when the folder takes no new file.
QString ReservarProvisional(const QString& destino, QString* base) {
  for (int intento = 0; intento < 16; ++intento) {
    const QString nombre =
        destino + QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate(), 36);
    QFile f(nombre + QStringLiteral(".pdf"));
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      // The engine writes the page deciphered into it: the user's alone, or the shared
      // folder's, from now on.
      AplicarPermisosCarpeta(f);
      *base = nombre;
      return f.fileName();
    }
    if (!f.exists()) break;
  }
  return {};
}

// The engine writes through the C library and never looks at the file's closing: a disk that
// filled up on the last buffer would go unnoticed. A PDF ends with its end-of-file mark, so the
// file is read back for it, and put on the disk before it takes the destination's place.
bool PdfCompleto(const QString& ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly) || f.size() < 64 || !f.seek(f.size() - 16)) return false;
  if (!f.read(16).trimmed().endsWith("%%EOF")) return false;
  return ::fsync(f.handle()) == 0;
}

// The engine's parallel sections (OpenMP) start a team of threads for every page, one per core,
// and so does each of the several pages recognised at once, each on a thread of its own: they
// would fight over the cores and take several times as long. The page's own thread runs every
// such section alone, then: the recognition's threads decide how many cores it uses. The
// setting belongs to the calling thread only (the window's threads are not touched), and an
// OMP_THREAD_LIMIT of the user's is left to say how many the engine takes.
void UnHiloPorPagina() {
  static const bool limiteDelUsuario = qEnvironmentVariableIsSet("OMP_THREAD_LIMIT");
  if (!limiteDelUsuario) omp_set_max_active_levels(0);
}

}  // namespace

struct Reconocedor::Datos {
  tesseract::TessBaseAPI api;
  bool iniciado = false;
  QString idiomas = QStringLiteral("cat+spa");
};

Reconocedor::Reconocedor() : d(std::make_unique<Datos>()) {}

Reconocedor::~Reconocedor() {
  if (d->iniciado) d->api.End();
}

bool Reconocedor::Iniciar(QString* error, const QString& idiomas) {
  if (d->iniciado) return true;
  d->idiomas = idiomas;
  // The engine's own search for its data: TESSDATA_PREFIX, else where the package puts it.
  if (d->api.Init(nullptr, idiomas.toUtf8().constData(), tesseract::OEM_LSTM_ONLY) != 0) {
    if (error) *error = QStringLiteral("the language data %1 is not installed").arg(idiomas);
    return false;
  }
  d->iniciado = true;
  // A page of a document, in blocks of text: the engine's own choice of layout.
  d->api.SetPageSegMode(tesseract::PSM_AUTO);
  return true;
}

TextoReconocido Reconocedor::Reconocer(const QImage& pagina, EstadoReconocimiento* estado,
                                       int ppp, const std::atomic<bool>* cancelar) {
  TextoReconocido r;
  const auto poner = [estado](EstadoReconocimiento e) {
    if (estado) *estado = e;
  };
  // The languages asked for at first, tried again: their data may have been installed since.
  if (!d->iniciado && !Iniciar(nullptr, d->idiomas)) {
    poner(EstadoReconocimiento::SinDatosIdioma);
    return r;
  }
  if (pagina.isNull() || pagina.width() < 3 || pagina.height() < 3) {
    poner(EstadoReconocimiento::ImagenInvalida);
    return r;
  }
  // Eight-bit grey: what the engine reads best, and a quarter of a colour page's memory.
  const QImage gris = pagina.convertToFormat(QImage::Format_Grayscale8);
  d->api.SetImage(gris.constBits(), gris.width(), gris.height(), 1, int(gris.bytesPerLine()));
  if (ppp > 0) d->api.SetSourceResolution(ppp);
  tesseract::ETEXT_DESC monitor;
  const std::function<bool(int)> seguir = [cancelar](int) { return !cancelar->load(); };
  Vigilancia vigilancia{&seguir, &monitor};
  if (cancelar) {
    monitor.cancel = PararReconocimiento;
    monitor.cancel_this = &vigilancia;
  }
  UnHiloPorPagina();
  const int fallo = d->api.Recognize(cancelar ? &monitor : nullptr);
  if (vigilancia.parado || (cancelar && cancelar->load())) {
    d->api.Clear();
    poner(EstadoReconocimiento::Parado);
    return r;
  }
  if (fallo != 0) {
    d->api.Clear();
    poner(EstadoReconocimiento::Fallido);
    return r;
  }
  const std::unique_ptr<char[]> texto(d->api.GetUTF8Text());
  if (texto) r.Texto = QString::fromUtf8(texto.get());
  std::unique_ptr<tesseract::ResultIterator> it(d->api.GetIterator());
  if (it) {
    do {
      const std::unique_ptr<char[]> palabra(it->GetUTF8Text(tesseract::RIL_WORD));
      if (!palabra) continue;
      int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      it->BoundingBox(tesseract::RIL_WORD, &x1, &y1, &x2, &y2);
      r.Palabras.append({QString::fromUtf8(palabra.get()),
                         QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)),
                         it->Confidence(tesseract::RIL_WORD)});
    } while (it->Next(tesseract::RIL_WORD));
  }
  d->api.Clear();
  poner(EstadoReconocimiento::Hecho);
  return r;
}

EstadoReconocimiento Reconocedor::PdfBuscable(const QString& FicheroImagen, const QString& Destino,
                                              const std::function<bool(int)>& seguir) {
  using E = EstadoReconocimiento;
  const auto sigue = [&seguir](int porcentaje) { return !seguir || seguir(porcentaje); };
  if (!d->iniciado && !Iniciar(nullptr, d->idiomas)) return E::SinDatosIdioma;
  if (FicheroImagen.isEmpty() || Destino.isEmpty()) return E::ImagenInvalida;
  // The picture as it is seen: one its file asks to be turned (EXIF) goes in turned, in a
  // private file of its own; the library here reads the bytes as stored.
  const CabeceraPagina cabecera = LeerCabeceraPaginaFichero(FicheroImagen);
  QTemporaryFile girada(QDir::tempPath() + QStringLiteral("/karvolenta-XXXXXX.jpg"));
  QString origen = FicheroImagen;
  if (cabecera.Estado == EstadoImagenPagina::Correcta && cabecera.Transformacion != 0) {
    const ImagenPagina leida = LeerImagenPaginaFichero(FicheroImagen);
    if (leida.Estado != EstadoImagenPagina::Correcta || !girada.open()) return E::ImagenInvalida;
    QImageWriter escritor(&girada, "jpeg");
    escritor.setQuality(90);
    if (!escritor.write(leida.Imagen) || !girada.flush()) return E::ImagenInvalida;
    origen = girada.fileName();
  }
  const QByteArray nombreImagen = QFile::encodeName(origen);
  // The size from the header first: an image larger than recognition takes is never decoded.
  l_int32 formato = 0, ancho = 0, alto = 0;
  if (pixReadHeader(nombreImagen.constData(), &formato, &ancho, &alto, nullptr, nullptr,
                    nullptr) != 0 ||
      qint64(ancho) * alto > PixelesMaximosReconocimiento)
    return E::ImagenInvalida;
  const PixPropio pix(pixRead(nombreImagen.constData()));
  if (!pix || pixGetWidth(pix.get()) < 3 || pixGetHeight(pix.get()) < 3) return E::ImagenInvalida;
  // The renderer sizes the page by the vertical resolution alone: the page's true one (a page
  // drawn at 300 dpi by an older version says 96), 300 dpi when it is unknown.
  const QSize tamano(pixGetWidth(pix.get()), pixGetHeight(pix.get()));
  int ppp = qRound(ResolucionPagina(tamano, pixGetYRes(pix.get())));
  if (ppp < PppMinimo || ppp > PppMaximo) ppp = PppSinDato;
  if (!sigue(0)) return E::Parado;

  // The renderer takes the page's text from the engine and the picture from the named file:
  // a JPEG file is embedded as it is, anything else is compressed anew.
  d->api.SetInputName(nombreImagen.constData());
  d->api.SetImage(pix.get());
  d->api.SetSourceResolution(ppp);
  const auto limpiar = qScopeGuard([this] {
    d->api.Clear();
    d->api.SetInputName("");
  });
  tesseract::ETEXT_DESC monitor;
  Vigilancia vigilancia{&seguir, &monitor};
  if (seguir) {
    monitor.cancel = PararReconocimiento;
    monitor.cancel_this = &vigilancia;
  }
  UnHiloPorPagina();
  const bool reconocido = d->api.Recognize(&monitor) == 0;
  // The layout is found before the first word is asked about: a stop meanwhile is seen here.
  if (vigilancia.parado || !sigue(100)) return E::Parado;
  if (!reconocido) return E::Fallido;

  QString base;
  const QString provisional = ReservarProvisional(Destino, &base);
  if (provisional.isEmpty()) return E::NoEscrito;
  auto quitar = qScopeGuard([&provisional] { QFile::remove(provisional); });
  {
    // Its font, which carries no glyph of its own (the text is unseen), is in the language
    // data's folder.
    tesseract::TessPDFRenderer pdf(QFile::encodeName(base).constData(), d->api.GetDatapath());
    const QByteArray titulo = QFileInfo(Destino).completeBaseName().toUtf8();
    if (!pdf.happy()) return E::NoEscrito;
    if (!pdf.BeginDocument(titulo.constData()) || !pdf.AddImage(&d->api) || !pdf.EndDocument())
      return pdf.happy() ? E::Fallido : E::NoEscrito;
    if (!pdf.happy()) return E::NoEscrito;
  }  // the file is closed here
  if (!PdfCompleto(provisional)) return E::NoEscrito;
  // A file replaced keeps its permissions, as a saved file does.
  const QFileInfo anterior(Destino);
  if (anterior.isFile()) QFile::setPermissions(provisional, anterior.permissions());
  if (std::rename(QFile::encodeName(provisional).constData(),
                  QFile::encodeName(Destino).constData()) != 0)
    return E::NoEscrito;
  quitar.dismiss();
  return E::Hecho;
}
