#include "app/ModuloMain.h"

#include <QApplication>
#include <QDir>
#include <QLocale>

#include "app/Ayuda.h"
#include "base/Carpetas.h"
#include "ui/Mensajes.h"
#include "app/Principal.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "data/Conversiones.h"
#include "documents/FOpciones.h"
#include "app/FIdioma.h"
#include "i18n/TraduccionesQt.h"
#include "platform/FicherosPrivados.h"
#include "base/Registro.h"
#include "app/Utilidades.h"

namespace {

// A failure in the middle of start-up: the message that asks the user to note the error,
// then the error itself.
void FalloArranque() {
  const QString texto = Traduccion.SustMen(0, 2);
  Mensaje(texto, QMessageBox::Critical, texto);
  MostrarErrores();
}

// A language the program has: "0" Catalan or "1" Spanish.
bool IdiomaConocido(const QString& valor) {
  if (!EsNumero(valor)) return false;
  const double idioma = ValorNumero(valor);
  return idioma == 0 || idioma == 1;
}

void ElegirIdioma() {
  // Any other value (the settings edited by hand) would start the program with no message
  // table at all, not one word in the user's language: ask again, as on the first start.
  if (!IdiomaConocido(LeerClaveReg(QStringLiteral("Idioma")))) {
    FIdioma chooser;
    chooser.exec();
  }
  const qint16 idioma = qint16(ValorNumero(LeerClaveReg(QStringLiteral("Idioma"))));
  Traduccion.IniIdioma(idioma);
  Traduccion.CargarIdioma();
  // Numbers and dates are read and written as the office writes them.
  QLocale::setDefault(QLocale(idioma == 0 ? QLocale::Catalan : QLocale::Spanish, QLocale::Spain));
  InstalarTraduccionesQt(idioma);
}

}  // namespace

bool Main() {
  // 1-2. Language and catalogue.
  ElegirIdioma();

  // 3. Help set of the language, beside the program.
  PonerFicheroAyuda(PonerBarra(QCoreApplication::applicationDirPath()) + Traduccion.FicheroHelp());
  InstalarTeclaAyuda();

  // 4. Data folder.
  RutaBDD = LeerClaveReg(QStringLiteral("DirBDD"));
  if (RutaBDD == QLatin1String("-1")) {
    RutaBDD = CarpetaDatos();
    GrabarClaveReg(QStringLiteral("DirBDD"), RutaBDD);
  }

  // 5. Main database, found or created where the user says.
  if (!ExisteFichero(PonerBarra(RutaBDD) + NombreFicheroBDD)) {
    if (!LocalizarBDD()) {
      Mensaje(Traduccion.SustMen(0, 1), QMessageBox::Critical, Traduccion.SustMen(0, 3));
      return false;
    }
    RutaBDD = LeerClaveReg(QStringLiteral("DirBDD"));
  }

  // 6. Temporary folder. It is made with its parents: the data folder itself does not exist
  // when the main database was placed elsewhere at the first start. The documents shown pass
  // through it deciphered: it is the user's only, also when an earlier version made it.
  RutaTemp = PonerBarra(PonerBarra(CarpetaDatos()) + QStringLiteral("temp"));
  const bool existia = ExisteCarpeta(RutaTemp);
  if (!CrearCarpetaPrivada(RutaTemp)) {
    PonerErrorEjecucion(existia ? ErrorAccesoFichero : ErrorRutaNoEncontrada,
                        (existia ? TextoIdioma(QStringLiteral("No es pot protegir la carpeta %1"),
                                               QStringLiteral("No se puede proteger la carpeta %1"))
                                 : TextoIdioma(QStringLiteral("No es pot crear la carpeta %1"),
                                               QStringLiteral("No se puede crear la carpeta %1")))
                            .arg(QDir::toNativeSeparators(RutaTemp)));
    FalloArranque();
    return false;
  }
  FicheroImgTemp = RutaTemp + QStringLiteral("imgtemp.jpg");
  // The last image shown must not outlive the program on disk. Once per process, however
  // often the start-up runs.
  static const QMetaObject::Connection borrarAlSalir =
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, &BorrarImagenTemporal);
  Q_UNUSED(borrarAlSalir);

  // 7. The shared connection.
  if (Conexion.Abrir(PonerBarra(RutaBDD) + NombreFicheroBDD) != bd::Apertura::Abierta) {
    FalloArranque();
    return false;
  }
  // Its page cache and the document query's indexes; an archive where they cannot be made
  // now (another workstation writing, a read-only file) is used without them.
  PrepararBDDPrincipal(Conexion);

  // 8. The main window; the program lives as long as it does.
  auto* principal = new Principal;
  principal->setAttribute(Qt::WA_DeleteOnClose);
  principal->show();

  // 9. Image volumes never initialised.
  bool ok = false;
  const QString iniciada = LeerParametro(1000, &ok);
  if (!ok || !EsNumero(iniciada)) {
    if (ok)
      PonerErrorEjecucion(13, TextoIdioma(QStringLiteral("Tipus incompatible"),
                                          QStringLiteral("No coinciden los tipos")));
    FalloArranque();
    return true;
  }
  if (ValorNumero(iniciada) == 0) IniciarVolumenes(-1);

  // 10. No scanner chosen.
  if (ValorNumero(LeerClaveReg(QStringLiteral("TwainDev"))) == -1) MostrarOpciones(principal);
  return true;
}
