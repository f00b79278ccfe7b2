#pragma once
// A page as the scanner writes it, for the benches that show documents.

#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

// Something like a scanned letter: lines of dark "words", a photograph and the scanner's noise,
// so that each file is as large and as costly to decode as a real one.
inline bool EscribirPagina(const QString& ruta, quint32 semilla) {
  QImage img(2480, 3508, QImage::Format_RGB32);
  img.fill(QColor(250, 249, 245));
  QPainter p(&img);
  QRandomGenerator g(semilla);
  for (int y = 300; y < 3200; y += 60) {
    int x = 250;
    while (x < 2200) {
      const int palabra = 40 + int(g.bounded(160));
      p.fillRect(x, y, palabra, 32, QColor(20, 20, 30));
      x += palabra + 25;
    }
  }
  QLinearGradient degradado(300, 1400, 1500, 2200);
  degradado.setColorAt(0, QColor(200, 120, 40));
  degradado.setColorAt(1, QColor(30, 90, 180));
  p.fillRect(300, 1400, 1200, 800, degradado);
  p.end();
  for (int y = 0; y < img.height(); ++y) {
    auto* linea = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int ruido = int(g.bounded(13)) - 6;
      const QRgb c = linea[x];
      linea[x] = qRgb(qBound(0, qRed(c) + ruido, 255), qBound(0, qGreen(c) + ruido, 255),
                      qBound(0, qBlue(c) + ruido, 255));
    }
  }
  QImageWriter w(ruta, "jpeg");
  w.setQuality(70);
  return w.write(img);
}

