/*
 * Swaps the toolkit's translator for the Catalan or Spanish one, keeping a single object between
 * calls.
 */
#include "i18n/TraduccionesQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstalarTraduccionesQt(qint16 idioma) {
  static QTranslator* traductor = nullptr;
  if (idioma != 0 && idioma != 1) return false;
  if (!traductor) traductor = new QTranslator(QCoreApplication::instance());
  // Removed before loading, so a failed load leaves no translation of the earlier language in use.
  QCoreApplication::removeTranslator(traductor);
  const QString nombre = idioma == 0 ? QStringLiteral("qtbase_ca") : QStringLiteral("qtbase_es");
  if (!traductor->load(nombre, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  return QCoreApplication::installTranslator(traductor);
}
