#pragma once
// A PDF read back the way a reader sees it, through poppler's command-line tools
// (poppler-utils): its text, its page's size, and the images it carries.

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Runs the tool; `salida` gets what it wrote to its standard output. False when it could not
// run or failed.
inline bool EjecutarPoppler(const QString& programa, const QStringList& argumentos,
                            QString* salida = nullptr) {
  QProcess p;
  p.start(programa, argumentos);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return false;
  if (salida) *salida = QString::fromUtf8(p.readAllStandardOutput());
  return true;
}

inline QString SalidaPoppler(const QString& programa, const QStringList& argumentos) {
  QString salida;
  EjecutarPoppler(programa, argumentos, &salida);
  return salida;
}

// The text a reader finds and copies; empty when the file cannot be read.
inline QString TextoPdf(const QString& ruta) {
  return SalidaPoppler(
      QStringLiteral("pdftotext"),
      {QStringLiteral("-enc"), QStringLiteral("UTF-8"), ruta, QStringLiteral("-")});
}

// The first page's size in points; empty when it cannot be read.
inline QSizeF TamanoPaginaPdf(const QString& ruta) {
  const QString info = SalidaPoppler(QStringLiteral("pdfinfo"), {ruta});
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
  if (!m.hasMatch()) return {};
  return {m.captured(1).toDouble(), m.captured(2).toDouble()};
}

// The images of the PDF as they are stored in it (a JPEG comes out byte for byte), written
// into `carpeta`; their paths, in order.
inline QStringList ImagenesPdf(const QString& ruta, const QString& carpeta) {
  QDir().mkpath(carpeta);
  if (!EjecutarPoppler(QStringLiteral("pdfimages"),
                       {QStringLiteral("-all"), ruta, carpeta + QStringLiteral("/img")}))
    return {};
  QStringList rutas;
  for (const QString& n :
       QDir(carpeta).entryList({QStringLiteral("img-*")}, QDir::Files, QDir::Name))
    rutas << carpeta + QLatin1Char('/') + n;
  return rutas;
}
