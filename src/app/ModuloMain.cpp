#include "app/ModuloMain.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLocale>

#include "app/Ayuda.h"
#include "app/MudanzaOrdenes.h"
#include "transfer/MudanzaArchivo.h"
#include "app/ClaveArranque.h"
#include "app/RestauracionArranque.h"
#include "base/Carpetas.h"
#include "ui/Mensajes.h"
#include "app/Principal.h"
#include "documents/Alternativos.h"
#include "recognition/TrabajoReconocimiento.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "data/Conversiones.h"
#include "documents/FOpciones.h"
#include "app/FIdioma.h"
#include "i18n/TraduccionesQt.h"
#include "platform/Bitacora.h"
#include "platform/FicherosPrivados.h"
#include "base/Registro.h"
#include "base/Errores.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "platform/db/UriServidor.h"
#include "app/Utilidades.h"
#include "volumes/IdentidadArchivo.h"
#include "volumes/VolumenesImagen.h"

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

// Whether the database holds an archive's tables.
bool EsArchivo(bd::Conexion& c) {
  bool ok = false;
  const qlonglong n =
      c.Escalar(QStringLiteral("select count(*) from information_schema.tables where "
                               "table_schema = current_schema() and table_name in "
                               "('documentos', 'pargenerales', 'categorias', 'contadores')"),
                {}, &ok)
          .toLongLong();
  return ok && n == 4;
}

