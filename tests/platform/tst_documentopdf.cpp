// A PDF page's own text as the program keeps it: every word pdftotext finds on the page, on
// pages turned 0, 90, 180 and 270 degrees and on pages of mixed sizes, with each word's box on
// the page as it is shown; the same from the one reading the import makes, and in the text the
// import keeps with each page.

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtTest>

#include "documents/ImportacionPaginas.h"
#include "platform/DocumentoPdf.h"
#include "support/LecturaPdf.h"

namespace {

// Pages of `lineas` lines of numbered words each, in sizes taken in turn from `tamanos`.
bool EscribirPdf(const QString& ruta, const QList<QPageSize>& tamanos, int paginas) {
  QPdfWriter pdf(ruta);
  pdf.setResolution(72);
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setPageSize(tamanos.first());
  QPainter pintor(&pdf);
  QFont letra(QStringLiteral("Liberation Sans"));
  letra.setPixelSize(10);
  pintor.setFont(letra);
  int n = 0;
  for (int p = 0; p < paginas; ++p) {
    if (p > 0) {
      pdf.setPageSize(tamanos.at(p % tamanos.size()));
      if (!pdf.newPage()) return false;
    }
    const QSizeF puntos = tamanos.at(p % tamanos.size()).size(QPageSize::Point);
    // Words right up to the edges: a page turned a quarter loses those first.
    for (int y = 14; y < puntos.height() - 4; y += 14) {
      QString linea;
      for (int x = 0; x * 60 + 70 < puntos.width(); ++x)
        linea += QStringLiteral("w%1p%2 ").arg(++n).arg(p + 1);
      pintor.drawText(QPointF(4, y), linea.trimmed());
    }
  }
  return pintor.end();
}

QStringList Palabras(const QString& texto) {
  QStringList r = texto.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  r.sort();
  return r;
}

}  // namespace

class TstDocumentoPdf : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;

 private slots:
  void textoComoPdftotext_data() {
    QTest::addColumn<int>("giro");
    QTest::addColumn<QList<QPageSize>>("tamanos");
    const QList<QPageSize> a4{QPageSize(QPageSize::A4)};
    const QList<QPageSize> mezcla{QPageSize(QPageSize::A4), QPageSize(QPageSize::A5),
                                  QPageSize(QPageSize::Letter), QPageSize(QPageSize::A3),
                                  QPageSize(QSizeF(842, 400), QPageSize::Point)};
    for (int giro : {0, 90, 180, 270}) {
      QTest::addRow("A4 turned %d", giro) << giro << a4;
      QTest::addRow("mixed sizes turned %d", giro) << giro << mezcla;
    }
  }
  void textoComoPdftotext() {
    QFETCH(int, giro);
    QFETCH(QList<QPageSize>, tamanos);
    const QString recto = m_dir.filePath(QStringLiteral("recto.pdf"));
    const QString ruta = m_dir.filePath(QStringLiteral("girado%1.pdf").arg(giro));
    const int paginas = int(tamanos.size());
    QVERIFY(EscribirPdf(recto, tamanos, paginas));
    QVERIFY(EjecutarPoppler(QStringLiteral("qpdf"),
                            {recto, ruta, QStringLiteral("--rotate=+%1").arg(giro)}));
    pdf::EstadoPdf estado;
    const std::unique_ptr<pdf::DocumentoPdf> doc = pdf::DocumentoPdf::Abrir(ruta, &estado);
    QVERIFY(doc);
    QCOMPARE(doc->Paginas(), paginas);
    QStringList textos;
    for (int p = 0; p < paginas; ++p) {
      const QString esperado = SalidaPoppler(
          QStringLiteral("pdftotext"),
          {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"),
           QString::number(p + 1), QStringLiteral("-l"), QString::number(p + 1), ruta,
           QStringLiteral("-")});
      const QStringList deReferencia = Palabras(esperado);
      QVERIFY(deReferencia.size() > 50);
      QCOMPARE(Palabras(doc->Texto(p)), deReferencia);
      // Every word, with its box inside the page as shown.
      const QSizeF tamano = doc->Tamano(p);
      const QRectF hoja(QPointF(0, 0), tamano);
      QStringList cajas;
      for (const pdf::PalabraPdf& w : doc->Palabras(p)) {
        QVERIFY2(hoja.adjusted(-1, -1, 1, 1).contains(w.Caja),
                 qPrintable(QStringLiteral("%1 outside the page").arg(w.Texto)));
        cajas << w.Texto;
      }
      cajas.sort();
      QCOMPARE(cajas, deReferencia);
      // The import's one reading of the page gives the same text and the same words.
      QList<pdf::PalabraPdf> deUnaVez;
      QCOMPARE(Palabras(doc->TextoYPalabras(p, &deUnaVez)), deReferencia);
      QStringList unaVez;
      for (const pdf::PalabraPdf& w : deUnaVez) {
        QVERIFY2(hoja.adjusted(-1, -1, 1, 1).contains(w.Caja),
                 qPrintable(QStringLiteral("%1 outside the page").arg(w.Texto)));
        unaVez << w.Texto;
      }
      unaVez.sort();
      QCOMPARE(unaVez, deReferencia);
      const QSizeF propio = tamanos.at(p).size(QPageSize::Point);
      QCOMPARE(tamano.toSize(), (giro % 180 ? propio.transposed() : propio).toSize());
      textos << esperado;
    }
    // The text the import keeps with each page, the file taken as a document's original.
    QTemporaryDir paginasImportadas;
    const ResultadoImportacion r = ImportarFicheros({ruta}, paginasImportadas.path(), 0);
    QCOMPARE(r.Fallo, FalloImportacion::Ninguno);
    QCOMPARE(r.Paginas.size(), paginas);
    for (int p = 0; p < paginas; ++p)
      QCOMPARE(Palabras(r.Paginas.at(p).Texto), Palabras(textos.at(p)));
  }
};

QTEST_MAIN(TstDocumentoPdf)
#include "tst_documentopdf.moc"
