#include "platform/DocumentoPdf.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QFile>

namespace pdf {

namespace {

// The library writes its complaints about a damaged file to the standard error; the caller
// reports the failure in the user's words instead.
void Silencio(const QString&, const QVariant&) {}

void SilenciarLibreria() {
  // A local static is initialised once, even when several threads open their first files together.
  static const bool hecho = [] {
    Poppler::setDebugErrorFunction(&Silencio, QVariant());
    return true;
  }();
  (void)hecho;
}

}  // namespace

struct DocumentoPdf::Datos {
  std::unique_ptr<Poppler::Document> documento;
};

DocumentoPdf::DocumentoPdf() : d(std::make_unique<Datos>()) {}
DocumentoPdf::~DocumentoPdf() = default;

std::unique_ptr<DocumentoPdf> DocumentoPdf::Abrir(const QString& ruta, EstadoPdf* estado,
                                                   const QByteArray& clave) {
  SilenciarLibreria();
  {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
      *estado = EstadoPdf::NoLegible;
      return nullptr;
    }
  }
  std::unique_ptr<Poppler::Document> documento = Poppler::Document::load(ruta);
  if (documento && documento->isLocked() && !clave.isEmpty()) documento->unlock(clave, clave);
  return Envolver(documento.release(), estado);
}

std::unique_ptr<DocumentoPdf> DocumentoPdf::AbrirDatos(const QByteArray& datos, EstadoPdf* estado,
                                                       const QByteArray& clave) {
  SilenciarLibreria();
  std::unique_ptr<Poppler::Document> documento = Poppler::Document::loadFromData(datos);
  // A password opens as the owner's or the user's: either lets the pages be drawn.
  if (documento && documento->isLocked() && !clave.isEmpty()) documento->unlock(clave, clave);
  return Envolver(documento.release(), estado);
}

bool DocumentoPdf::Cifrado() const { return d->documento->isEncrypted(); }

std::unique_ptr<DocumentoPdf> DocumentoPdf::Envolver(void* abierto, EstadoPdf* estado) {
  std::unique_ptr<Poppler::Document> documento(static_cast<Poppler::Document*>(abierto));
  if (!documento) {
    *estado = EstadoPdf::Danado;
    return nullptr;
  }
  if (documento->isLocked()) {
    *estado = EstadoPdf::ConClave;
    return nullptr;
  }
  documento->setRenderBackend(Poppler::Document::SplashBackend);
  documento->setRenderHint(Poppler::Document::Antialiasing);
  documento->setRenderHint(Poppler::Document::TextAntialiasing);
  documento->setPaperColor(Qt::white);
  std::unique_ptr<DocumentoPdf> resultado(new DocumentoPdf);
  resultado->d->documento = std::move(documento);
  *estado = EstadoPdf::Correcto;
  return resultado;
}

int DocumentoPdf::Paginas() const { return d->documento->numPages(); }

QSizeF DocumentoPdf::Tamano(int pagina) const {
  const std::unique_ptr<Poppler::Page> p = d->documento->page(pagina);
  return p ? p->pageSizeF() : QSizeF();
}

QImage DocumentoPdf::Dibujar(int pagina, double ppp) const {
  const std::unique_ptr<Poppler::Page> p = d->documento->page(pagina);
  // Points are 1/72 inch: a page 595 points wide at 144 ppp gives about 1190 pixels.
  return p ? p->renderToImage(ppp, ppp) : QImage();
}

QString DocumentoPdf::Texto(int pagina) const {
  const std::unique_ptr<Poppler::Page> p = d->documento->page(pagina);
  if (!p) return {};
  // The whole page, in any rotation: with no area the library takes the page's box unturned,
  // which on a page turned a quarter cuts away what lies outside it. An area larger than any
  // page, in the turned page's own coordinates, keeps every word.
  return p->text(QRectF(-1e5, -1e5, 2e5, 2e5)).trimmed();
}

QList<PalabraPdf> DocumentoPdf::Palabras(int pagina) const {
  QList<PalabraPdf> palabras;
  const std::unique_ptr<Poppler::Page> p = d->documento->page(pagina);
  if (!p) return palabras;
  for (const auto& caja : p->textList()) {
    const QString texto = caja->text().trimmed();
    if (!texto.isEmpty()) palabras.append(PalabraPdf{texto, caja->boundingBox()});
  }
  return palabras;
}

QString DocumentoPdf::TextoYPalabras(int pagina, QList<PalabraPdf>* palabras) const {
  palabras->clear();
  const std::unique_ptr<Poppler::Page> p = d->documento->page(pagina);
  if (!p) return {};
  QString texto;
  for (const auto& caja : p->textList()) {
    const QString palabra = caja->text();
    texto += palabra;
    // The library links each word to the next one of its line; a word without one ends it.
    if (!caja->nextWord())
      texto += QLatin1Char('\n');
    else if (caja->hasSpaceAfter())
      texto += QLatin1Char(' ');
    const QString limpia = palabra.trimmed();
    if (!limpia.isEmpty()) palabras->append(PalabraPdf{limpia, caja->boundingBox()});
  }
  return texto.trimmed();
}

}  // namespace pdf
