/*
 * Builds a new PDF in memory by appending the requested pages one by one from their parsed source
 * files, then copies the written bytes out. A failure at any page drops the whole result, and
 * qpdf's exceptions end here as an error text.
 */
#include "platform/UnionPdf.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <map>
#include <memory>

namespace pdf {

QByteArray UnirPaginas(const QList<PaginaUnion>& paginas, QString* error) {
  try {
    QPDF salida;
    salida.emptyPDF();
    QPDFPageDocumentHelper destino(salida);
    // Each file is read once, and kept until the result is written: the pages copied refer to
    // its objects until then.
    std::map<const char*, std::unique_ptr<QPDF>> abiertos;
    for (const PaginaUnion& p : paginas) {
      // The key is the buffer's address, not its content: pages sharing one QByteArray share one
      // parse, opened with the first page's password, while equal bytes in another buffer are
      // parsed again.
      std::unique_ptr<QPDF>& origen = abiertos[p.Fichero.constData()];
      if (!origen) {
        origen = std::make_unique<QPDF>();
        origen->setSuppressWarnings(true);
        // qpdf reads from these bytes without copying them, so paginas must stay unchanged until
        // the write.
        origen->processMemoryFile("original", p.Fichero.constData(), size_t(p.Fichero.size()),
                                  p.Clave.isEmpty() ? nullptr : p.Clave.constData());
      }
      const std::vector<QPDFPageObjectHelper> suyas = QPDFPageDocumentHelper(*origen).getAllPages();
      // Checked before the conversion to an index: page 3 becomes index 2, and 0 would wrap round.
      if (p.Pagina < 1 || size_t(p.Pagina) > suyas.size()) {
        if (error) *error = QStringLiteral("page %1 is not in the file").arg(p.Pagina);
        return {};
      }
      destino.addPage(suyas.at(size_t(p.Pagina - 1)), false);
    }
    QPDFWriter escritor(salida);
    escritor.setOutputMemory();
    escritor.setStaticID(false);
    escritor.write();
    const std::shared_ptr<Buffer> bufer = escritor.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(bufer->getBuffer()),
                      qsizetype(bufer->getSize()));
  } catch (const std::exception& e) {
    if (error) *error = QString::fromLocal8Bit(e.what());
    return {};
  }
}

}  // namespace pdf
