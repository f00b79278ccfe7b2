/*
 * Turns the program's arguments into an OrdenesPrograma for the caller to act on; the only orders
 * answered here are help, version and the report of a fault. LeerOrdenes sets the message
 * language, declares the options, parses them, and then checks values and combinations, stopping
 * at the first fault. OrdenesSinVentana is a separate, cruder pass over the raw argv that shares
 * no state with it. An option added for a normal start with a window therefore has to be declared
 * in LeerOrdenes and also listed in OrdenesSinVentana.
 */
#include "app/LineaOrdenes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QTextStream>

#include "base/Estado.h"
#include "base/Registro.h"
#include "data/Conversiones.h"
#include "app/ExportacionOrdenes.h"
#include "documents/ExportacionArchivo.h"
#include "i18n/TraduccionesQt.h"

namespace {

// Messages of group 8; the lambdas R and X in LeerOrdenes do the same for groups 320 and 323.
QString M(int n) { return Traduccion.SustMen(8, qint16(n)); }

// The language of the messages: the user's, or the system's before a first choice.
void IdiomaOrdenes() {
  // A saved value counts only if it is 0 or 1. With anything else, such as an empty setting or a
  // 5, the system's language decides: Catalan gives 0 and the rest stay at 1.
  const QString guardado = LeerClaveReg(QStringLiteral("Idioma"));
  qint16 idioma = 1;
  if (EsNumero(guardado) && (ValorNumero(guardado) == 0 || ValorNumero(guardado) == 1))
    idioma = qint16(ValorNumero(guardado));
  else if (QLocale::system().language() == QLocale::Catalan)
    idioma = 0;
  Traduccion.IniIdioma(idioma);
  Traduccion.CargarIdioma();
  // "Usage" and "Options" of the help are the toolkit's own words.
  InstalarTraduccionesQt(idioma);
}

}  // namespace

