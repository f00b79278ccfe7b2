#include "printing/HojaRecuperacion.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include "base/Errores.h"
#include "base/Estado.h"
#include "platform/FicherosPrivados.h"
#include "platform/db/ClaveCifrado.h"

namespace {

constexpr int kForm = 313;
QString M(int n) { return Traduccion.SustMen(kForm, qint16(n)); }

void Fallo(int numero, const QString& texto) {
  Conexion.LimpiarErrores();
  PonerErrorEjecucion(numero, texto);
}

QFont Letra(double puntos, bool negrita, bool fija = false) {
  QFont f = fija ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                 : QFont(NombreLetraImpresion());
  f.setPointSizeF(puntos);
  f.setBold(negrita);
  return f;
}

// Points to the device's pixels.
double Px(QPaintDevice* d, double puntos) { return puntos * d->logicalDpiY() / 72.0; }

// The frame around the key, outside its text.
double MargenMarco(const QFont& letra, QPaintDevice* d) {
  return QFontMetricsF(letra, d).height() * 0.5;
}

}  // namespace

QStringList LineasClave(const QString& frase, const QFont& letra, QPaintDevice* dispositivo,
                        double ancho) {
  const QFontMetricsF fm(letra, dispositivo);
  // A line may break before a '-' or after a space. A hyphen that begins a line cannot be read
  // as the mark of a word cut at the line's end, as one that ended it could.
  QStringList piezas;
  QString pieza;
  for (const QChar c : frase) {
    if (c == u'-' && !pieza.isEmpty()) {
      piezas.append(pieza);
      pieza.clear();
    }
    pieza.append(c);
    if (c == u' ') {
      piezas.append(pieza);
      pieza.clear();
    }
  }
  if (!pieza.isEmpty()) piezas.append(pieza);

  QStringList lineas;
  QString linea;
  for (const QString& p : piezas) {
    if (fm.horizontalAdvance(linea + p) <= ancho) {
      linea += p;
      continue;
    }
    if (!linea.isEmpty()) lineas.append(linea);
    linea.clear();
    // A piece longer than a line is cut where the line is full.
    for (const QChar c : p) {
      if (!linea.isEmpty() && fm.horizontalAdvance(linea + c) > ancho) {
        lineas.append(linea);
        linea.clear();
      }
      linea.append(c);
    }
  }
  if (!linea.isEmpty()) lineas.append(linea);
  return lineas;
}

QList<BloqueHoja> ComponerHoja(const DatosHoja& datos, const QRectF& area,
                               QPaintDevice* dispositivo) {
  QList<BloqueHoja> bloques;
  const double hueco = Px(dispositivo, 6);
  double y = area.top();
  const auto anadir = [&](BloqueHoja::Clase clase, const QString& texto, const QFont& letra,
                          double x, double ancho, int banderas) {
    BloqueHoja b;
    b.Tipo = clase;
    b.Texto = texto;
    b.Letra = letra;
    b.Banderas = banderas;
    const QRectF medida = QFontMetricsF(letra, dispositivo)
                              .boundingRect(QRectF(0, 0, ancho, 1e9), banderas, texto);
    b.Caja = QRectF(x, y, ancho, medida.height());
    bloques.append(b);
    return b.Caja.height();
  };
  const int parrafo = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

  y += anadir(BloqueHoja::Titulo, M(1), Letra(18, true), area.left(), area.width(), parrafo);
  y += anadir(BloqueHoja::Parrafo, QStringLiteral("Karvolenta"), Letra(11, false), area.left(),
              area.width(), parrafo) +
       3 * hueco;

  // The archive's data, labels on the left.
  const QFont etiqueta = Letra(11, true);
  const QStringList etiquetas = {M(2), M(3), M(4)};
  double anchoEtiqueta = 0;
  for (const QString& e : etiquetas)
    anchoEtiqueta = qMax(anchoEtiqueta, QFontMetricsF(etiqueta, dispositivo).horizontalAdvance(e));
  anchoEtiqueta += 2 * hueco;
  const QString fecha = QLocale().toString(datos.Fecha, QLocale::LongFormat);
  const struct {
    QString Valor;
    QFont Letra;
    int Banderas;
  } valores[] = {
      // A path has no spaces to break at.
      {datos.Archivo, Letra(11, false), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere},
      {datos.Identidad, Letra(11, false, true), parrafo},
      {fecha, Letra(11, false), parrafo},
  };
  for (int i = 0; i < etiquetas.size(); ++i) {
    const double alto = anadir(BloqueHoja::Etiqueta, etiquetas.at(i), etiqueta, area.left(),
                               anchoEtiqueta, parrafo);
    const double altoValor =
        anadir(BloqueHoja::Valor, valores[i].Valor, valores[i].Letra, area.left() + anchoEtiqueta,
               area.width() - anchoEtiqueta, valores[i].Banderas);
    y += qMax(alto, altoValor) + hueco;
  }
  y += 2 * hueco;

  // The key, in a frame, each character in a fixed-width letter.
  y += anadir(BloqueHoja::Etiqueta, M(5), etiqueta, area.left(), area.width(), parrafo) + hueco;
  const QFont letraClave = Letra(14, true, true);
  const double margen = MargenMarco(letraClave, dispositivo);
  y += margen;
  const QStringList lineas =
      LineasClave(datos.Frase, letraClave, dispositivo, area.width() - 2 * margen);
  const double altoClave = anadir(BloqueHoja::Clave, lineas.join(u'\n'), letraClave,
                                  area.left() + margen, area.width() - 2 * margen,
                                  Qt::AlignLeft | Qt::AlignTop);
  bloques.last().Marco = true;
  y += altoClave + margen + hueco;
  QFont nota = Letra(9, false);
  nota.setItalic(true);
  y += anadir(BloqueHoja::Parrafo, M(6).arg(bd::cifrado::NormalizarFrase(datos.Frase).toUcs4().size()), nota, area.left(), area.width(),
              parrafo) +
       3 * hueco;

  y += anadir(BloqueHoja::Encabezado, M(7), Letra(13, true), area.left(), area.width(), parrafo) +
       hueco;
  for (int n : {8, 9})
    y += anadir(BloqueHoja::Parrafo, M(n), Letra(11, false), area.left(), area.width(), parrafo) +
         hueco;
  return bloques;
}

