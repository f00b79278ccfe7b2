// Where a document's image lies and its export: volumes of the image folder, transfer files at
// the root of a folder standing for the CD-ROM drive (the CDROM setting), the insert-disc
// message, and the export of the stored bytes to a file the user names, or of a searchable
// PDF of the page (its text read back with poppler's tools).

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>

#include "base/Carpetas.h"
#include "app/ModuloMain.h"
#include "documents/Alternativos.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "documents/VigiaModales.h"
#include "platform/Unidades.h"
#include "support/Entorno.h"
#include "support/LecturaPdf.h"
#include "support/PaginaImpresa.h"
#include "volumes/VolumenesImagen.h"

namespace {

class VisorPrueba : public VisorImagen {
 public:
  bool CargarImagen(const QString& fichero) override {
    Cargados.append(fichero);
    return true;
  }
  void TextoImagen(const QString& texto) override { Textos.append(texto); }
  QStringList Cargados, Textos;
};

QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Escribir(const QString& ruta, const QByteArray& datos) {
  QFile f(ruta);
  return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
}

// A JPEG with bytes of its own after the image's end, which a reader ignores and a copy keeps.
QByteArray ImagenConCola(quint32 semilla) {
  QImage imagen(64, 48, QImage::Format_RGB32);
  imagen.fill(QColor(30, 90, 200));
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  imagen.save(&b, "JPEG", 80);
  QRandomGenerator g(semilla);
  for (int i = 0; i < 5000; ++i) datos.append(char(g.bounded(256)));
  return datos;
}

// Types the full path into the chooser's name field and accepts, as a user would.
void EscribirEnDialogo(QFileDialog* f, const QString& ruta) {
  auto* nombre = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(nombre);
  nombre->setText(ruta);
  QMetaObject::invokeMethod(f, "accept");
}

// Picks the chooser's filter with the keyboard, as a user does (the dialog hears of the choice
// only then), then types the path and accepts. A file of that name is replaced unasked.
void ElegirEnDialogo(QFileDialog* f, int filtro, const QString& ruta) {
  auto* tipos = f->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  QVERIFY(tipos);
  for (int i = 0; i < 3 && tipos->currentIndex() != filtro; ++i)
    QTest::keyClick(tipos, filtro > tipos->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
  QCOMPARE(tipos->currentIndex(), filtro);
  f->setOption(QFileDialog::DontConfirmOverwrite);
  EscribirEnDialogo(f, ruta);
}

// A printed page as a scanner stores it: Catalan and Spanish text, 300 dpi, JPEG.
QByteArray JpegPagina() {
  return JpegPaginaImpresa(
      {QStringLiteral("L'expedició de la factura número 2024 al senyor Guimerà."),
       QStringLiteral("Albarán de entrega: la señora Muñoz recibió el pedido en Logroño.")});
}
const char* const kPalabrasPagina[] = {"expedició", "Guimerà", "Albarán", "Muñoz", "Logroño"};

QStringList Contenido(const QString& carpeta) {
  return QDir(carpeta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                 QDir::Name);
}

// Where an expected path lies. It is built from the folders themselves, never by replacing
// text in a path: a temporary folder's random name can hold any such text.
enum Lugar { EnNingunSitio, EnLasImagenes, EnElDisco };

}  // namespace

class TstAlternativos : public QObject {
  Q_OBJECT
  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_imagenes, m_cdrom;
  QByteArray m_imagen5, m_imagen6;