// The caller must look at Salir before any other field: after a fault, the fields read up to that
// point keep their values. With only the program's name, the defaults return before any language
// is loaded.
OrdenesPrograma LeerOrdenes(const QStringList& argumentos) {
  OrdenesPrograma r;
  if (argumentos.size() <= 1) return r;
  // Has to come before the options are built, because their descriptions are fetched as they are
  // constructed.
  IdiomaOrdenes();
  QCommandLineParser p;
  p.setApplicationDescription(M(1));
  const QCommandLineOption ayuda({QStringLiteral("h"), QStringLiteral("help")}, M(2));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, M(3));
  const QCommandLineOption idioma(QStringLiteral("reset-language"), M(4));
  const QCommandLineOption mover(QStringLiteral("move-archive"), M(5), M(6));
  const QCommandLineOption comprobar(QStringLiteral("check"), M(10));
  const QCommandLineOption copiar(QStringLiteral("backup"), M(15), M(12));
  const QCommandLineOption verificar(QStringLiteral("verify"), M(16));
  const QCommandLineOption ultimas(QStringLiteral("keep-last"), M(17), M(20));
  const QCommandLineOption semanales(QStringLiteral("keep-weekly"), M(18), M(20));
  const QCommandLineOption mensuales(QStringLiteral("keep-monthly"), M(19), M(20));
  const QCommandLineOption restaurar(QStringLiteral("restore"), M(13), M(12));
  const QCommandLineOption clave(QStringLiteral("change-key"), M(14));
  const auto R = [](int n) { return Traduccion.SustMen(320, qint16(n)); };
  const QCommandLineOption deshacer(QStringLiteral("undo-restore"), R(30));
  const QCommandLineOption en(QStringLiteral("into"), R(31), M(12));
  const QCommandLineOption documentos(QStringLiteral("documents"), R(32), R(35));
  const QCommandLineOption reemplazar(QStringLiteral("replace"), R(33));
  const QCommandLineOption sinDanados(QStringLiteral("skip-damaged"), R(34));
  p.addOptions({ayuda, version, idioma, mover, comprobar, copiar, restaurar, clave, deshacer, en,
                documentos, reemplazar, sinDanados});
  p.addOptions({verificar, ultimas, semanales, mensuales});
  const auto X = [](int n) { return Traduccion.SustMen(323, qint16(n)); };
  const QCommandLineOption exportar(QStringLiteral("export"), X(2), M(12));
  const QCommandLineOption codigos(QStringLiteral("codes"), X(3), X(8));
  const QCommandLineOption categoria(QStringLiteral("category"), X(4), M(20));
  const QCommandLineOption desde(QStringLiteral("from"), X(5), X(7));
  const QCommandLineOption hasta(QStringLiteral("to"), X(6), X(7));
  p.addOptions({exportar, codigos, categoria, desde, hasta});
  const QCommandLineOption detallado(QStringLiteral("verbose"), M(22));
  p.addOption(detallado);
  // Declared with an empty description and kept out of the help, but parsed like the others.
  QCommandLineOption hilos(QStringLiteral("recognition-threads"), QString(), M(12));
  hilos.setFlags(QCommandLineOption::HiddenFromHelp);
  p.addOption(hilos);
  QTextStream salida(stdout), errores(stderr);
  // Writes the fault and the closing hint to the standard error, marks r as answered with code 2
  // and returns a copy, so that a check can end with "return fallar(...)".
  const auto fallar = [&](const QString& texto) {
    errores << texto << '\n' << M(8) << Qt::endl;
    r.Salir = true;
    r.Codigo = 2;
    return r;
  };
  // parse() only reports failure, unlike process(), which would print its own message and end the
  // program. With no unknown names to show, the general message M(9) is used, as for an option
  // lacking its value.
  if (!p.parse(argumentos)) {
    const QStringList desconocidas = p.unknownOptionNames();
    return fallar(desconocidas.isEmpty() ? M(9) : M(7).arg(desconocidas.join(QStringLiteral(", "))));
  }
  if (!p.positionalArguments().isEmpty())
    return fallar(M(7).arg(p.positionalArguments().join(QLatin1Char(' '))));
  // Help comes before version and before the checks on values and combinations, so "--help --into
  // X" still prints the help. An unknown option or a stray argument has already failed above.
  if (p.isSet(ayuda)) {
    salida << p.helpText() << Qt::flush;
    r.Salir = true;
    return r;
  }
  if (p.isSet(version)) {
    salida << QCoreApplication::applicationName() << ' '
           << QCoreApplication::applicationVersion() << Qt::endl;
    r.Salir = true;
    return r;
  }
  if (p.isSet(mover)) {
    r.MoverA = p.value(mover);
    // An empty MoverA means that no move was asked for, so a blank destination must be refused
    // here; passed on, it would look like an ordinary start. The same holds for the other blank
    // checks below.
    if (r.MoverA.trimmed().isEmpty()) return fallar(M(9));
  }
  r.Comprobar = p.isSet(comprobar);
  if (p.isSet(copiar)) {
    r.CopiarEn = p.value(copiar);
    if (r.CopiarEn.trimmed().isEmpty()) return fallar(M(9));
  }
  if (p.isSet(restaurar)) {
    r.RestaurarDe = p.value(restaurar);
    if (r.RestaurarDe.trimmed().isEmpty()) return fallar(M(9));
  }
  // The restore's own options mean nothing without it.
  if (!p.isSet(restaurar) && (p.isSet(en) || p.isSet(documentos) || p.isSet(sinDanados)))
    return fallar(M(9));
  // One restores into a separate folder and the other puts chosen documents into the archive, so
  // they exclude each other.
  if (p.isSet(en) && p.isSet(documentos)) return fallar(M(9));
  // value() gives an empty string for an option that was not typed, which these fields read as
  // "not asked".
  r.RestaurarEn = p.value(en);
  r.Documentos = p.value(documentos);
  r.Reemplazar = p.isSet(reemplazar);
  r.SinDanados = p.isSet(sinDanados);
  r.DeshacerRestauracion = p.isSet(deshacer);
  // The backup's own options mean nothing without it.
  if (!p.isSet(copiar) && (p.isSet(verificar) || p.isSet(ultimas) || p.isSet(semanales) ||
                           p.isSet(mensuales)))
    return fallar(M(9));
  r.Verificar = p.isSet(verificar);
  // Ties each option to the field it fills, so the three share one check. "--keep-last=0" is
  // accepted; "--keep-last=-3" and "--keep-last=abc" end with a message naming the option and the
  // value.
  for (const auto& [opcion, valor] :
       {std::pair{&ultimas, &r.GuardarUltimas}, std::pair{&semanales, &r.GuardarSemanales},
        std::pair{&mensuales, &r.GuardarMensuales}}) {
    // An option not given keeps its -1, which stands for the settings' own number. That is why a
    // typed negative is refused.
    if (!p.isSet(*opcion)) continue;
    bool ok = false;
    *valor = p.value(*opcion).toInt(&ok);
    if (!ok || *valor < 0) return fallar(M(21).arg(opcion->names().first(), p.value(*opcion)));
  }
  // The export's own options mean nothing without it.
  if (!p.isSet(exportar) &&
      (p.isSet(codigos) || p.isSet(categoria) || p.isSet(desde) || p.isSet(hasta)))
    return fallar(M(9));
  if (p.isSet(exportar)) {
    r.ExportarEn = p.value(exportar);
    if (r.ExportarEn.trimmed().isEmpty()) return fallar(M(9));
    // These only receive the parsed ends of the range, to find out whether it can be read; the
    // order carries the text as typed.
    qint64 a = -1, b = -1;
    r.ExportarCodigos = p.value(codigos);
    if (p.isSet(codigos) && !LeerRangoCodigos(r.ExportarCodigos, a, b))
      return fallar(M(21).arg(codigos.names().first(), r.ExportarCodigos));
    if (p.isSet(categoria)) {
      bool ok = false;
      r.ExportarCategoria = p.value(categoria).toLongLong(&ok);
      // A typed negative number is refused because -1 already means any category.
      if (!ok || r.ExportarCategoria < 0)
        return fallar(M(21).arg(categoria.names().first(), p.value(categoria)));
    }
    r.ExportarDesde = p.value(desde);
    r.ExportarHasta = p.value(hasta);
    // The dates are parsed here just to reject unreadable ones at once; the fields keep the typed
    // text.
    for (const auto* opcion : {&desde, &hasta})
      if (p.isSet(*opcion) && !LeerFechaOrdenes(p.value(*opcion)).isValid())
        return fallar(M(21).arg(opcion->names().first(), p.value(*opcion)));
  }
  r.ReiniciarIdioma = p.isSet(idioma);
  r.Detallado = p.isSet(detallado);
  r.CambiarClave = p.isSet(clave);
  if (p.isSet(hilos)) {
    r.HilosReconocimiento = p.value(hilos);
    if (r.HilosReconocimiento.trimmed().isEmpty()) return fallar(M(9));
  }
  return r;
}

