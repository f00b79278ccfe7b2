/*
 * Puts the toolkit's locale and its own texts into Catalan or Spanish, the first through a brief
 * change of LC_ALL, the second through a translator.
 */
#include "i18n/TraduccionesQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

QLocale LocaleIdioma(qint16 idioma) {
  return QLocale(idioma == 0 ? QLocale::Catalan : QLocale::Spanish, QLocale::Spain);
}

}  // namespace

void FijarLocaleSistema(qint16 idioma) {
  if (idioma != 0 && idioma != 1) return;
  // LC_ALL decides over every other variable; the toolkit keeps what it read.
  const bool habia = qEnvironmentVariableIsSet("LC_ALL");
  const QByteArray antes = qgetenv("LC_ALL");
  qputenv("LC_ALL", idioma == 0 ? "ca_ES.UTF-8" : "es_ES.UTF-8");
  (void)QLocale::system().name();
  // A variable that was not set is removed again, not left empty.
  if (habia)
    qputenv("LC_ALL", antes);
  else
    qunsetenv("LC_ALL");
}

bool InstalarTraduccionesQt(qint16 idioma) {
  static QTranslator* traductor = nullptr;
  if (idioma != 0 && idioma != 1) return false;
  QLocale::setDefault(LocaleIdioma(idioma));
  if (!traductor) traductor = new QTranslator(QCoreApplication::instance());
  // One translator serves every change of language, so it is taken out before its contents are
  // replaced; a failed load leaves none installed.
  QCoreApplication::removeTranslator(traductor);
  const QString nombre = idioma == 0 ? QStringLiteral("qtbase_ca") : QStringLiteral("qtbase_es");
  if (!traductor->load(nombre, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  return QCoreApplication::installTranslator(traductor);
}
