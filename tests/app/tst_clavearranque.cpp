// The archive's key at the start as a workstation meets it, against a real secret store (a GNOME
// keyring on a private session bus, tests/support/llavero.sh): a key remembered opens the
// archive without a word; a remembered key that no longer opens it is told, asked for and
// remembered anew; a workstation without a store asks at every start and says so once; Cancel
// touches nothing; an archive made before keys of its own opens as before; a new archive gets
// its key from the box (chosen, with its checks, or generated) and its recovery sheet; a change
// of key cut short is finished or left. KARVOLENTA_DB_PASSWORD is taken away for each case, as
// on an office's workstation.

#include <QCryptographicHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "app/ClaveArranque.h"
#include "app/FrasesClave.h"
#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/ClavesArchivo.h"
#include "data/EsquemaBDD.h"
#include "platform/AlmacenSecretos.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "printing/HojaRecuperacion.h"
#include "support/Claves.h"
#include "support/Entorno.h"
#include "support/LecturaPdf.h"
#include "support/Permisos.h"
#include "support/RespuestasClave.h"

namespace {

using bd::cifrado::Llave;

const QString FraseOficina = QStringLiteral("la clau de l'oficina del carrer Major");

QString T(int pantalla, int literal) { return Traduccion.SustMen(pantalla, qint16(literal)); }

QByteArray Huella(const QString& ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A file archive under a key of its own made from `frase`, in `carpeta`; the process forgets
// the key afterwards, as a new start would.
Llave CrearArchivo(const QString& carpeta, const QString& frase, QString* ruta) {
  QDir().mkpath(carpeta);
  *ruta = carpeta + QStringLiteral("/") + NombreFicheroBDD;
  const Llave llave = bd::cifrado::DerivarLlave(frase, bd::cifrado::SalNueva());
  bd::cifrado::PonerLlaveActual(llave);
  if (!CrearBDD(*ruta)) return {};
  bd::cifrado::OlvidarLlaves();
  return llave;
}

// The key a start ends with: found (or asked for), the shared connection opened with it, and
// the rest of the start's work on the keys.
bool Arrancar(const QString& ruta) {
  if (!ObtenerClaveFichero(ruta)) return false;
  if (Conexion.Abrir(ruta) != bd::Apertura::Abierta) return false;
  return CompletarClaveArchivo(Conexion);
}

QList<Llave> Guardadas(const QByteArray& sal) {
  QList<Llave> llaves;
  LeerLlavesArchivo(sal, llaves, 20000);
  return llaves;
}

void CerrarPrincipal() {
  if (Principal* p = Principal::Instancia()) {
    p->close();
    delete p;
  }
}

}  // namespace

class TstClaveArranque : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
      QSKIP("no session bus: run through tests/support/llavero.sh");
  }
  void init() {
    qunsetenv("KARVOLENTA_DB_PASSWORD");
    bd::cifrado::OlvidarLlaves();
  }
  void cleanup() {
    CerrarPrincipal();
    Conexion.Cerrar();
    RestaurarFrasePrueba();
  }

  // The whole start on an archive whose key this workstation remembers: no box at all, and the
  // main window.
  void claveRecordada() {
    EntornoPrueba entorno;
    QString ruta;
    const Llave llave = CrearArchivo(entorno.Carpeta() + QStringLiteral("/bdd"), FraseOficina, &ruta);
    QVERIFY(llave.Valida());
    QCOMPARE(GuardarLlavesArchivo(llave.Sal, {llave}, 20000), EstadoAlmacen::Hecho);
    {
      // The series of volumes begun and a scanner chosen: nothing else comes up on the way.
      bd::Conexion c;
      bd::cifrado::PonerLlaveActual(llave);
      QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
      QVERIFY(c.Ejecutar(QStringLiteral("update pargenerales set valor='1' where idpar=1000")));
      bd::cifrado::OlvidarLlaves();
    }
    GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("1"));
    GrabarClaveReg(QStringLiteral("DirBDD"), PonerBarra(entorno.Carpeta() + QStringLiteral("/bdd")));
    GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("0"));
    RespuestasModales respuestas;
    QVERIFY(Main());
    QVERIFY(respuestas.Vistas().isEmpty());
    QVERIFY(Principal::Instancia() && Principal::Instancia()->isVisible());
    QCOMPARE(bd::cifrado::LlaveActual(), llave);
    QCOMPARE(Conexion.LlaveFichero(), llave);
  }

  // The remembered key no longer opens the archive (changed on another workstation): said in
  // the box, a wrong key told and asked again, and the right one remembered from then on.
  void claveRecordadaQueNoAbre() {
    EntornoPrueba entorno;
    QString ruta;
    const Llave llave = CrearArchivo(entorno.Carpeta() + QStringLiteral("/bdd"), FraseOficina, &ruta);
    const Llave vieja = bd::cifrado::LlaveDeClave(llave.Sal, QByteArray(32, 'v'));
    QCOMPARE(GuardarLlavesArchivo(llave.Sal, {vieja}, 20000), EstadoAlmacen::Hecho);

    RespuestasModales respuestas;
    CajaClave primera;
    respuestas.Dialogo(EscribirClave(QStringLiteral("la clau d'abans"), &primera));
    respuestas.Boton(QMessageBox::Ok);  // not the archive's key
    respuestas.Dialogo(EscribirClave(FraseOficina));
    QVERIFY(Arrancar(ruta));
    QCOMPARE(respuestas.Pendientes(), 0);
    QCOMPARE(primera.Aviso, T(311, 9));
    QVERIFY(primera.Recordar);
    QCOMPARE(respuestas.Vistas().at(0).Clase, QStringLiteral("FClaveArchivo"));
    QCOMPARE(respuestas.Vistas().at(1).Texto, T(311, 7));
    QCOMPARE(respuestas.Vistas().at(1).Icono, QMessageBox::Warning);
    QCOMPARE(bd::cifrado::LlaveActual(), llave);
    QCOMPARE(Guardadas(llave.Sal), QList<Llave>{llave});

    // The next start asks nothing.
    Conexion.Cerrar();
    bd::cifrado::OlvidarLlaves();
    RespuestasModales despues;
    QVERIFY(Arrancar(ruta));
    QVERIFY(despues.Vistas().isEmpty());
  }

  // A workstation without any secret store: asked at every start, the key cannot be ticked to
  // be remembered, and the reason is said the first time only.
  void sinAlmacen() {
    EntornoPrueba entorno;
    QString ruta;
    CrearArchivo(entorno.Carpeta() + QStringLiteral("/bdd"), FraseOficina, &ruta);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent/karvolenta-sin-bus"));
    env.remove(QStringLiteral("KARVOLENTA_DB_PASSWORD"));
    const auto arrancar = [&] {
      QProcess p;
      p.setProcessEnvironment(env);
      p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_clavearranque"),
              {ruta, FraseOficina});
      if (!p.waitForFinished(120000) || p.exitCode() != 0) return QString();
      return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    const QString aviso = QString::fromLatin1(T(311, 10).toUtf8().toBase64());
    QCOMPARE(arrancar(), QStringLiteral("abierta=1 cajas=1 recordar=0 aviso=") + aviso);
    QCOMPARE(arrancar(), QStringLiteral("abierta=1 cajas=1 recordar=0 aviso="));
    QCOMPARE(LeerClaveReg(ClaveRegAvisoSinAlmacen), QStringLiteral("1"));
  }

  // Cancel ends the start: the archive's file as it was, nothing remembered, no key held, no
  // window.
  void cancelar() {
    EntornoPrueba entorno;
    QString ruta;
    const Llave llave = CrearArchivo(entorno.Carpeta() + QStringLiteral("/bdd"), FraseOficina, &ruta);
    GrabarClaveReg(QStringLiteral("Idioma"), QStringLiteral("0"));
    GrabarClaveReg(QStringLiteral("DirBDD"), PonerBarra(entorno.Carpeta() + QStringLiteral("/bdd")));
    const QByteArray antes = Huella(ruta);
    RespuestasModales respuestas;
    respuestas.Dialogo(EscribirClave(QString()));
    QVERIFY(!Main());
    QCOMPARE(respuestas.Pendientes(), 0);
    QCOMPARE(respuestas.Vistas().size(), 1);
    QCOMPARE(respuestas.Vistas().at(0).Titulo, QStringLiteral("Clau de l'arxiu ( F1 - Ajuda ) "));
    QVERIFY(!Principal::Instancia());
    QVERIFY(!Conexion.Abierta());
    QVERIFY(!bd::cifrado::HayLlaveActual());
    QCOMPARE(Huella(ruta), antes);
    QVERIFY(Guardadas(llave.Sal).isEmpty());
  }

  // An archive made before keys of its own opens with the old shared key, no question asked.
  void archivoAntiguo() {
    EntornoPrueba entorno;
    const QString carpeta = entorno.Carpeta() + QStringLiteral("/bdd");
    QDir().mkpath(carpeta);
    const QString ruta = carpeta + QStringLiteral("/") + NombreFicheroBDD;
    bd::cifrado::PonerLlaveActual(bd::cifrado::LlaveAntigua());
    QVERIFY(CrearBDD(ruta));
    bd::cifrado::OlvidarLlaves();
    RespuestasModales respuestas;
    QVERIFY(Arrancar(ruta));
    QVERIFY(respuestas.Vistas().isEmpty());
    QCOMPARE(bd::cifrado::LlaveActual(), bd::cifrado::LlaveAntigua());
  }

  // A new archive's key through the box: a chosen passphrase too short or typed differently is
  // told and nothing is lost; the same letters composed or not are one passphrase; a generated
  // key carries at least 100 bits. The key is remembered and the recovery sheet offered.
  void archivoNuevo_data() {
    QTest::addColumn<QString>("opcion");
    QTest::addColumn<QString>("primera");
    QTest::addColumn<QString>("repetida");
    QTest::addColumn<int>("aviso");  // 312's literal told first; 0 for none
    const QString nfc = QStringLiteral("Camí de l'àvia, número ú");
    const QString nfd = nfc.normalized(QString::NormalizationForm_D);
    QTest::newRow("elegida") << "OElegida" << FraseOficina << FraseOficina << 0;
    QTest::newRow("corta") << "OElegida" << "curta" << "curta" << 18;
    QTest::newRow("distintas") << "OElegida" << FraseOficina << FraseOficina + u'.' << 19;
    QTest::newRow("vacia") << "OElegida" << "" << "" << 23;
    QTest::newRow("compuesta y descompuesta") << "OElegida" << nfd << nfc << 0;
    QTest::newRow("palabras") << "OPalabras" << "" << "" << 0;
    QTest::newRow("grupos") << "OGrupos" << "" << "" << 0;
  }
  void archivoNuevo() {
    QFETCH(QString, opcion);
    QFETCH(QString, primera);
    QFETCH(QString, repetida);
    QFETCH(int, aviso);
    EntornoPrueba entorno;
    const QString carpeta = entorno.Carpeta() + QStringLiteral("/bdd");
    QDir().mkpath(carpeta);
    const QString ruta = carpeta + QStringLiteral("/") + NombreFicheroBDD;

    RespuestasModales respuestas;
    CajaClave vista;
    respuestas.Dialogo(ElegirClave(opcion, primera, repetida, &vista));
    QString frase = primera;
    if (aviso != 0) {
      respuestas.Boton(QMessageBox::Ok);
      respuestas.Dialogo(ElegirClave(opcion, FraseOficina, FraseOficina));
      frase = FraseOficina;
    }
    QVERIFY(PrepararClaveNueva(ruta));
    if (aviso != 0) {
      QCOMPARE(respuestas.Vistas().at(1).Texto,
               aviso == 18 ? T(312, 18).arg(LongitudMinimaFrase) : T(312, aviso));
      QCOMPARE(respuestas.Vistas().at(1).Icono, QMessageBox::Warning);
    }
    QVERIFY(vista.Recordar);
    if (opcion != QLatin1String("OElegida")) {
      frase = vista.Generada;
      QVERIFY(!frase.isEmpty());
      const QRegularExpressionMatch bits = QRegularExpression(QStringLiteral("(\\d+) bits")).match(vista.Bits);
      QVERIFY2(bits.hasMatch(), qPrintable(vista.Bits));
      QVERIFY(bits.captured(1).toInt() >= 100);
    }
    const Llave llave = bd::cifrado::LlaveActual();
    QVERIFY(llave.Valida() && !llave.Antigua());
    // The key is the passphrase's, stretched over the new archive's salt, in its composed form.
    QCOMPARE(llave, bd::cifrado::DerivarLlave(frase.normalized(QString::NormalizationForm_C), llave.Sal));

    QVERIFY(CrearBDD(ruta));
    respuestas.Boton(QMessageBox::No);  // the recovery sheet, later
    QCOMPARE(Conexion.Abrir(ruta), bd::Apertura::Abierta);
    QVERIFY(CompletarClaveArchivo(Conexion));
    QCOMPARE(respuestas.Pendientes(), 0);
    QCOMPARE(respuestas.Vistas().last().Texto, T(313, 10));
    QCOMPARE(Guardadas(llave.Sal), QList<Llave>{llave});
    // The archive records its own key.
    QVERIFY(EsLlaveDelArchivo(LeerEstadoClaves(Conexion), llave));
    Conexion.Cerrar();

    // Another workstation, with the passphrase typed.
    QCOMPARE(BorrarLlavesArchivo(llave.Sal, 20000), EstadoAlmacen::Hecho);
    bd::cifrado::OlvidarLlaves();
    RespuestasModales otra;
    otra.Dialogo(EscribirClave(frase));
    QVERIFY(Arrancar(ruta));
    QCOMPARE(otra.Vistas().size(), 1);
    QCOMPARE(bd::cifrado::LlaveActual(), llave);
  }

  // The same letters typed composed at the start open the archive whose passphrase was given
  // decomposed, and the other way round.
  void formasDeLaFrase_data() {
    QTest::addColumn<QString>("alCrear");
    QTest::addColumn<QString>("alAbrir");
    const QString nfc = QStringLiteral("Façana de l'església, ño ñu");
    const QString nfd = nfc.normalized(QString::NormalizationForm_D);
    QVERIFY(nfc != nfd);
    QTest::newRow("compuesta, luego descompuesta") << nfc << nfd;
    QTest::newRow("descompuesta, luego compuesta") << nfd << nfc;
  }
  void formasDeLaFrase() {
    QFETCH(QString, alCrear);
    QFETCH(QString, alAbrir);
    EntornoPrueba entorno;
    const QString carpeta = entorno.Carpeta() + QStringLiteral("/bdd");
    QDir().mkpath(carpeta);
    const QString ruta = carpeta + QStringLiteral("/") + NombreFicheroBDD;
    RespuestasModales respuestas;
    CajaClave vista;
    respuestas.Dialogo(ElegirClave(QStringLiteral("OElegida"), alCrear, alCrear));
    respuestas.Boton(QMessageBox::No);
    QVERIFY(PrepararClaveNueva(ruta));
    QVERIFY(CrearBDD(ruta));
    QCOMPARE(Conexion.Abrir(ruta), bd::Apertura::Abierta);
    QVERIFY(CompletarClaveArchivo(Conexion));
    const Llave llave = bd::cifrado::LlaveActual();
    Conexion.Cerrar();
    QCOMPARE(BorrarLlavesArchivo(llave.Sal, 20000), EstadoAlmacen::Hecho);
    bd::cifrado::OlvidarLlaves();
    RespuestasModales otra;
    otra.Dialogo(EscribirClave(alAbrir));
    QVERIFY(Arrancar(ruta));
    QCOMPARE(otra.Vistas().size(), 1);  // no "wrong key" box
    QCOMPARE(bd::cifrado::LlaveActual(), llave);
  }

  // Cancelling a new archive's key creates nothing.
  void archivoNuevoCancelado() {
    EntornoPrueba entorno;
    const QString ruta = entorno.Carpeta() + QStringLiteral("/") + NombreFicheroBDD;
    RespuestasModales respuestas;
    respuestas.Dialogo(ElegirClave(QString()));
    QVERIFY(!PrepararClaveNueva(ruta));
    QVERIFY(!bd::cifrado::HayLlaveActual());
    QVERIFY(!QFile::exists(ruta));
  }

  // The generated keys: each word from the user's language's list, or the groups' symbols,
  // and their bits.
  void clavesGeneradas_data() {
    QTest::addColumn<int>("clase");  // 0 Catalan words, 1 Spanish words, 2 groups
    QTest::newRow("palabras catalanas") << 0;
    QTest::newRow("palabras castellanas") << 1;
    QTest::newRow("grupos") << 2;
  }
  void clavesGeneradas() {
    QFETCH(int, clase);
    const FraseGenerada a = clase == 2 ? GenerarFraseGrupos() : GenerarFrasePalabras(qint16(clase));
    const FraseGenerada b = clase == 2 ? GenerarFraseGrupos() : GenerarFrasePalabras(qint16(clase));
    QVERIFY(a.Bits >= 100);
    QVERIFY(a.Frase != b.Frase);
    if (clase == 2) {
      QCOMPARE(a.Bits, 125.0);
      QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-hjkmnp-tv-z]{5}(-[0-9a-hjkmnp-tv-z]{5}){4}$"))
                  .match(a.Frase)
                  .hasMatch());
      return;
    }
    const QStringList lista = PalabrasIdioma(qint16(clase));
    const QStringList palabras = a.Frase.split(u'-');
    QCOMPARE(palabras.size(), PalabrasGeneradas);
    for (const QString& p : palabras) QVERIFY2(lista.contains(p), qPrintable(p));
  }

  // The word lists: enough common words, each one word of small letters in the composed form,
  // none twice.
  void listasDePalabras_data() {
    QTest::addColumn<int>("idioma");
    QTest::newRow("catalan") << 0;
    QTest::newRow("castellano") << 1;
  }
  void listasDePalabras() {
    QFETCH(int, idioma);
    const QStringList lista = PalabrasIdioma(qint16(idioma));
    QVERIFY(lista.size() >= MinimoPalabrasLista);
    QCOMPARE(QSet<QString>(lista.begin(), lista.end()).size(), lista.size());
    for (const QString& p : lista) {
      QVERIFY2(p == p.normalized(QString::NormalizationForm_C), qPrintable(p));
      QVERIFY2(QRegularExpression(QStringLiteral("^\\p{Ll}+$")).match(p).hasMatch(), qPrintable(p));
    }
  }

  // The plain hint of a chosen passphrase's strength, and its checks.
  void fuerzaDeLaFrase_data() {
    QTest::addColumn<QString>("frase");
    QTest::addColumn<int>("fuerza");
    QTest::newRow("corta") << "Ab1!" << int(FuerzaFrase::Debil);
    QTest::newRow("doce minusculas") << "abcdefghijkl" << int(FuerzaFrase::Debil);
    QTest::newRow("doce de tres clases") << "Abcdefgh1234" << int(FuerzaFrase::Aceptable);
    QTest::newRow("frase de palabras") << "la casa blava del carrer de baix" << int(FuerzaFrase::Fuerte);
  }
  void fuerzaDeLaFrase() {
    QFETCH(QString, frase);
    QFETCH(int, fuerza);
    QCOMPARE(int(EvaluarFrase(frase)), fuerza);
  }
  void comprobacionDeLaFrase_data() {
    QTest::addColumn<QString>("frase");
    QTest::addColumn<QString>("repetida");
    QTest::addColumn<int>("error");
    const QString nfc = QStringLiteral("àèéíòóúàèéíòóú");
    QTest::newRow("vacia") << "" << "" << int(ErrorFraseNueva::Vacia);
    QTest::newRow("once") << "abcdefghijk" << "abcdefghijk" << int(ErrorFraseNueva::Corta);
    QTest::newRow("doce") << "abcdefghijkl" << "abcdefghijkl" << int(ErrorFraseNueva::Ninguno);
    // Twelve letters once composed, though more characters decomposed.
    QTest::newRow("doce acentuadas") << nfc.left(12).normalized(QString::NormalizationForm_D)
                                     << nfc.left(12) << int(ErrorFraseNueva::Ninguno);
    QTest::newRow("once acentuadas") << nfc.left(11).normalized(QString::NormalizationForm_D)
                                     << nfc.left(11) << int(ErrorFraseNueva::Corta);
    QTest::newRow("distintas") << "abcdefghijkl" << "abcdefghijkL" << int(ErrorFraseNueva::Distintas);
  }
  void comprobacionDeLaFrase() {
    QFETCH(QString, frase);
    QFETCH(QString, repetida);
    QFETCH(int, error);
    QCOMPARE(int(ComprobarFraseNueva(frase, repetida)), error);
  }

  // The recovery sheet, printed into a PDF file: the key, the archive's name and identity in
  // the user's language, and the file its owner's only.
  void hojaRecuperacion_data() {
    QTest::addColumn<int>("idioma");
    QTest::addColumn<QString>("frase");
    QTest::addColumn<QString>("titulo");
    QTest::newRow("catalan, palabras") << 0 << GenerarFrasePalabras(0).Frase
                                       << "Full de recuperació de la clau de l'arxiu";
    QTest::newRow("castellano, grupos") << 1 << GenerarFraseGrupos().Frase
                                        << "Hoja de recuperación de la clave del archivo";
    QTest::newRow("castellano, frase con espacios")
        << 1 << QStringLiteral("Una frase con eñe y espacios") << "Hoja de recuperación de la clave del archivo";
  }
  void hojaRecuperacion() {
    QFETCH(int, idioma);
    QFETCH(QString, frase);
    QFETCH(QString, titulo);
    EntornoPrueba entorno{qint16(idioma)};
    DatosHoja datos;
    datos.Frase = frase;
    datos.Archivo = entorno.Carpeta() + QStringLiteral("/una/carpeta/bastant/llarga/de/xarxa/") + NombreFicheroBDD;
    datos.Identidad = bd::cifrado::TextoSal(bd::cifrado::SalNueva());
    datos.Fecha = QDate(2026, 3, 14);
    DestinoImpresion destino;
    destino.Pdf = true;
    destino.FicheroPdf = entorno.Carpeta() + QStringLiteral("/hoja.pdf");
    QVERIFY(ImprimirHojaRecuperacion(datos, destino));
    QCOMPARE(ModoPermisos(destino.FicheroPdf), 0600);
    const QString texto = TextoPdf(destino.FicheroPdf);
    QVERIFY2(texto.contains(titulo), qPrintable(texto));
    const auto sinBlancos = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); };
    QVERIFY2(sinBlancos(texto).contains(sinBlancos(frase)), qPrintable(texto));
    QVERIFY(texto.contains(datos.Identidad));
    QVERIFY(sinBlancos(texto).contains(sinBlancos(datos.Archivo)));
    QVERIFY(texto.contains(T(313, 7)));
    QCOMPARE(TamanoPaginaPdf(destino.FicheroPdf).toSize(), QSize(595, 842));  // A4
  }

  // The sheet's layout: every block inside the page and below the one before, and the key's
  // lines, put together again, the key itself.
  void composicionHoja() {
    EntornoPrueba entorno{0};
    QImage pagina(2480, 3508, QImage::Format_RGB32);  // A4 at 300 dpi
    pagina.setDotsPerMeterX(11811);
    pagina.setDotsPerMeterY(11811);
    DatosHoja datos;
    datos.Frase = GenerarFrasePalabras(0).Frase + u'-' + QString(120, u'x');
    datos.Archivo = QStringLiteral("/srv/oficina/") + QString(200, u'a') + QStringLiteral("/BDDKarvolenta.mdb");
    datos.Identidad = bd::cifrado::TextoSal(bd::cifrado::SalNueva());
    datos.Fecha = QDate(2026, 3, 14);
    const QRectF area(0, 0, 2000, 3000);
    const QList<BloqueHoja> bloques = ComponerHoja(datos, area, &pagina);
    QVERIFY(!bloques.isEmpty());
    double fondo = 0;
    int claves = 0;
    for (const BloqueHoja& b : bloques) {
      QVERIFY2(area.contains(b.Caja), qPrintable(b.Texto));
      // Labels and their values share a row; every other block starts below what came before.
      if (b.Tipo != BloqueHoja::Valor) QVERIFY2(b.Caja.top() >= fondo - 0.5, qPrintable(b.Texto));
      fondo = qMax(fondo, b.Caja.bottom());
      if (b.Tipo == BloqueHoja::Clave) {
        ++claves;
        QVERIFY(b.Marco);
        QCOMPARE(b.Texto.split(u'\n').join(QString()), datos.Frase);
        for (const QString& linea : b.Texto.split(u'\n'))
          QVERIFY(QFontMetricsF(b.Letra, &pagina).horizontalAdvance(linea) <= b.Caja.width());
      }
    }
    QCOMPARE(claves, 1);
  }

  // A change of key cut short: left for later, this workstation remembers both keys; finished,
  // the archive is under the new key and the start goes on with it.
  void cambioPendiente_data() {
    QTest::addColumn<bool>("terminar");
    QTest::newRow("mas tarde") << false;
    QTest::newRow("ahora") << true;
  }
  void cambioPendiente() {
    QFETCH(bool, terminar);
    EntornoPrueba entorno;
    QString ruta;
    const Llave llave = CrearArchivo(entorno.Carpeta() + QStringLiteral("/bdd"), FraseOficina, &ruta);
    const Llave nueva = bd::cifrado::DerivarLlave(QStringLiteral("la clau nova de l'oficina"), llave.Sal);
    {
      bd::Conexion c;
      bd::cifrado::PonerLlaveActual(llave);
      QCOMPARE(c.Abrir(ruta), bd::Apertura::Abierta);
      QVERIFY(GrabarCambioPendiente(c, llave, nueva));
      bd::cifrado::OlvidarLlaves();
    }
    QCOMPARE(GuardarLlavesArchivo(llave.Sal, {llave}, 20000), EstadoAlmacen::Hecho);
    GrabarClaveReg(QStringLiteral("DirImagen"), entorno.Carpeta() + QStringLiteral("/imagenes"));
    RespuestasModales respuestas;
    respuestas.Boton(terminar ? QMessageBox::Yes : QMessageBox::No);
    if (terminar) respuestas.Boton(QMessageBox::Ok);  // what the change did
    QVERIFY(Arrancar(ruta));
    QCOMPARE(respuestas.Pendientes(), 0);
    QCOMPARE(respuestas.Vistas().at(0).Texto, T(311, 13));
    if (!terminar) {
      QCOMPARE(bd::cifrado::LlaveActual(), llave);
      QCOMPARE(Guardadas(llave.Sal), (QList<Llave>{llave, nueva}));
      return;
    }
    QVERIFY2(respuestas.Vistas().at(1).Icono == QMessageBox::Information,
             qPrintable(respuestas.Vistas().at(1).Texto));
    QCOMPARE(bd::cifrado::LlaveActual(), nueva);
    QCOMPARE(Conexion.LlaveFichero(), nueva);
    QCOMPARE(Guardadas(nueva.Sal), QList<Llave>{nueva});
  }
};

QTEST_MAIN(TstClaveArranque)
#include "tst_clavearranque.moc"
