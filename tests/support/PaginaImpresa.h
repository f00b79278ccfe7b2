#pragma once
// A page as a scanner would give it: a strip of an A4 page (its full width) with lines of
// text in 12 point Liberation Serif, black on white, at the resolution asked for.

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QStringList>

// `cajas`, when given, gets the place of each line on the image.
inline QImage PaginaImpresa(const QStringList& lineas, int ppp = 300,
                            QList<QRect>* cajas = nullptr) {
  const double escala = ppp / 300.0;
  QImage img(int(2480 * escala), int((180 + 70 * int(lineas.size())) * escala),
             QImage::Format_RGB32);
  img.fill(Qt::white);
  img.setDotsPerMeterX(int(ppp / 0.0254));
  img.setDotsPerMeterY(int(ppp / 0.0254));
  QPainter p(&img);
  QFont letra(QStringLiteral("Liberation Serif"));
  letra.setPointSize(12);
  p.setFont(letra);
  p.setPen(Qt::black);
  int y = int(120 * escala);
  for (const QString& l : lineas) {
    p.drawText(QPoint(int(150 * escala), y), l);
    if (cajas)
      cajas->append(QRect(int(150 * escala), y - p.fontMetrics().ascent(),
                          p.fontMetrics().horizontalAdvance(l), p.fontMetrics().height()));
    y += int(70 * escala);
  }
  return img;
}

// The page as the JPEG file a scan leaves, its resolution stated in it.
inline QByteArray JpegPaginaImpresa(const QStringList& lineas, int ppp = 300) {
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  QImageWriter escritor(&b, "jpeg");
  escritor.setQuality(85);
  if (!escritor.write(PaginaImpresa(lineas, ppp))) return {};
  return datos;
}