// The archive on the server the settings name: the password asked for when the server wants
// one (kept in memory only), the schema made when the database is empty and the user agrees.
bool AbrirArchivoServidor() {
  const QString ruta = bd::RutaServidor(NombreFicheroBDD);
  const QString servidor = bd::DescribirServidor(bd::Servidor());
  bool creada = false, claveDada = false, limpiada = false;
  for (int intentos = 0;; ++intentos) {
    bd::Apertura apertura = Conexion.Abrir(ruta);
    // Once the server answers: what a move cut short left in the database goes first, after
    // saying so. The database is then looked at again.
    if (!limpiada && (apertura == bd::Apertura::Abierta || apertura == bd::Apertura::NoExiste)) {
      limpiada = true;
      Conexion.Cerrar();
      if (!LimpiarMudanzaCortadaAlArrancar()) return false;
      apertura = Conexion.Abrir(ruta);
    }
    if (apertura == bd::Apertura::Abierta && EsArchivo(Conexion)) return true;
    if (apertura == bd::Apertura::Abierta) {
      // Tables of another program: nothing of it is touched.
      Conexion.Cerrar();
      PonerErrorEjecucion(ErrorBaseDatos,
                          TextoIdioma(QStringLiteral("La base de dades %1 del servidor no és un "
                                                     "arxiu de Karvolenta."),
                                      QStringLiteral("La base de datos %1 del servidor no es un "
                                                     "archivo de Karvolenta."))
                              .arg(servidor));
      FalloArranque();
      return false;
    }
    if (apertura == bd::Apertura::ClaveServidor && intentos < 3) {
      bool aceptada = false;
      // Asked again, the box says why: the server refused the one typed.
      QString clave = QInputDialog::getText(
          QApplication::activeWindow(), QStringLiteral("Karvolenta"),
          (claveDada ? Traduccion.SustMen(314, 7) + u'\n' : QString()) +
              TextoIdioma(QStringLiteral("Contrasenya de %1:"), QStringLiteral("Contraseña de %1:"))
                  .arg(servidor),
          QLineEdit::Password, QString(), &aceptada);
      if (!aceptada) return false;
      claveDada = true;
      bd::PonerClaveServidor(clave);
      bd::cifrado::Borrar(clave);
      continue;
    }
    if (apertura == bd::Apertura::NoExiste && !creada) {
      const QString pregunta =
          TextoIdioma(QStringLiteral("La base de dades %1 del servidor és buida. Voleu crear-hi "
                                     "l'arxiu?"),
                      QStringLiteral("La base de datos %1 del servidor está vacía. ¿Desea crear "
                                     "en ella el archivo?"))
              .arg(servidor);
      if (Mensaje(pregunta, QMessageBox::Question, QStringLiteral("Karvolenta"),
                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
      if (!PrepararClaveNueva(ruta)) return false;
      if (!CrearBDD(ruta)) {
        MostrarErrores();
        return false;
      }
      creada = true;
      continue;
    }
    PonerErrorEjecucion(ErrorBaseDatos,
                        TextoIdioma(QStringLiteral("No es pot obrir l'arxiu del servidor %1"),
                                    QStringLiteral("No se puede abrir el archivo del servidor %1"))
                                .arg(servidor) +
                            (Conexion.Errores().isEmpty()
                                 ? QString()
                                 : QStringLiteral("\n") + Conexion.Errores().first().Descripcion));
    Conexion.LimpiarErrores();
    FalloArranque();
    return false;
  }
}

}  // namespace

bool Main() {
  // 1-2. Language and catalogue.
  ElegirIdioma();

  // 3. Help set of the language, beside the program.
  PonerFicheroAyuda(PonerBarra(QCoreApplication::applicationDirPath()) + Traduccion.FicheroHelp());
  InstalarTeclaAyuda();

  // The archive is on a server when the settings name one; its main database is then opened
  // there instead of a file being located.
  const QString servidor = LeerClaveReg(QStringLiteral("Servidor"));
  // A password in the settings' URI is not used: the start ends saying where it belongs.
  if (servidor != QLatin1String("-1") && bd::UriLlevaClave(servidor)) {
    Mensaje(Traduccion.SustMen(314, 4), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return false;
  }
  bd::PonerServidor(servidor == QLatin1String("-1") ? QString() : servidor);

  // 4. Data folder.
  RutaBDD = LeerClaveReg(QStringLiteral("DirBDD"));
  if (RutaBDD == QLatin1String("-1")) {
    RutaBDD = CarpetaDatos();
    GrabarClaveReg(QStringLiteral("DirBDD"), RutaBDD);
  }

  // What a move cut short left in the data folder is no archive: it goes, after saying so,
  // before the folder is looked at for one.
  if (!bd::HayServidor() && !LimpiarMudanzaCortadaAlArrancar()) return false;

  // 5. Main database, found or created where the user says.
  if (!bd::HayServidor() && !ExisteFichero(PonerBarra(RutaBDD) + NombreFicheroBDD)) {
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
  // What an earlier run left there deciphered goes, unless another copy of the program is
  // still using it.
  ReservarCarpetaTemporal(RutaTemp);
  FicheroImgTemp = RutaTemp + QStringLiteral("imgtemp.jpg");
  // The last image shown must not outlive the program on disk. Once per process, however
  // often the start-up runs.
  static const QMetaObject::Connection borrarAlSalir =
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, &BorrarImagenTemporal);
  Q_UNUSED(borrarAlSalir);

  // 7. The shared connection, with the archive's key.
  // The program announces itself on the archive, and a restore cut short is finished or
  // undone before anything reads the files.
  if (bd::HayServidor()) {
    if (!AbrirArchivoServidor() || !AnunciarseEnArchivo()) return false;
  } else if (!ObtenerClaveFichero(PonerBarra(RutaBDD) + NombreFicheroBDD)) {
    return false;
  } else if (!AnunciarseEnArchivo(PonerBarra(RutaBDD) + NombreFicheroBDD) ||
             !AtenderRestauracionInterrumpida(PonerBarra(RutaBDD) + NombreFicheroBDD,
                                              RutaVolumenes())) {
    return false;
  } else if (Conexion.Abrir(PonerBarra(RutaBDD) + NombreFicheroBDD) != bd::Apertura::Abierta) {
    FalloArranque();
    return false;
  }
  if (!CompletarClaveArchivo(Conexion)) return false;
  // Its page cache and the document query's indexes; an archive where they cannot be made
  // now (another workstation writing, a read-only file) is used without them.
  PrepararBDDPrincipal(Conexion);
  // An archive made before identities gets its own, and its volumes with it; another
  // workstation's lock leaves that to a later start.
  PrepararIdentidad(Conexion, RutaVolumenes());
  qCInfo(lcPrograma).noquote() << "archive" << LeerIdentidadArchivo(Conexion) << "at"
                               << QDir::toNativeSeparators(PonerBarra(RutaBDD) + NombreFicheroBDD)
                               << "volumes in" << QDir::toNativeSeparators(RutaVolumenes());
  Conexion.LimpiarErrores();

  // 8. The main window; the program lives as long as it does.
  auto* principal = new Principal;
  principal->setAttribute(Qt::WA_DeleteOnClose);
  principal->show();
  // A server reached with less than a checked, ciphered connection: said at every start.
  if (const QString aviso = AvisoTlsServidor(bd::Servidor()); !aviso.isEmpty())
    Mensaje(aviso, QMessageBox::Warning, Traduccion.SustMen(314, 6));

  // The recognition of queued documents' text, in the background for as long as the window
  // lives; the missing language data is told once.
  auto* textos =
      new TrabajoReconocimiento(Conexion.Ruta(), CarpetaImagenes(), UnidadCDROM(), principal);
  QObject::connect(textos, &TrabajoReconocimiento::SinDatosIdioma, principal, [] {
    Mensaje(Traduccion.SustMen(307, 11), QMessageBox::Warning, Traduccion.SustMen(307, 1));
  });
  textos->Iniciar();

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