// Works by exclusion: the first argument found in neither list makes the answer true, so a
// misspelt option also runs without a display and can be reported. With no arguments it is false.
bool OrdenesSinVentana(int argc, char* argv[]) {
  // The toolkit's window options, the ones that take a value first.
  static const QStringList conValor{
      QStringLiteral("-platform"),        QStringLiteral("-platformpluginpath"),
      QStringLiteral("-platformtheme"),   QStringLiteral("-plugin"),
      QStringLiteral("-style"),           QStringLiteral("-stylesheet"),
      QStringLiteral("-session"),         QStringLiteral("-display"),
      QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowicon"),
      QStringLiteral("-qwindowtitle"),    QStringLiteral("-qmljsdebugger"),
      QStringLiteral("-geometry"),        QStringLiteral("-title"),
      QStringLiteral("-name"),            QStringLiteral("-visual")};
  // The last two are this program's own options; they go with a normal start, so they must not
  // turn the window off.
  static const QStringList solas{QStringLiteral("-reverse"), QStringLiteral("-widgetcount"),
                                 QStringLiteral("-nograb"), QStringLiteral("-dograb"),
                                 QStringLiteral("-sync"), QStringLiteral("--reset-language"),
                                 QStringLiteral("--verbose")};
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (conValor.contains(a)) {
      // Steps over the option's value, which would otherwise be judged as an argument. In
      // "-platform offscreen --verbose", "offscreen" is skipped, "--verbose" is in the second
      // list, and the result is false.
      ++i;
      continue;
    }
    if (!solas.contains(a)) return true;
  }
  return false;
}
