#pragma once
// A PDF made in the test, as an office program writes one: A4 pages at 72 dpi, each with a line
// of text (`titulo`, its %1 the page's number) and a coloured box to draw.

#include <QColor>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

inline bool PdfPrueba(const QString& ruta, int paginas, const QString& titulo) {
  QPdfWriter w(ruta);
  w.setResolution(72);
  w.setPageSize(QPageSize(QPageSize::A4));
  w.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p;
  if (!p.begin(&w)) return false;
  QFont letra(QStringLiteral("Liberation Sans"));
  letra.setPixelSize(18);
  p.setFont(letra);
  for (int n = 1; n <= paginas; ++n) {
    if (n > 1) w.newPage();
    p.drawText(QPointF(60, 80), titulo.arg(n));
    p.fillRect(QRectF(60, 120, 200, 60), QColor(30, 90, 200));
  }
  return p.end();
}
