#pragma once
// One document's image made into its text: decoded with a bound on its size, recognised, and
// described as the page rows the archive keeps (data/TextosDocumentos.h). Safe on any thread,
// with one Reconocedor per thread.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <atomic>

#include "data/TextosDocumentos.h"
#include "platform/ReconocimientoTexto.h"

// The bound recognition itself sets on a page.
constexpr qint64 PixelesMaximos = PixelesMaximosReconocimiento;
// Above this, an image that fails to decode is taken as too large rather than damaged.
constexpr qint64 PixelesGrandes = 50'000'000;
// Pages wider or higher than this are decoded smaller: more resolution than an A4 page at
// 600 dpi only slows the engine down.
constexpr int LadoMaximo = 7200;

// Decodes the bytes of an image into `imagen`, bounded by PixelesMaximos and LadoMaximo. *ppp
// gets its resolution in dots per inch as decoded (0 when the file does not say). The reason
// when it cannot: ImagenIlegible, ImagenEnorme.
MotivoSinTexto DecodificarPagina(const QByteArray& datos, QImage& imagen, int* ppp);

// How a document's recognition ended.
enum class FinReconocimiento {
  Hecho,           // the pages carry text or their reason for none
  SinDatosIdioma,  // nothing done: the language data is missing
  Cancelado,       // nothing done: stopped
};

// The page row of the image bytes of a document's page `numero`. An empty `datos` is SinImagen.
FinReconocimiento ReconocerImagen(Reconocedor& reconocedor, const QByteArray& datos,
                                  QList<TextoPagina>& paginas,
                                  const std::atomic<bool>* cancelar = nullptr, int numero = 1);