 private slots:
  // Document 5 in volume 0 of the image folder; document 6 in a transfer file "traspaso1.mdb"
  // at the root of the folder that stands for the CD-ROM drive.
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    m_imagenes = m_entorno->Carpeta() + QStringLiteral("/imagenes");
    m_cdrom = m_entorno->Carpeta() + QStringLiteral("/cdrom");
    QVERIFY(QDir().mkpath(m_imagenes));
    QVERIFY(QDir().mkpath(m_cdrom));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(m_imagenes)));
    QVERIFY(GrabarClaveReg(QStringLiteral("CDROM"), PonerBarra(m_cdrom)));

    m_imagen5 = ImagenConCola(5);
    m_imagen6 = ImagenConCola(6);
    const QString entrada = m_entorno->Carpeta() + QStringLiteral("/entrada.jpg");
    QString nombre;
    // The transfer file is a volume of its own: made the same way, then moved to the disc.
    QVERIFY(CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)));
    QVERIFY(Escribir(entrada, m_imagen6));
    QVERIFY(GrabarImagen(QStringLiteral("6"), nombre, true, entrada));
    QVERIFY(QFile::rename(RutaVolumenes() + nombre, m_cdrom + QStringLiteral("/traspaso1.mdb")));
    QVERIFY(CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)));
    QVERIFY(Escribir(entrada, m_imagen5));
    QVERIFY(GrabarImagen(QStringLiteral("5"), nombre, true, entrada));
    QCOMPARE(nombre, QStringLiteral("Imagen0.mdb"));
    // A file at the disc's root that is no database at all.
    QVERIFY(Escribir(m_cdrom + QStringLiteral("/basura.mdb"), "esto no es un volumen"));
  }
  void cleanup() { m_entorno.reset(); }

  void rutaDeLaImagen_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("cdrom");  // the setting; "=" keeps the test's folder
    QTest::addColumn<int>("lugar");      // a Lugar; EnNingunSitio: no path at all
    QTest::addColumn<QString>("fichero");
    QTest::addColumn<QString>("mensaje");  // %1 the disc's root
    QTest::newRow("volumen") << "Imagen0.mdb"
                             << "=" << int(EnLasImagenes) << "Imagen0.mdb"
                             << "";
    QTest::newRow("alternativo") << "$$$traspaso1.mdb"
                                 << "=" << int(EnElDisco) << "traspaso1.mdb"
                                 << "";
    // Names on a burnt disc may come in either case.
    QTest::newRow("otra caja") << "$$$TRASPASO1.MDB"
                               << "=" << int(EnElDisco) << "TRASPASO1.MDB"
                               << "";
    QTest::newRow("disco ausente") << "$$$falta.mdb"
                                   << "=" << int(EnElDisco) << "falta.mdb"
                                   << "Inserti el disc amb el fitxer FALTA.MDB a l'unitat %1";
    QTest::newRow("sin unidad") << "$$$traspaso1.mdb"
                                << "-2" << int(EnNingunSitio) << ""
                                << "";
    QTest::newRow("unidad vacia") << "$$$traspaso1.mdb"
                                  << "" << int(EnNingunSitio) << ""
                                  << "";
    QTest::newRow("nombre que sale de la carpeta") << "$$$../bdd/BDDKarvolenta.mdb"
                                                   << "=" << int(EnNingunSitio) << ""
                                                   << "";
    QTest::newRow("volumen con carpeta") << "../bdd/BDDKarvolenta.mdb"
                                         << "=" << int(EnNingunSitio) << ""
                                         << "";
  }
  void rutaDeLaImagen() {
    QFETCH(QString, base);
    QFETCH(QString, cdrom);
    QFETCH(int, lugar);
    QFETCH(QString, fichero);
    QFETCH(QString, mensaje);
    if (cdrom != QLatin1String("=")) QVERIFY(GrabarClaveReg(QStringLiteral("CDROM"), cdrom));
    const QString raiz = PonerBarra(m_cdrom);
    const QString ruta = lugar == EnLasImagenes ? PonerBarra(m_imagenes) + fichero
                         : lugar == EnElDisco   ? raiz + fichero
                                                : QString();
    if (!mensaje.isEmpty()) mensaje = mensaje.arg(raiz);
    RespuestasModales respuestas;
    if (!mensaje.isEmpty()) respuestas.Boton(QMessageBox::Ok);
    QCOMPARE(DocAlternativo(base), ruta);
    QCOMPARE(respuestas.Vistas().size(), mensaje.isEmpty() ? 0 : 1);
    if (mensaje.isEmpty()) return;
    QCOMPARE(respuestas.Vistas().first().Texto, mensaje);
    QCOMPARE(respuestas.Vistas().first().Titulo, QStringLiteral("Error"));
    QCOMPARE(respuestas.Vistas().first().Icono, QMessageBox::Critical);
  }

  // An alternative document's image is read from the transfer file, as stored.
  void imagenAlternativa() {
    VisorPrueba visor;
    const QString ruta = DocAlternativo(QStringLiteral("$$$traspaso1.mdb"));
    QVERIFY(LoadImagen(QStringLiteral("6"), ruta, false, &visor));
    QCOMPARE(Leer(FicheroImgTemp), m_imagen6);
    QCOMPARE(visor.Cargados, QStringList{FicheroImgTemp});
    // A file of that name that is no volume: the viewer says the image is not available.
    QVERIFY(!LoadImagen(QStringLiteral("6"), DocAlternativo(QStringLiteral("$$$basura.mdb")), false,
                        &visor));
    QCOMPARE(visor.Textos, QStringList{QStringLiteral("Imatge NO DISPONIBLE")});
  }

  void unidad() {
    QCOMPARE(UnidadCDROM(), PonerBarra(m_cdrom));
    QVERIFY(GrabarClaveReg(QStringLiteral("CDROM"), QStringLiteral("-2")));
    QCOMPARE(UnidadCDROM(), QString());
    // Missing: the last optical drive of the system, kept as the setting; none, nothing kept.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("brantovelix"),
              QStringLiteral("karvolenta"))
        .remove(QStringLiteral("CDROM"));
    QCOMPARE(LeerClaveReg(QStringLiteral("CDROM")), QStringLiteral("-1"));
    qint16 cuenta = 0;
    QStringList unidades;
    const qint16 optica = ListarUnidades(cuenta, unidades);
    const QString esperada = optica > 0 ? unidades.at(optica) : QString();
    QCOMPARE(UnidadCDROM(), esperada);
    QCOMPARE(LeerClaveReg(QStringLiteral("CDROM")),
             esperada.isEmpty() ? QStringLiteral("-1") : esperada);
  }

  void preparado() {
    QVERIFY(DocAltPreparado(m_cdrom + QStringLiteral("/traspaso1.mdb")));
    QVERIFY(!DocAltPreparado(m_cdrom + QStringLiteral("/no-esta.mdb")));
    QVERIFY(!DocAltPreparado(m_entorno->Carpeta() + QStringLiteral("/sin-disco/traspaso1.mdb")));
    QVERIFY(!DocAltPreparado(QString()));
    QVERIFY(!DocAltPreparado(m_cdrom));  // a folder is no file
  }

  // The export writes the stored bytes, byte for byte, from a volume or from the disc.
  void exportar_data() {
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("base");
    QTest::newRow("volumen") << "5"
                             << "Imagen0.mdb";
    QTest::newRow("alternativo") << "6"
                                 << "$$$traspaso1.mdb";
  }
  void exportar() {
    QFETCH(QString, codigo);
    QFETCH(QString, base);
    const QString destino = m_entorno->Carpeta() + QStringLiteral("/exportada.jpg");
    // A file of that name is replaced whole.
    QVERIFY(Escribir(destino, QByteArray(100000, 'x')));
    RespuestasModales respuestas;
    QString titulo;
    respuestas.Dialogo([&](QWidget* w) {
      auto* f = qobject_cast<QFileDialog*>(w);
      QVERIFY(f);
      titulo = f->windowTitle();
      QCOMPARE(f->acceptMode(), QFileDialog::AcceptSave);
      f->setOption(QFileDialog::DontConfirmOverwrite);
      EscribirEnDialogo(f, destino);
    });
    respuestas.Boton(QMessageBox::Ok);
    QVERIFY(SacarAFichero(codigo, base));
    QCOMPARE(titulo, QStringLiteral("Escollir arxiu"));
    QCOMPARE(respuestas.Vistas().size(), 2);
    const CajaVista& fin = respuestas.Vistas().at(1);
    QCOMPARE(fin.Texto, QStringLiteral("Procès finalitzat amb èxit"));
    QCOMPARE(fin.Titulo, QStringLiteral("Fi Procès"));
    QCOMPARE(fin.Icono, QMessageBox::Information);
    QCOMPARE(Leer(destino), codigo == QLatin1String("5") ? m_imagen5 : m_imagen6);
  }

  // Every way the export stops: the user is told, nothing is written.
  void exportarFallido_data() {
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("destino");  // "" cancels the chooser; "-" never reaches it
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<QString>("visor");
    QTest::newRow("cancelado") << "5"
                               << "Imagen0.mdb"
                               << ""
                               << "Procès abortat"
                               << "";
    QTest::newRow("sin fila") << "77"
                              << "Imagen0.mdb"
                              << "-"
                              << "Procès abortat"
                              << "";
    QTest::newRow("volumen que falta") << "5"
                                       << "Imagen9.mdb"
                                       << "-"
                                       << "Procès abortat"
                                       << "Imatge NO DISPONIBLE";
    QTest::newRow("no es un volumen") << "6"
                                      << "$$$basura.mdb"
                                      << "-"
                                      << "Procès abortat"
                                      << "Imatge NO DISPONIBLE";
    QTest::newRow("carpeta que es un fichero") << "5"
                                               << "Imagen0.mdb"
                                               << "F/dentro.jpg"
                                               << "No existeix la carpeta"
                                               << "";
    QTest::newRow("carpeta del sistema") << "5"
                                         << "Imagen0.mdb"
                                         << "/proc/karvolenta.jpg"
                                         << "/proc/karvolenta.jpg"
                                         << "";
  }
  void exportarFallido() {
    QFETCH(QString, codigo);
    QFETCH(QString, base);
    QFETCH(QString, destino);
    QFETCH(QString, mensaje);
    QFETCH(QString, visor);
    const QString fichero = m_entorno->Carpeta() + QStringLiteral("/un-fichero");
    QVERIFY(Escribir(fichero, "dato"));
    destino.replace(QStringLiteral("F/"), fichero + QLatin1Char('/'));
    RespuestasModales respuestas;
    if (destino != QLatin1String("-"))
      respuestas.Dialogo([destino](QWidget* w) {
        auto* f = qobject_cast<QFileDialog*>(w);
        QVERIFY(f);
        if (destino.isEmpty())
          f->close();
        else
          EscribirEnDialogo(f, destino);
      });
    respuestas.Boton(QMessageBox::Ok);
    VisorPrueba v;
    QVERIFY(!SacarAFichero(codigo, base, nullptr, &v));
    const int cajas = destino == QLatin1String("-") ? 1 : 2;
    QCOMPARE(respuestas.Vistas().size(), cajas);
    QVERIFY2(respuestas.Vistas().last().Texto.contains(mensaje),
             qPrintable(respuestas.Vistas().last().Texto));
    QCOMPARE(v.Textos, visor.isEmpty() ? QStringList() : QStringList{visor});
    QVERIFY(v.Cargados.isEmpty());
    if (!destino.isEmpty() && destino != QLatin1String("-")) QVERIFY(!QFile::exists(destino));
    QCOMPARE(Leer(fichero), QByteArray("dato"));
  }

  // The chooser offers the image and the searchable PDF, in the user's language. The name's
  // extension decides, else the chosen filter. The PDF is made with the busy window up, over
  // the stored JPEG itself, and its text is there for a reader to find.
  void exportarPdf_data() {
    QTest::addColumn<int>("idioma");
    QTest::addColumn<int>("filtro");  // 0 the image, 1 the PDF
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("fichero");
    QTest::addColumn<bool>("pdf");
    QTest::newRow("filtro del pdf, sin extension") << 0 << 1 << "pagina" << "pagina.pdf" << true;
    QTest::newRow("nombre .pdf, filtro de la imagen") << 1 << 0 << "pàgina.PDF" << "pàgina.PDF"
                                                      << true;
    QTest::newRow("nombre .jpg, filtro del pdf") << 0 << 1 << "pagina.jpg" << "pagina.jpg"
                                                 << false;
    QTest::newRow("filtro de la imagen, sin extension") << 1 << 0 << "pagina" << "pagina.jpg"
                                                        << false;
  }
  void exportarPdf() {
    QFETCH(int, idioma);
    QFETCH(int, filtro);
    QFETCH(QString, nombre);
    QFETCH(QString, fichero);
    QFETCH(bool, pdf);
    Traduccion.IniIdioma(qint16(idioma));
    Traduccion.CargarIdioma();
    const bool ca = idioma == 0;
    const QByteArray pagina = JpegPagina();
    const QString entrada = m_entorno->Carpeta() + QStringLiteral("/pagina.jpg");
    QVERIFY(Escribir(entrada, pagina));
    QString volumen;
    QVERIFY(GrabarImagen(QStringLiteral("7"), volumen, true, entrada));
    const QString carpeta = m_entorno->Carpeta() + QStringLiteral("/exportacion");
    QVERIFY(QDir().mkpath(carpeta));

    VigiaModales vigia;
    QStringList filtros, ventanaPdf;
    vigia.AlDialogo = [&](QWidget* w) {
      if (auto* f = qobject_cast<QFileDialog*>(w)) {
        filtros = f->nameFilters();
        ElegirEnDialogo(f, filtro, carpeta + u'/' + nombre);
      } else if (w->objectName() == QLatin1String("DPdfBuscable")) {
        ventanaPdf << w->windowTitle() << w->findChild<QLabel*>(QStringLiteral("NTexto"))->text()
                   << w->findChild<QPushButton*>(QStringLiteral("BParar"))->text();
      }
    };
    QVERIFY(SacarAFichero(QStringLiteral("7"), volumen));

    QCOMPARE(filtros, (ca ? QStringList{QStringLiteral("Fitxer gràfic (*.jpg)"),
                                        QStringLiteral("PDF amb text cercable (*.pdf)")}
                          : QStringList{QStringLiteral("Fichero gràfico (*.jpg)"),
                                        QStringLiteral("PDF con texto buscable (*.pdf)")}));
    QCOMPARE(vigia.Vistas.size(), pdf ? 3 : 2);
    QCOMPARE(vigia.Vistas.last().Texto, ca ? QStringLiteral("Procès finalitzat amb èxit")
                                           : QStringLiteral("Proceso finalizado con exito"));
    QCOMPARE(vigia.Vistas.last().Icono, QMessageBox::Information);
    QCOMPARE(Contenido(carpeta), QStringList{fichero});
    const QString destino = carpeta + u'/' + fichero;
    if (!pdf) {
      QCOMPARE(Leer(destino), pagina);
      return;
    }
    QCOMPARE(vigia.Vistas.at(1).Clase, QStringLiteral("DialogoPdfBuscable"));
    QCOMPARE(ventanaPdf,
             (ca ? QStringList{QStringLiteral("PDF amb text cercable"),
                               QStringLiteral("Reconeixent el text de la pàgina..."),
                               QStringLiteral("Parar(ESC)")}
                 : QStringList{QStringLiteral("PDF con texto buscable"),
                               QStringLiteral("Reconociendo el texto de la página..."),
                               QStringLiteral("Parar(ESC)")}));
    QVERIFY(Leer(destino).startsWith("%PDF-"));
    const QString texto = TextoPdf(destino);
    for (const char* palabra : kPalabrasPagina)
      QVERIFY2(texto.contains(QString::fromUtf8(palabra)), qPrintable(texto));
    const QStringList imagenes =
        ImagenesPdf(destino, m_entorno->Carpeta() + QStringLiteral("/img"));
    QCOMPARE(imagenes.size(), 1);
    QCOMPARE(Leer(imagenes.first()), pagina);
  }

  // Every way the PDF does not get written: the user is told why, in the user's words, and the
  // folder keeps what it had (a file of that name its bytes) and gets nothing else.
  void exportarPdfFallido_data() {
    QTest::addColumn<QString>("destino");  // "E/" is the export folder
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QStringList>("mensaje");  // the lines the box shows, or their start
    QTest::addColumn<int>("icono");
    QTest::newRow("parado") << "E/anterior.pdf"
                            << "parar" << QStringList{"Procès abortat"}
                            << int(QMessageBox::Information);
    QTest::newRow("sin datos de idioma")
        << "E/pagina.pdf"
        << "sin idiomas"
        << QStringList{"Les dades d'idioma del reconeixement de text no estan instal·lades "
                       "(tesseract-ocr-cat, tesseract-ocr-spa)."}
        << int(QMessageBox::Critical);
    QTest::newRow("imagen que no se lee")
        << "E/pagina.pdf"
        << "no es una imagen"
        << QStringList{"No es pot llegir la imatge del document per reconèixer-ne el text. No "
                       "s'ha escrit el PDF."}
        << int(QMessageBox::Critical);
    QTest::newRow("carpeta que es un fichero")
        << "E/anterior.pdf/dentro.pdf"
        << ""
        << QStringList{"No s'ha pogut escriure el PDF.", "No existeix la carpeta"}
        << int(QMessageBox::Critical);
  }
  void exportarPdfFallido() {
    QFETCH(QString, destino);
    QFETCH(QString, caso);
    QFETCH(QStringList, mensaje);
    QFETCH(int, icono);
    const QString carpeta = m_entorno->Carpeta() + QStringLiteral("/exportacion");
    QVERIFY(QDir().mkpath(carpeta));
    QVERIFY(Escribir(carpeta + QStringLiteral("/anterior.pdf"), "anterior"));
    destino.replace(QStringLiteral("E/"), carpeta + u'/');
    const QString entrada = m_entorno->Carpeta() + QStringLiteral("/pagina.jpg");
    QVERIFY(Escribir(entrada, caso == QLatin1String("no es una imagen")
                                  ? QByteArray("esto no es ninguna imagen")
                                  : JpegPagina()));
    QString volumen;
    QVERIFY(GrabarImagen(QStringLiteral("7"), volumen, true, entrada));
    // The engine looks for its data where this names first.
    const QByteArray datosAntes = qgetenv("TESSDATA_PREFIX");
    const bool habiaDatos = qEnvironmentVariableIsSet("TESSDATA_PREFIX");
    const auto restaurar = qScopeGuard([&] {
      if (habiaDatos)
        qputenv("TESSDATA_PREFIX", datosAntes);
      else
        qunsetenv("TESSDATA_PREFIX");
    });
    if (caso == QLatin1String("sin idiomas")) {
      const QString vacia = m_entorno->Carpeta() + QStringLiteral("/tessdata-vacia/");
      QVERIFY(QDir().mkpath(vacia));
      qputenv("TESSDATA_PREFIX", QFile::encodeName(vacia));
    }

    VigiaModales vigia;
    QStringList alParar;
    vigia.AlDialogo = [&](QWidget* w) {
      if (auto* f = qobject_cast<QFileDialog*>(w)) {
        ElegirEnDialogo(f, 1, destino);
      } else if (w->objectName() == QLatin1String("DPdfBuscable") &&
                 caso == QLatin1String("parar")) {
        auto* parar = w->findChild<QPushButton*>(QStringLiteral("BParar"));
        QTest::mouseClick(parar, Qt::LeftButton);
        // The window stays up until the work has let go of the files.
        alParar << w->findChild<QLabel*>(QStringLiteral("NTexto"))->text()
                << (parar->isEnabled() ? QStringLiteral("activo") : QStringLiteral("inactivo"));
      }
    };
    QVERIFY(!SacarAFichero(QStringLiteral("7"), volumen));

    QCOMPARE(vigia.Vistas.size(), 3);
    QCOMPARE(vigia.Vistas.at(1).Clase, QStringLiteral("DialogoPdfBuscable"));
    const CajaVista& fin = vigia.Vistas.at(2);
    const QStringList lineas = fin.Texto.split(u'\n');
    QCOMPARE(lineas.size(), mensaje.size());
    for (int i = 0; i < lineas.size(); ++i)
      QVERIFY2(lineas.at(i).startsWith(mensaje.at(i)), qPrintable(fin.Texto));
    QCOMPARE(int(fin.Icono), icono);
    if (caso == QLatin1String("parar"))
      QCOMPARE(alParar, (QStringList{QStringLiteral("Aturant el reconeixement del text..."),
                                     QStringLiteral("inactivo")}));
    QCOMPARE(Contenido(carpeta), QStringList{QStringLiteral("anterior.pdf")});
    QCOMPARE(Leer(carpeta + QStringLiteral("/anterior.pdf")), QByteArray("anterior"));
  }

  void copiaCompleta() {
    const QString origen = m_entorno->Carpeta() + QStringLiteral("/grande.bin");
    QByteArray datos(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator g(9);
    for (auto& c : datos) c = char(g.bounded(256));
    QVERIFY(Escribir(origen, datos));
    const QString destino = m_entorno->Carpeta() + QStringLiteral("/copia.bin");
    QVERIFY(CopiarFichero(origen, destino));
    QCOMPARE(Leer(destino), datos);
    QVERIFY(!CopiarFichero(m_entorno->Carpeta() + QStringLiteral("/no-hay"), destino));
    QCOMPARE(Leer(destino), datos);
  }
};

QTEST_MAIN(TstAlternativos)
#include "tst_alternativos.moc"