bool ImprimirHojaRecuperacion(const DatosHoja& datos, const DestinoImpresion& destino) {
  QPrinter impresora(QPrinter::HighResolution);
  if (destino.Pdf) {
    if (destino.FicheroPdf.isEmpty()) {
      Fallo(ErrorArgumentoInvalido, M(11));
      return false;
    }
    // The file holds the key: it is its owner's alone before the first byte of the sheet goes
    // in (the printer writes into the file as it finds it).
    QFile fichero(destino.FicheroPdf);
    if (!fichero.open(QIODevice::WriteOnly | QIODevice::Truncate) || !HacerPrivado(fichero)) {
      Fallo(ErrorAccesoFichero, TextoFicheroNoEscribible(destino.FicheroPdf));
      return false;
    }
    fichero.close();
    impresora.setOutputFormat(QPrinter::PdfFormat);
    impresora.setOutputFileName(destino.FicheroPdf);
    impresora.setCreator(QStringLiteral("Karvolenta"));
  } else {
    const QPrinterInfo info = QPrinterInfo::printerInfo(destino.Nombre);
    if (info.isNull()) {
      Fallo(ErrorArgumentoInvalido, M(12)
                                        .arg(destino.Nombre));
      return false;
    }
    impresora.setPrinterName(info.printerName());
  }
  if (destino.PapelA4 || destino.Pdf) impresora.setPageSize(QPageSize(QPageSize::A4));
  impresora.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
  impresora.setCopyCount(1);
  impresora.setDocName(M(1));

  QPainter pintor;
  const auto cancelar = [&] {
    impresora.abort();
    if (pintor.isActive()) pintor.end();
    if (destino.Pdf) QFile::remove(destino.FicheroPdf);
  };
  if (!pintor.begin(&impresora)) {
    cancelar();
    Fallo(ErrorAccesoFichero, destino.Pdf ? TextoFicheroNoEscribible(destino.FicheroPdf)
                                          : M(13));
    return false;
  }
  const QRectF area = impresora.pageLayout().paintRectPixels(impresora.resolution());
  const QList<BloqueHoja> bloques =
      ComponerHoja(datos, QRectF(QPointF(0, 0), area.size()), &impresora);
  for (const BloqueHoja& b : bloques) {
    pintor.setFont(b.Letra);
    pintor.drawText(b.Caja, b.Banderas, b.Texto);
    if (b.Marco) {
      const double m = MargenMarco(b.Letra, &impresora);
      QPen pluma(Qt::black);
      pluma.setWidthF(Px(&impresora, 1));
      pintor.setPen(pluma);
      pintor.drawRect(b.Caja.adjusted(-m, -m, m, m));
    }
  }
  if (!pintor.end()) {
    cancelar();
    Fallo(ErrorAccesoFichero, M(14));
    return false;
  }
  return true;
}
