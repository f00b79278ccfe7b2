// The document screen driven as a user drives it, on a real encrypted archive with its image
// volumes: opening on an empty and on a filled archive, adding from a file and from SANE's test
// scanner, the messages for what is missing, changing the image into a newer volume, deleting,
// a volume that is gone, the image's delete button, the category picture and "Alta", F10 and
// F11 (also as a searchable PDF), a failed image store and a failed delete (nothing lost either
// way), two workstations saving one document, and the document query opening the screen.

#include <QComboBox>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "base/Carpetas.h"
#include "app/ModuloMain.h"
#include "app/Principal.h"
#include "data/Contadores.h"
#include "data/Conversiones.h"
#include "documents/MDocumentos.h"
#include "intake/RasgosTexto.h"
#include "intake/Sugerencias.h"
#include "documents/PrecargaImagenes.h"
#include "documents/VigiaModales.h"
#include "documents/VisorDocumento.h"
#include "maintenance/MCategorias.h"
#include "base/Registro.h"
#include "search/ConsDocumentos.h"
#include "search/PantBuscar.h"
#include "support/Entorno.h"
#include "support/ValoresPrueba.h"
#include "support/LecturaPdf.h"
#include "support/PaginaImpresa.h"
#include "volumes/VolumenesImagen.h"

namespace {

// Whether the proposals' model in the archive has learned the word under the category.
bool Aprendida(qint64 categoria, const char* palabra) {
  ModeloCategorias m;
  const CuentasCategoria* c = LeerModeloSugerencias(Conexion, m) ? m.Categoria(categoria) : nullptr;
  return c && c->Cuentas.contains(HuellaPalabra(QString::fromUtf8(palabra)));
}

QByteArray Jpeg(const QSize& tamano, QColor color = Qt::darkCyan) {
  QImage img(tamano, QImage::Format_RGB32);
  img.fill(color);
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  QImageWriter(&b, "jpeg").write(img);
  return datos;
}

QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Escribir(const QString& ruta, const QByteArray& datos) {
  QFile f(ruta);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(datos) == datos.size();
}

QVariant Campo(qint32 id, const char* campo) {
  return Conexion.Escalar(QStringLiteral("select %1 from Documentos where IdDocumento = ?")
                              .arg(QLatin1String(campo)),
                          {id});
}

qint64 NumDocumentos() {
  return Conexion.Escalar(QStringLiteral("select count(*) from Documentos")).toLongLong();
}

// The image stored for the document in the volume; empty when it has none there.
QByteArray ImagenEnVolumen(const QString& volumen, qint32 id) {
  bd::Conexion v;
  if (v.Abrir(RutaVolumenes() + volumen) != bd::Apertura::Abierta) return {};
  return ImagenAbierta(
      v, id, 1,
      v.Escalar(QStringLiteral("select datos from imgpedidos where iddocumento = ?"), {id})
          .toByteArray());
}

// Answers the file dialog with the file, typed into its name field as a user does; an empty
// path cancels it.
RespuestasModales::Accion ElegirFichero(const QString& ruta) {
  return [ruta](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    QVERIFY(d);
    if (ruta.isEmpty()) {
      d->reject();
      return;
    }
    auto* campo = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(campo);
    campo->setText(ruta);
    static_cast<QDialog*>(d)->accept();
  };
}

template <typename T = QWidget>
T* Hijo(QWidget* w, const char* nombre) {
  T* h = w->findChild<T*>(QLatin1String(nombre));
  if (!h) qWarning("falta el control %s", nombre);
  return h;
}

}  // namespace

class TstMDocumentos : public QObject {
  Q_OBJECT

  std::unique_ptr<EntornoPrueba> m_entorno;
  std::unique_ptr<MDocumentos> m_pantalla;
  QList<QProcess*> m_procesos;

  QString Ruta(const QString& nombre) const { return m_entorno->Carpeta() + u'/' + nombre; }

  // A document with its image stored as the volume store stores it.
  void Documento(qint32 id, const QString& descripcion, qint32 categoria, const QString& fecha,
                 const QByteArray& imagen) {
    const QString fichero = Ruta(QStringLiteral("entrada/doc%1.jpg").arg(id));
    QVERIFY(Escribir(fichero, imagen));
    QString volumen;
    QVERIFY(GrabarImagen(QString::number(id), volumen, true, fichero));
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into Documentos (IdDocumento, Descripcion, IdCategoria, "
                       "BaseDocumento, Usuario, Fecha, FechaDocumento) values (?,?,?,?,0,?,?)"),
        {id, descripcion, categoria, volumen, QStringLiteral("2020-01-01"), fecha}));
  }

  MDocumentos* Abrir(const QString& inicial = QString()) {
    m_pantalla = std::make_unique<MDocumentos>(inicial);
    m_pantalla->show();
    if (!QTest::qWaitForWindowExposed(m_pantalla.get())) return nullptr;
    QApplication::setActiveWindow(m_pantalla.get());
    return m_pantalla.get();
  }

  static void Tecla(MDocumentos* p, Qt::Key tecla) {
    QWidget* foco = QApplication::focusWidget();
    QTest::keyClick(foco && p->isAncestorOf(foco) ? foco : p, tecla);
  }

  // Types into a field as a user does: focus, the keys, then Enter.
  static void Teclear(QLineEdit* campo, const QString& texto, bool enter = true) {
    campo->setFocus();
    campo->selectAll();
    QTest::keyClicks(campo, texto);
    if (enter) QTest::keyClick(campo, Qt::Key_Return);
  }

  // F5 and the three fields typed; the image is left to the test.
  void EmpezarAlta(MDocumentos* p, const QString& descripcion, const QString& categoria) {
    Tecla(p, Qt::Key_F5);
    QCOMPARE(p->TagAlta(), 1);
    if (!descripcion.isEmpty()) Teclear(Hijo<QLineEdit>(p, "TDescripcion"), descripcion);
    if (!categoria.isEmpty()) Teclear(Hijo<QLineEdit>(p, "TIdCategoria"), categoria);
  }

 private slots:
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    QVERIFY(QDir().mkpath(Ruta(QStringLiteral("imagenes"))));
    QVERIFY(QDir().mkpath(Ruta(QStringLiteral("entrada"))));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(Ruta(QStringLiteral("imagenes")))));
    QVERIFY(CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)));
    QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
    QVERIFY(GrabarParametro(1001, QStringLiteral("0")));
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into Contadores (NomTabla, Contador) values ('Documentos', 10)")));
    QVERIFY(Conexion.Ejecutar(QStringLiteral("insert into Categorias (IdCategoria, Nombre, "
                                             "Usuario) values (1, 'Factures', 0), (2, "
                                             "'Contractes', 0)")));
  }

  void cleanup() {
    for (QProcess* p : m_procesos) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
      delete p;
    }
    m_procesos.clear();
    m_pantalla.reset();
    m_entorno.reset();
  }

  void abrirArchivoVacio() {
    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    MDocumentos* p = Abrir();
    QVERIFY(p);
    QTRY_COMPARE(cajas.Vistas().size(), 1);
    QCOMPARE(cajas.Vistas().at(0).Texto,
             QStringLiteral("No existeix cap document, procedeixi a donar d'alta un"));
    QCOMPARE(cajas.Vistas().at(0).Titulo, QStringLiteral("Atenció"));
    QCOMPARE(cajas.Vistas().at(0).Icono, QMessageBox::Information);
    QVERIFY(p->windowTitle().startsWith(QStringLiteral("Manteniment de documents ( F1 - ")));
    QVERIFY(p->BAlta()->isEnabled());
    for (const char* nombre : {"BModificar", "BBaja", "BBuscar", "BConsulta", "BImprimir",
                               "BFichero", "BAnterior", "BSiguiente", "TDescripcion",
                               "BLeerFichero"})
      QVERIFY2(!Hijo(p, nombre)->isEnabled(), nombre);
    QCOMPARE(p->EstadoImagen(), qint16(0));
    QVERIFY(!p->Visor()->HayImagen());
  }

  void abrirArchivoConDocumentos() {
    Documento(3, QStringLiteral("factura gas"), 1, QStringLiteral("2024-02-03"),
              Jpeg(QSize(800, 1100), Qt::red));
    Documento(5, QStringLiteral("contracte lloguer"), 2, QStringLiteral("2024-05-06"),
              Jpeg(QSize(640, 900), Qt::blue));
    RespuestasModales cajas;
    MDocumentos* p = Abrir();
    QVERIFY(p);
    // The highest code, its fields as the screen shows them, and its image.
    QCOMPARE(Hijo<QLabel>(p, "NIdDocumento")->text(), QStringLiteral("5"));
    QCOMPARE(Hijo<QLineEdit>(p, "TDescripcion")->text(), QStringLiteral("CONTRACTE LLOGUER"));
    QCOMPARE(Hijo<QLineEdit>(p, "TFechaDocumento")->text(), QStringLiteral("06/05/2024"));
    QCOMPARE(Hijo<QLineEdit>(p, "TIdCategoria")->text(), QStringLiteral("2"));
    QCOMPARE(Hijo<QLabel>(p, "NNombre")->text(), QStringLiteral("Contractes"));
    QCOMPARE(p->EstadoImagen(), qint16(1));
    QCOMPARE(p->FicheroImagen(), FicheroImgTemp);
    QCOMPARE(p->BaseDocActual(), QStringLiteral("Imagen0.mdb"));
    QCOMPARE(p->Visor()->TamanoImagen(), QSize(640, 900));
    for (const char* nombre : {"BAlta", "BModificar", "BBaja", "BBuscar", "BConsulta",
                               "BImprimir", "BFichero", "BAnterior", "BSiguiente"})
      QVERIFY2(Hijo(p, nombre)->isEnabled(), nombre);
    QVERIFY(!Hijo(p, "TDescripcion")->isEnabled());

    // "<<" steps to the other document and its own image.
    QTest::mouseClick(p->BAnterior(), Qt::LeftButton);
    QCOMPARE(Hijo<QLabel>(p, "NIdDocumento")->text(), QStringLiteral("3"));
    QCOMPARE(p->Visor()->TamanoImagen(), QSize(800, 1100));
    QCOMPARE(Hijo<QLabel>(p, "NNombre")->text(), QStringLiteral("Factures"));
    QCOMPARE(cajas.Vistas().size(), 0);

    // Opened on a chosen document (the query's), not on the highest.
    m_pantalla.reset();
    p = Abrir(QStringLiteral("3"));
    QCOMPARE(Hijo<QLabel>(p, "NIdDocumento")->text(), QStringLiteral("3"));
    QCOMPARE(p->Visor()->TamanoImagen(), QSize(800, 1100));
    QCOMPARE(p->IdReg(), QStringLiteral("3"));
  }

  // Stepping with << and >> shows each document's own image, read and decoded ahead of time,
  // but never one its volume no longer holds; the temporary file is written only when asked for.
  void hojearConImagenesAnticipadas() {
    const QByteArray primera = Jpeg(QSize(300, 400), Qt::red);
    const QByteArray segunda = Jpeg(QSize(320, 420), Qt::green);
    Documento(1, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), primera);
    Documento(2, QStringLiteral("dos"), 1, QStringLiteral("2024-02-04"), segunda);
    Documento(3, QStringLiteral("tres"), 1, QStringLiteral("2024-02-05"), Jpeg(QSize(340, 440)));
    QFile::remove(FicheroImgTemp);
    RespuestasModales cajas;
    MDocumentos* p = Abrir();
    QVERIFY(p);
    QCOMPARE(p->Visor()->TamanoImagen(), QSize(340, 440));
    QVERIFY(!QFile::exists(FicheroImgTemp));

    p->Precarga()->Esperar();
    QTest::mouseClick(p->BAnterior(), Qt::LeftButton);
    QCOMPARE(p->IdReg(), QStringLiteral("2"));
    QCOMPARE(p->Visor()->TamanoImagen(), QSize(320, 420));

    // Document 1 was read ahead; then another workstation gives it a new image.
    p->Precarga()->Esperar();
    const QByteArray nueva = Jpeg(QSize(500, 600), Qt::blue);
    {
      bd::Conexion otro;
      QCOMPARE(otro.Abrir(RutaVolumenes() + NombreVolumen(0)), bd::Apertura::Abierta);
      QVERIFY(otro.Ejecutar(QStringLiteral("update imgpedidos set datos=? where iddocumento=1"),
                            {ImagenGuardada(otro, 1, 1, nueva)}));
    }
    QTest::mouseClick(p->BAnterior(), Qt::LeftButton);
    QCOMPARE(p->IdReg(), QStringLiteral("1"));
    QCOMPARE(p->Visor()->TamanoImagen(), QSize(500, 600));

    // Back to the one shown before, and its bytes are what printing gets.
    QTest::mouseClick(p->BSiguiente(), Qt::LeftButton);
    QCOMPARE(p->IdReg(), QStringLiteral("2"));
    QCOMPARE(p->Visor()->TamanoImagen(), QSize(320, 420));
    QVERIFY(!QFile::exists(FicheroImgTemp));
    QCOMPARE(p->FicheroImagen(), FicheroImgTemp);
    QFile f(FicheroImgTemp);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), segunda);
    QCOMPARE(cajas.Vistas().size(), 0);
  }

  void altaDesdeFichero() {
    Documento(3, QStringLiteral("anterior"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    MDocumentos* p = Abrir();
    QVERIFY(p);
    Tecla(p, Qt::Key_F5);
    // Adding: today's date proposed and focused, the image box empty, Accept and Cancel.
    auto* fecha = Hijo<QLineEdit>(p, "TFechaDocumento");
    QCOMPARE(fecha->text(), FormatoFecha(FechaHoy()));
    QTRY_VERIFY(fecha->hasFocus());
    QVERIFY(!p->Visor()->HayImagen());
    QCOMPARE(p->BAlta()->text(), QStringLiteral("Acceptar"));
    QCOMPARE(p->BSalir()->text(), QStringLiteral("Cancel.lar"));
    QTest::keyClick(fecha, Qt::Key_Return);
    auto* descripcion = Hijo<QLineEdit>(p, "TDescripcion");
    QTRY_VERIFY(descripcion->hasFocus());
    QTest::keyClicks(descripcion, QStringLiteral("factura llum"));
    QCOMPARE(descripcion->text(), QStringLiteral("FACTURA LLUM"));
    QTest::keyClick(descripcion, Qt::Key_Return);
    auto* categoria = Hijo<QLineEdit>(p, "TIdCategoria");
    QTRY_VERIFY(categoria->hasFocus());
    QTest::keyClicks(categoria, QStringLiteral("1"));
    QTest::keyClick(categoria, Qt::Key_Return);
    QCOMPARE(Hijo<QLabel>(p, "NNombre")->text(), QStringLiteral("Factures"));
    QTRY_VERIFY(p->BAlta()->hasFocus());

    const QString fichero = Ruta(QStringLiteral("entrada/llum.jpg"));
    const QByteArray imagen = Jpeg(QSize(1240, 1754), Qt::green);
    QVERIFY(Escribir(fichero, imagen));
    RespuestasModales cajas;
    cajas.Dialogo(ElegirFichero(fichero));
    QTest::mouseClick(Hijo<QPushButton>(p, "BLeerFichero"), Qt::LeftButton);
    QCOMPARE(p->EstadoImagen(), qint16(3));
    // The chosen file's bytes, taken as a page when it was chosen.
    QCOMPARE(Leer(p->FicheroImagen()), imagen);
    QCOMPARE(p->Visor()->TamanoImagen(), QSize(1240, 1754));

    Tecla(p, Qt::Key_F5);
    QCOMPARE(cajas.Vistas().size(), 1);
    QCOMPARE(p->TagAlta(), 0);
    QCOMPARE(p->Estado(), 2);
    QCOMPARE(Hijo<QLabel>(p, "NIdDocumento")->text(), QStringLiteral("10"));
    QCOMPARE(p->BAlta()->text(), QStringLiteral("Alta(F5)"));
    QCOMPARE(p->BSalir()->text(), QStringLiteral("Sortir(ESC)"));
    QCOMPARE(Campo(10, "Descripcion").toString(), QStringLiteral("FACTURA LLUM"));
    QCOMPARE(Campo(10, "IdCategoria").toInt(), 1);
    QCOMPARE(Campo(10, "BaseDocumento").toString(), QStringLiteral("Imagen0.mdb"));
    QCOMPARE(Campo(10, "Usuario").toInt(), 0);
    QCOMPARE(Campo(10, "FechaDocumento").toString().left(10), FechaHoy().toString(Qt::ISODate));
    QCOMPARE(Campo(10, "Fecha").toString().left(10), FechaHoy().toString(Qt::ISODate));
    QCOMPARE(ImagenEnVolumen(QStringLiteral("Imagen0.mdb"), 10), imagen);
    // The new document is shown from its volume.
    QCOMPARE(p->EstadoImagen(), qint16(1));
    QCOMPARE(p->FicheroImagen(), FicheroImgTemp);
    QVERIFY(!Hijo(p, "TDescripcion")->isEnabled());
  }

  void altaDesdeEscaner_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<bool>("gris");
    QTest::newRow("grises") << "1" << true;
    QTest::newRow("color") << "2" << false;
  }
  void altaDesdeEscaner() {
    QFETCH(QString, tipo);
    QFETCH(bool, gris);
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QStringLiteral("100")));
    QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), tipo));
    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    MDocumentos* p = Abrir();
    QVERIFY(p);
    QTRY_COMPARE(cajas.Vistas().size(), 1);
    EmpezarAlta(p, QStringLiteral("escanejat"), QStringLiteral("2"));
    VigiaModales vigia;
    QTest::mouseClick(Hijo<QPushButton>(p, "BAdquirir"), Qt::LeftButton);
    QVERIFY(vigia.VistoEscaneo());
    QCOMPARE(vigia.Vistas.size(), 1);
    QCOMPARE(p->EstadoImagen(), qint16(3));
    // Each scanned page waits in a file of its own until the save.
    QVERIFY(QFileInfo::exists(p->FicheroImagen()));
    Tecla(p, Qt::Key_F5);
    QCOMPARE(p->Estado(), 2);
    QCOMPARE(NumDocumentos(), 1);
    const QByteArray guardada = ImagenEnVolumen(QStringLiteral("Imagen0.mdb"), 10);
    QBuffer b;
    b.setData(guardada);
    QImageReader lector(&b, "jpeg");
    const QImage img = lector.read();
    QCOMPARE(img.size(), QSize(314, 393));
    QCOMPARE(img.format() == QImage::Format_Grayscale8, gris);
    QCOMPARE(p->Visor()->TamanoImagen(), QSize(314, 393));
  }

  // Scans that bring no image: the screen stays adding, with what it had.
  void escaneoSinImagen_data() {
    QTest::addColumn<QString>("twainDev");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("escaner desconectado")
        << "hp:libusb:002:003"
        << "Escollir l'escàner al menú utilitats -> Opcions. S'aborta el procés";
    QTest::newRow("sin escaner en las opciones")
        << "-2" << "";
  }
  void escaneoSinImagen() {
    QFETCH(QString, twainDev);
    QFETCH(QString, mensaje);
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), twainDev));
    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    MDocumentos* p = Abrir();
    QTRY_COMPARE(cajas.Vistas().size(), 1);
    EmpezarAlta(p, QStringLiteral("escanejat"), QStringLiteral("2"));
    auto* adquirir = Hijo<QPushButton>(p, "BAdquirir");
    if (mensaje.isEmpty()) {
      // No scanner was available in the options: the button stays off while adding too.
      QVERIFY(!adquirir->isEnabled());
      QVERIFY(Hijo(p, "BLeerFichero")->isEnabled());
      return;
    }
    // A file image first: a refused scan keeps it.
    const QString fichero = Ruta(QStringLiteral("entrada/a.jpg"));
    QVERIFY(Escribir(fichero, Jpeg(QSize(200, 300))));
    cajas.Dialogo(ElegirFichero(fichero));
    QTest::mouseClick(Hijo<QPushButton>(p, "BLeerFichero"), Qt::LeftButton);
    QCOMPARE(p->EstadoImagen(), qint16(3));
    const QString pagina = p->FicheroImagen();
    cajas.Boton(QMessageBox::Ok);
    QTest::mouseClick(adquirir, Qt::LeftButton);
    QCOMPARE(cajas.Vistas().size(), 3);
    QCOMPARE(cajas.Vistas().last().Texto, mensaje);
    QCOMPARE(cajas.Vistas().last().Icono, QMessageBox::Critical);
    QCOMPARE(p->EstadoImagen(), qint16(3));
    QCOMPARE(p->FicheroImagen(), pagina);
    QCOMPARE(p->TagAlta(), 1);
  }

  // Files that are no image to store: the file named in the user's words (a file the import
  // refuses), or the cause and the catalogue's message (a picture the viewer cannot show);
  // nothing changes, and the screen still refuses to save without an image.
  void ficheroRechazado_data() {
    QTest::addColumn<QByteArray>("contenido");
    QTest::addColumn<QString>("mensaje");  // the last box; "" for "Error al carregar l'imatge"
    // Named .jpg, it is taken for a damaged picture of that kind.
    QTest::newRow("no es un JPEG") << QByteArray("esto no es una imagen")
                                   << "La imatge del fitxer %1 està malmesa o incompleta.";
    const QByteArray entero = Jpeg(QSize(600, 800), Qt::yellow);
    QTest::newRow("JPEG cortado") << entero.left(entero.size() / 2)
                                  << "La imatge del fitxer %1 està malmesa o incompleta.";
    QTest::newRow("demasiado alto") << Jpeg(QSize(40, 60000)) << "";
  }
  void ficheroRechazado() {
    QFETCH(QByteArray, contenido);
    QFETCH(QString, mensaje);
    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    MDocumentos* p = Abrir();
    QTRY_COMPARE(cajas.Vistas().size(), 1);
    EmpezarAlta(p, QStringLiteral("malo"), QStringLiteral("1"));
    const QString fichero = Ruta(QStringLiteral("entrada/malo.jpg"));
    QVERIFY(Escribir(fichero, contenido));
    cajas.Dialogo(ElegirFichero(fichero));
    cajas.Boton(QMessageBox::Ok);  // the cause
    if (mensaje.isEmpty()) cajas.Boton(QMessageBox::Ok);  // "Error al carregar l'imatge"
    QTest::mouseClick(Hijo<QPushButton>(p, "BLeerFichero"), Qt::LeftButton);
    QCOMPARE(cajas.Pendientes(), 0);
    QCOMPARE(cajas.Vistas().last().Texto,
             mensaje.isEmpty() ? QStringLiteral("Error al carregar l'imatge")
                               : mensaje.arg(QDir::toNativeSeparators(fichero)));
    QCOMPARE(p->EstadoImagen(), qint16(0));
    QCOMPARE(p->TotalPaginas(), 0);
    cajas.Boton(QMessageBox::Ok);
    Tecla(p, Qt::Key_F5);
    QCOMPARE(cajas.Vistas().last().Texto,
             QStringLiteral("S'ha d'incorporar una imatge per poder gravar el registre"));
    QCOMPARE(p->TagAlta(), 1);
    QCOMPARE(NumDocumentos(), 0);
  }

  // Of several missing items only the first is named, in the order description, category,
  // date, image.
  void ordenDeLoQueFalta_data() {
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("categoria");
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("nada") << "" << "" << "45/45" << "Error enDescripció";
    QTest::newRow("sin categoria") << "nota" << "" << "45/45" << "Error enCategoria";
    QTest::newRow("categoria que no existe") << "nota" << "9" << "" << "Error enCategoria";
    QTest::newRow("fecha mala") << "nota" << "1" << "45/45" << "Error enData document";
    QTest::newRow("sin imagen") << "nota" << "1" << ""
                                << "S'ha d'incorporar una imatge per poder gravar el registre";
  }
  void ordenDeLoQueFalta() {
    QFETCH(QString, descripcion);
    QFETCH(QString, categoria);
    QFETCH(QString, fecha);
    QFETCH(QString, mensaje);
    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    MDocumentos* p = Abrir();
    QTRY_COMPARE(cajas.Vistas().size(), 1);
    Tecla(p, Qt::Key_F5);
    if (!fecha.isEmpty()) Teclear(Hijo<QLineEdit>(p, "TFechaDocumento"), fecha, false);
    if (!descripcion.isEmpty())
      Teclear(Hijo<QLineEdit>(p, "TDescripcion"), descripcion, false);
    if (!categoria.isEmpty()) Teclear(Hijo<QLineEdit>(p, "TIdCategoria"), categoria, false);
    // F5 from the field being typed in: leaving it sets its flag before the check.
    cajas.Boton(QMessageBox::Ok);
    Tecla(p, Qt::Key_F5);
    QCOMPARE(cajas.Vistas().size(), 2);
    QCOMPARE(cajas.Vistas().last().Texto, mensaje);
    QCOMPARE(cajas.Vistas().last().Titulo, QStringLiteral("Error"));
    QCOMPARE(cajas.Vistas().last().Icono, QMessageBox::Critical);
    QCOMPARE(p->TagAlta(), 1);
    QCOMPARE(NumDocumentos(), 0);
  }

  // A new image for a stored document goes into the current volume, a newer one than its own.
  void modificarConImagenEnVolumenNuevo() {
    Documento(3, QStringLiteral("antic"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    QVERIFY(GrabarParametro(1002, QStringLiteral("1000")));
    MDocumentos* p = Abrir();
    QVERIFY(p);
    // A new document finds volume 0 full and starts volume 1.
    EmpezarAlta(p, QStringLiteral("nou"), QStringLiteral("1"));
    const QString primero = Ruta(QStringLiteral("entrada/nou.jpg"));
    QVERIFY(Escribir(primero, Jpeg(QSize(500, 700), Qt::magenta)));
    RespuestasModales cajas;
    cajas.Dialogo(ElegirFichero(primero));
    QTest::mouseClick(Hijo<QPushButton>(p, "BLeerFichero"), Qt::LeftButton);
    Tecla(p, Qt::Key_F5);
    QCOMPARE(Campo(10, "BaseDocumento").toString(), QStringLiteral("Imagen1.mdb"));
    QCOMPARE(LeerParametro(1001), QStringLiteral("1"));
    // The proposals learned the document as it was filed.
    QVERIFY(Aprendida(1, "nou"));

    QTest::mouseClick(p->BAnterior(), Qt::LeftButton);
    QCOMPARE(p->IdReg(), QStringLiteral("3"));
    Tecla(p, Qt::Key_F6);
    QCOMPARE(p->TagModificar(), 1);
    QTRY_COMPARE(p->focusWidget(), Hijo(p, "TFechaDocumento"));
    Teclear(Hijo<QLineEdit>(p, "TDescripcion"), QStringLiteral("canviat"));
    const QString segundo = Ruta(QStringLiteral("entrada/canviat.jpg"));
    const QByteArray nueva = Jpeg(QSize(900, 450), Qt::gray);
    QVERIFY(Escribir(segundo, nueva));
    cajas.Dialogo(ElegirFichero(segundo));
    QTest::mouseClick(Hijo<QPushButton>(p, "BLeerFichero"), Qt::LeftButton);
    Tecla(p, Qt::Key_F6);
    QCOMPARE(cajas.Vistas().size(), 2);
    QCOMPARE(p->TagModificar(), 0);
    QCOMPARE(Campo(3, "Descripcion").toString(), QStringLiteral("CANVIAT"));
    QVERIFY(Aprendida(1, "canviat"));
    QCOMPARE(Campo(3, "BaseDocumento").toString(), QStringLiteral("Imagen1.mdb"));
    QCOMPARE(ImagenEnVolumen(QStringLiteral("Imagen1.mdb"), 3), nueva);
    // A change does not roll the series over, however full the volume is.
    QCOMPARE(LeerParametro(1001), QStringLiteral("1"));
    QCOMPARE(p->Visor()->TamanoImagen(), QSize(900, 450));
    QCOMPARE(p->BaseDocActual(), QStringLiteral("Imagen1.mdb"));
  }

  void borrarHastaVaciar() {
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    Documento(4, QStringLiteral("dos"), 1, QStringLiteral("2024-02-04"), Jpeg(QSize(300, 400)));
    MDocumentos* p = Abrir();
    QTest::mouseClick(p->BAnterior(), Qt::LeftButton);
    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    Tecla(p, Qt::Key_F7);
    QCOMPARE(cajas.Vistas().size(), 1);
    QCOMPARE(cajas.Vistas().at(0).Texto, QStringLiteral("Desitja esborrar aquest document?"));
    QCOMPARE(cajas.Vistas().at(0).Icono, QMessageBox::Information);
    QCOMPARE(NumDocumentos(), 1);
    QVERIFY(ImagenEnVolumen(QStringLiteral("Imagen0.mdb"), 3).isEmpty());
    QCOMPARE(p->IdReg(), QStringLiteral("4"));

    // Cancel keeps it.
    cajas.Boton(QMessageBox::Cancel);
    Tecla(p, Qt::Key_F7);
    QCOMPARE(NumDocumentos(), 1);

    cajas.Boton(QMessageBox::Ok);
    cajas.Boton(QMessageBox::Ok);
    Tecla(p, Qt::Key_F7);
    QCOMPARE(cajas.Vistas().size(), 4);
    QCOMPARE(cajas.Vistas().last().Texto,
             QStringLiteral("No existeix cap document, procedeixi a donar d'alta un"));
    QCOMPARE(cajas.Vistas().last().Icono, QMessageBox::Critical);
    QCOMPARE(NumDocumentos(), 0);
    QVERIFY(ImagenEnVolumen(QStringLiteral("Imagen0.mdb"), 4).isEmpty());
    QCOMPARE(p->Estado(), 1);
    QVERIFY(p->BAlta()->isEnabled());
    QVERIFY(!p->BBaja()->isEnabled());
    QCOMPARE(Hijo<QLabel>(p, "NIdDocumento")->text(), QString());
  }

  // The row goes first: a row that cannot be deleted keeps its image. A document whose image
  // cannot be deleted (volume gone) is deleted all the same, after the report.
  void ordenDelBorrado_data() {
    QTest::addColumn<QString>("caso");
    QTest::newRow("la fila no se puede borrar") << "fila";
    QTest::newRow("el volumen ya no esta") << "volumen";
    QTest::newRow("sin imagen") << "vacio";
  }
  void ordenDelBorrado() {
    if (EntornoPrueba::EnServidor() &&
        QByteArray(QTest::currentDataTag()) == "la fila no se puede borrar")
      QSKIP("the file engine's trigger makes the row fail");
    QFETCH(QString, caso);
    const QByteArray imagen = Jpeg(QSize(300, 400));
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), imagen);
    if (caso == QLatin1String("fila"))
      QVERIFY(Conexion.Ejecutar(
          QStringLiteral("create trigger NoBorrar before delete on Documentos begin "
                         "select raise(abort, 'documento protegido'); end")));
    if (caso == QLatin1String("volumen"))
      QVERIFY(Conexion.Ejecutar(
          QStringLiteral("update Documentos set BaseDocumento = 'Imagen7.mdb'")));
    if (caso == QLatin1String("vacio"))
      QVERIFY(Conexion.Ejecutar(QStringLiteral("update Documentos set BaseDocumento = ''")));
    MDocumentos* p = Abrir();
    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    if (caso != QLatin1String("vacio")) cajas.Boton(QMessageBox::Ok);  // the error report
    cajas.Boton(QMessageBox::Ok);  // the archive became empty
    Tecla(p, Qt::Key_F7);
    if (caso == QLatin1String("fila")) {
      QCOMPARE(cajas.Vistas().size(), 2);
      QVERIFY2(cajas.Vistas().at(1).Texto.contains(QStringLiteral("documento protegido")),
               qPrintable(cajas.Vistas().at(1).Texto));
      QCOMPARE(NumDocumentos(), 1);
      QCOMPARE(ImagenEnVolumen(QStringLiteral("Imagen0.mdb"), 3), imagen);
      QCOMPARE(p->IdReg(), QStringLiteral("3"));
      QCOMPARE(p->Estado(), 2);
      return;
    }
    QCOMPARE(cajas.Pendientes(), 0);
    QCOMPARE(cajas.Vistas().last().Texto,
             QStringLiteral("No existeix cap document, procedeixi a donar d'alta un"));
    if (caso == QLatin1String("volumen"))
      QVERIFY2(cajas.Vistas().at(1).Texto.contains(QStringLiteral("Imagen7.mdb")),
               qPrintable(cajas.Vistas().at(1).Texto));
    QCOMPARE(NumDocumentos(), 0);
  }

  // A document whose volume is another archive's (made under the same key, as every archive
  // under the old shared key is): its image is not shown as this archive's, and the box says
  // why.
  void volumenDeOtroArchivo() {
    if (EntornoPrueba::EnServidor()) QSKIP("a server's volumes are its own tables");
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    Documento(4, QStringLiteral("dos"), 1, QStringLiteral("2024-02-04"), Jpeg(QSize(300, 400)));
    const QString ajeno = RutaVolumenes() + QStringLiteral("Imagen5.mdb");
    QVERIFY(CrearVolumenImagen(ajeno, QString::fromLatin1(bd::cifrado::SalNueva().toHex())));
    {
      bd::Conexion v;
      QCOMPARE(v.Abrir(ajeno), bd::Apertura::Abierta);
      QVERIFY(v.Ejecutar(QStringLiteral("insert into imgpedidos values (4, 1, ?)"),
                         {Jpeg(QSize(500, 600))}));
    }
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("update Documentos set BaseDocumento = 'Imagen5.mdb' where IdDocumento = 4")));
    RespuestasModales cajas;
    MDocumentos* p = Abrir();
    QCOMPARE(p->IdReg(), QStringLiteral("4"));
    QCOMPARE(p->Visor()->Texto(), Traduccion.SustMen(308, 42));
    QVERIFY(!p->Visor()->HayImagen());
    QCOMPARE(p->EstadoImagen(), qint16(0));
    QCOMPARE(cajas.Vistas().size(), 0);
    // The archive's own document next to it shows as ever.
    QTest::mouseClick(p->BAnterior(), Qt::LeftButton);
    QCOMPARE(p->IdReg(), QStringLiteral("3"));
    QVERIFY(p->Visor()->HayImagen());
  }

  // A document whose volume is gone: the box says so in place of the image, without a message.
  void volumenQueFalta() {
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    Documento(4, QStringLiteral("dos"), 1, QStringLiteral("2024-02-04"), Jpeg(QSize(300, 400)));
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("update Documentos set BaseDocumento = 'Imagen7.mdb' where IdDocumento = 4")));
    RespuestasModales cajas;
    MDocumentos* p = Abrir();
    QCOMPARE(p->IdReg(), QStringLiteral("4"));
    QCOMPARE(p->Visor()->Texto(), QStringLiteral("Imatge NO DISPONIBLE"));
    QVERIFY(!p->Visor()->HayImagen());
    QCOMPARE(p->EstadoImagen(), qint16(0));
    QCOMPARE(cajas.Vistas().size(), 0);
    // A record whose volume has no row for it does not keep the picture of the one before.
    QTest::mouseClick(p->BAnterior(), Qt::LeftButton);
    QVERIFY(p->Visor()->HayImagen());
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("update Documentos set BaseDocumento = 'Imagen0.mdb' where IdDocumento = 4")));
    QVERIFY(BorrarImagenBDD(QStringLiteral("4"), RutaVolumenes() + QStringLiteral("Imagen0.mdb")));
    QTest::mouseClick(p->BSiguiente(), Qt::LeftButton);
    QVERIFY(!p->Visor()->HayImagen());
    QCOMPARE(p->EstadoImagen(), qint16(0));
    QCOMPARE(cajas.Vistas().size(), 0);
  }

  // "Esborrar" under the image takes off a stored image only.
  void borrarImagen_data() {
    QTest::addColumn<bool>("deFichero");
    QTest::newRow("estado 1, imagen guardada") << false;
    QTest::newRow("estado 3, imagen nueva") << true;
  }
  void borrarImagen() {
    QFETCH(bool, deFichero);
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    MDocumentos* p = Abrir();
    Tecla(p, Qt::Key_F6);
    RespuestasModales cajas;
    if (deFichero) {
      const QString fichero = Ruta(QStringLiteral("entrada/n.jpg"));
      QVERIFY(Escribir(fichero, Jpeg(QSize(500, 200))));
      cajas.Dialogo(ElegirFichero(fichero));
      QTest::mouseClick(Hijo<QPushButton>(p, "BLeerFichero"), Qt::LeftButton);
    }
    QCOMPARE(p->EstadoImagen(), qint16(deFichero ? 3 : 1));
    QTest::mouseClick(Hijo<QPushButton>(p, "BDelImagen"), Qt::LeftButton);
    if (deFichero) {
      QCOMPARE(p->EstadoImagen(), qint16(3));
      QCOMPARE(p->Visor()->TamanoImagen(), QSize(500, 200));
      return;
    }
    QCOMPARE(p->EstadoImagen(), qint16(0));
    QVERIFY(!p->Visor()->HayImagen());
    // A changed document cannot be saved without an image; the stored one is untouched.
    cajas.Boton(QMessageBox::Ok);
    Tecla(p, Qt::Key_F6);
    QCOMPARE(cajas.Vistas().last().Texto,
             QStringLiteral("S'ha d'incorporar una imatge per poder gravar el registre"));
    QCOMPARE(p->TagModificar(), 1);
    Tecla(p, Qt::Key_Escape);
    QCOMPARE(p->TagModificar(), 0);
    QCOMPARE(p->EstadoImagen(), qint16(1));
    QVERIFY(!ImagenEnVolumen(QStringLiteral("Imagen0.mdb"), 3).isEmpty());
  }

  void categoriaDesdeLaImagenYAlta() {
    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    MDocumentos* p = Abrir();
    QTRY_COMPARE(cajas.Vistas().size(), 1);
    EmpezarAlta(p, QStringLiteral("nota"), QString());
    // The picture: the query screen on the categories; the chosen one comes back named.
    QString titulo;
    cajas.Dialogo([&titulo](QWidget* w) {
      auto* buscar = qobject_cast<PantBuscar*>(w);
      QVERIFY(buscar);
      titulo = w->windowTitle();
      w->findChild<QLineEdit*>(QStringLiteral("TCriterio_0"))->setText(QStringLiteral("CONTRA"));
      QVERIFY(buscar->Buscar());
      QTableView* rejilla = buscar->Rejilla();
      QTRY_COMPARE(rejilla->model()->rowCount(), 1);
      const QRect celda = rejilla->visualRect(rejilla->model()->index(0, 0));
      QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
      QTest::mouseDClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
    });
    QTest::mouseClick(Hijo<QToolButton>(p, "IBCategoria"), Qt::LeftButton);
    QVERIFY2(titulo.startsWith(QStringLiteral("Recerca de categories")), qPrintable(titulo));
    QCOMPARE(Hijo<QLineEdit>(p, "TIdCategoria")->text(), QStringLiteral("2"));
    QCOMPARE(Hijo<QLabel>(p, "NNombre")->text(), QStringLiteral("Contractes"));
    QVERIFY(p->CampoCorrecto(2));
    QTRY_COMPARE(p->focusWidget(), p->BAlta());

    // "Alta": the category screen adds one and hands its code back.
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into Contadores (NomTabla, Contador) values ('Categorias', 7)")));
    cajas.Dialogo([](QWidget* w) {
      QTimer::singleShot(0, w, [w] {
        auto* c = qobject_cast<MCategorias*>(w);
        QVERIFY(c);
        QTRY_COMPARE(c->TagAlta(), 1);
        QTest::keyClicks(c->TNombre(), QStringLiteral("rebuts"));
        QTest::keyClick(c->TNombre(), Qt::Key_F5);
      });
    });
    QTest::mouseClick(Hijo<QPushButton>(p, "BAltaCat"), Qt::LeftButton);
    QCOMPARE(Hijo<QLineEdit>(p, "TIdCategoria")->text(), QStringLiteral("7"));
    QCOMPARE(Hijo<QLabel>(p, "NNombre")->text(), QStringLiteral("REBUTS"));
    QVERIFY(p->CampoCorrecto(2));

    // Cancelled: no category, and the focus waits in the code.
    cajas.Dialogo([](QWidget* w) {
      QTimer::singleShot(0, w, [w] {
        auto* c = qobject_cast<MCategorias*>(w);
        QVERIFY(c);
        QTRY_COMPARE(c->TagAlta(), 1);
        QTest::keyClick(c->TNombre(), Qt::Key_Escape);
      });
    });
    QTest::mouseClick(Hijo<QPushButton>(p, "BAltaCat"), Qt::LeftButton);
    QVERIFY(!p->CampoCorrecto(2));
    QTRY_COMPARE(p->focusWidget(), Hijo(p, "TIdCategoria"));
    QCOMPARE(p->TagAlta(), 1);
  }

  // F10 and F11 act while browsing only.
  void f10yF11_data() {
    QTest::addColumn<int>("accion");
    QTest::newRow("consultando") << 0;
    QTest::newRow("anadiendo") << int(Qt::Key_F5);
    QTest::newRow("modificando") << int(Qt::Key_F6);
  }
  void f10yF11() {
    QFETCH(int, accion);
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    MDocumentos* p = Abrir();
    if (accion) Tecla(p, Qt::Key(accion));
    RespuestasModales cajas;
    if (!accion) {
      // F11 asks for the file; cancelled, "Procès abortat".
      cajas.Dialogo(ElegirFichero(QString()));
      cajas.Boton(QMessageBox::Ok);
      Tecla(p, Qt::Key_F11);
      QCOMPARE(cajas.Vistas().size(), 2);
      QCOMPARE(cajas.Vistas().at(1).Texto, QStringLiteral("Procès abortat"));
      return;
    }
    // Anything that opened would be answered and counted.
    for (int i = 0; i < 3; ++i) cajas.Dialogo([](QWidget* w) { w->close(); });
    Tecla(p, Qt::Key_F10);
    Tecla(p, Qt::Key_F11);
    QCOMPARE(cajas.Vistas().size(), 0);
    QCOMPARE(p->Estado(), accion == Qt::Key_F5 ? 3 : 4);
  }

  // F11 with the PDF filter chosen and a name without extension: the busy window while the
  // page is recognised, the screen's thread free meanwhile, the end told; the PDF carries the
  // page's text, and the screen is left browsing.
  void f11PdfBuscable() {
    const QStringList lineas{
        QStringLiteral("Rebut de la quota de l'associació de comerciants de Girona."),
        QStringLiteral("Recibí conforme: José Peña, Cádiz.")};
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), JpegPaginaImpresa(lineas));
    MDocumentos* p = Abrir();
    QVERIFY(p);
    VigiaModales vigia;
    int pulsos = 0;
    QTimer reloj;
    reloj.setInterval(10);
    connect(&reloj, &QTimer::timeout, [&pulsos] { ++pulsos; });
    vigia.AlDialogo = [&](QWidget* w) {
      auto* f = qobject_cast<QFileDialog*>(w);
      if (!f) {
        reloj.start();  // the busy window: it is left to run
        return;
      }
      auto* tipos = f->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      QVERIFY(tipos);
      QTest::keyClick(tipos, Qt::Key_Down);
      auto* campo = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(campo);
      campo->setText(Ruta(QStringLiteral("exportada")));
      static_cast<QDialog*>(f)->accept();
    };
    Tecla(p, Qt::Key_F11);
    reloj.stop();
    QCOMPARE(vigia.Vistas.size(), 3);
    QCOMPARE(vigia.Vistas.at(1).Clase, QStringLiteral("DialogoPdfBuscable"));
    QCOMPARE(vigia.Vistas.at(2).Texto, QStringLiteral("Procès finalitzat amb èxit"));
    QVERIFY(pulsos > 0);
    const QString texto = TextoPdf(Ruta(QStringLiteral("exportada.pdf")));
    for (const char* palabra : {"associació", "comerciants", "Recibí", "Peña", "Cádiz"})
      QVERIFY2(texto.contains(QString::fromUtf8(palabra)), qPrintable(texto));
    QVERIFY(!QFile::exists(Ruta(QStringLiteral("exportada.jpg"))));
    QCOMPARE(p->Estado(), 2);
    QVERIFY(p->BConsulta()->isEnabled());
  }

  // F9 opens the query where the user is: unlike F5-F8 it leaves the focus alone.
  void f9NoMueveElFoco() {
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    MDocumentos* p = Abrir();
    p->BSiguiente()->setFocus();
    QTRY_VERIFY(p->BSiguiente()->hasFocus());
    RespuestasModales cajas;
    // The screen's own focus while the query is up: where the focus comes back to.
    QWidget* focoDeLaPantalla = nullptr;
    cajas.Dialogo([&](QWidget* w) {
      focoDeLaPantalla = p->window()->focusWidget();
      w->close();
    });
    Tecla(p, Qt::Key_F9);
    QCOMPARE(cajas.Vistas().size(), 1);
    QCOMPARE(cajas.Vistas().at(0).Clase, QStringLiteral("PantBuscar"));
    QCOMPARE(focoDeLaPantalla, static_cast<QWidget*>(p->BSiguiente()));
  }

  // The mend: a new image that cannot be stored fails the save. Nothing is written, the screen
  // stays adding or modifying with the image shown, and the save can be tried again.
  void imagenQueNoSeGuarda_data() {
    QTest::addColumn<bool>("alta");
    QTest::newRow("documento nuevo") << true;
    QTest::newRow("documento cambiado") << false;
  }
  void imagenQueNoSeGuarda() {
    QFETCH(bool, alta);
    const QByteArray antigua = Jpeg(QSize(300, 400));
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), antigua);
    MDocumentos* p = Abrir();
    if (alta)
      EmpezarAlta(p, QStringLiteral("nou"), QStringLiteral("2"));
    else
      Tecla(p, Qt::Key_F6);
    const QString fichero = Ruta(QStringLiteral("entrada/esfumat.jpg"));
    const QByteArray nueva = Jpeg(QSize(700, 300), Qt::darkRed);
    QVERIFY(Escribir(fichero, nueva));
    RespuestasModales cajas;
    cajas.Dialogo(ElegirFichero(fichero));
    QTest::mouseClick(Hijo<QPushButton>(p, "BLeerFichero"), Qt::LeftButton);
    QCOMPARE(p->EstadoImagen(), qint16(3));
    // The page's file goes away between choosing it and saving (the chosen file itself may:
    // its bytes were taken when it was chosen).
    const QString pagina = p->FicheroImagen();
    QVERIFY(QFile::remove(fichero));
    QVERIFY(QFile::remove(pagina));
    VigiaModales vigia;  // every box is seen as it shows, and gets OK
    Tecla(p, alta ? Qt::Key_F5 : Qt::Key_F6);
    QCOMPARE(vigia.Vistas.size(), 2);
    QVERIFY2(vigia.Vistas.at(0).Texto.contains(QFileInfo(pagina).fileName()),
             qPrintable(vigia.Vistas.at(0).Texto));
    QCOMPARE(vigia.Vistas.at(1).Texto, QStringLiteral("Error al gravar el document"));
    QCOMPARE(alta ? p->TagAlta() : p->TagModificar(), 1);
    QCOMPARE(p->EstadoImagen(), qint16(3));
    QCOMPARE(p->Visor()->TamanoImagen(), QSize(700, 300));
    QCOMPARE(NumDocumentos(), 1);
    QCOMPARE(Campo(3, "BaseDocumento").toString(), QStringLiteral("Imagen0.mdb"));
    QCOMPARE(ImagenEnVolumen(QStringLiteral("Imagen0.mdb"), 3), antigua);

    // The file is back: the same save goes through.
    QVERIFY(Escribir(pagina, nueva));
    Tecla(p, alta ? Qt::Key_F5 : Qt::Key_F6);
    QCOMPARE(vigia.Vistas.size(), 2);
    QCOMPARE(p->Estado(), 2);
    const qint32 id = alta ? 10 : 3;
    QCOMPARE(Campo(id, "BaseDocumento").toString(), QStringLiteral("Imagen0.mdb"));
    QCOMPARE(ImagenEnVolumen(QStringLiteral("Imagen0.mdb"), id), nueva);
    QCOMPARE(NumDocumentos(), alta ? 2 : 1);
  }

  // Every box a failed (or half failed) save shows comes once the main database's write lock
  // is released: another workstation can save while the box waits for the user.
  void cajasSinBloqueo_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<int>("cajas");
    QTest::addColumn<qint32>("grabado");  // the new document's code; 0 when nothing is saved
    QTest::newRow("la imatge desapareix") << "fichero" << 2 << 0;
    QTest::newRow("el volum actual falta") << "volumen" << 2 << 0;
    QTest::newRow("el volum nou no es pot crear") << "siguiente" << 1 << 10;
    QTest::newRow("comptador exhaurit") << "agotado" << 2 << 0;
    QTest::newRow("primer número del comptador") << "primero" << 1 << 5;
  }

  void cajasSinBloqueo() {
    if (EntornoPrueba::EnServidor() &&
        QByteArrayList{"el volum actual falta", "el volum nou no es pot crear",
                       "comptador exhaurit"}
            .contains(QTest::currentDataTag()))
      QSKIP("a volume file removed or blocked, a counter past the file engine's integers");
    QFETCH(QString, caso);
    QFETCH(int, cajas);
    QFETCH(qint32, grabado);
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    MDocumentos* p = Abrir();
    QVERIFY(p);
    EmpezarAlta(p, QStringLiteral("nou"), QStringLiteral("2"));
    const QString fichero = Ruta(QStringLiteral("entrada/nou.jpg"));
    QVERIFY(Escribir(fichero, Jpeg(QSize(500, 700), Qt::red)));
    RespuestasModales respuestas;
    respuestas.Dialogo(ElegirFichero(fichero));
    QTest::mouseClick(Hijo<QPushButton>(p, "BLeerFichero"), Qt::LeftButton);
    QCOMPARE(p->EstadoImagen(), qint16(3));

    if (caso == QLatin1String("fichero")) {
      QVERIFY(QFile::remove(p->FicheroImagen()));
    } else if (caso == QLatin1String("volumen")) {
      QVERIFY(QFile::remove(RutaVolumenes() + NombreVolumen(0)));
    } else if (caso == QLatin1String("siguiente")) {
      // Volume 0 is full, and a folder stands where volume 1 must go.
      QVERIFY(GrabarParametro(1002, QStringLiteral("1000")));
      QVERIFY(QDir().mkpath(RutaVolumenes() + NombreVolumen(1) + QStringLiteral("/ocupat")));
    } else if (caso == QLatin1String("agotado")) {
      QVERIFY(Conexion.Ejecutar(QStringLiteral(
          "update Contadores set Contador = 2147483648 where NomTabla = 'Documentos'")));
    } else if (caso == QLatin1String("primero")) {
      QVERIFY(Conexion.Ejecutar(
          QStringLiteral("delete from Contadores where NomTabla = 'Documentos'")));
    }

    bd::Conexion otra;
    QCOMPARE(otra.Abrir(Conexion.Ruta()), bd::Apertura::Abierta);
    QList<bool> libre;
    respuestas.AlVer([&otra, &libre](const CajaVista&) {
      const bool bloqueado = otra.Bloquear();
      libre.append(bloqueado);
      if (bloqueado) otra.Deshacer();
    });
    for (int i = 0; i < cajas; ++i) {
      if (caso == QLatin1String("primero"))
        respuestas.Dialogo([](QWidget* w) {
          auto* d = qobject_cast<QInputDialog*>(w);
          QVERIFY(d);
          d->setTextValue(QStringLiteral("5"));
          d->accept();
        });
      else
        respuestas.Boton(QMessageBox::Ok);
    }
    Tecla(p, Qt::Key_F5);
    QCOMPARE(respuestas.Pendientes(), 0);
    QCOMPARE(libre, QList<bool>(cajas, true));
    QCOMPARE(NumDocumentos(), grabado ? 2 : 1);
    if (grabado) {
      QCOMPARE(p->Estado(), 2);
      QCOMPARE(Campo(grabado, "BaseDocumento").toString(), NombreVolumen(0));
    }
  }

  // Two workstations save one document at once: the one holding the lock saves, the other is
  // told (101, 22) and can save once the first is done.
  void dosPuestosGrabanElMismoDocumento() {
    if (EntornoPrueba::EnServidor())
      QSKIP("the second workstation opens the file; the server's row locks have their own test");
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    MDocumentos* p = Abrir();
    Tecla(p, Qt::Key_F6);
    Teclear(Hijo<QLineEdit>(p, "TDescripcion"), QStringLiteral("des d'aqui"));

    auto* otro = new QProcess;
    m_procesos.append(otro);
    otro->start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_mdocumentos"),
                {Conexion.Ruta(), QStringLiteral("3"), QStringLiteral("DES DE L'ALTRE")});
    QVERIFY(otro->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(otro->canReadLine(), 30000);
    QCOMPARE(otro->readLine().trimmed(), QByteArray("bloqueado"));

    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    Tecla(p, Qt::Key_F6);
    QCOMPARE(cajas.Vistas().size(), 1);
    QCOMPARE(cajas.Vistas().at(0).Texto,
             QStringLiteral("Un altre usuari esta modificant aquest mateix document, no pot "
                            "continuar el procès"));
    QCOMPARE(cajas.Vistas().at(0).Titulo, QStringLiteral("Error"));
    QCOMPARE(p->TagModificar(), 1);
    QCOMPARE(Hijo<QLineEdit>(p, "TDescripcion")->text(), QStringLiteral("DES D'AQUI"));

    otro->write("go\n");
    QVERIFY(otro->waitForFinished(30000));
    QCOMPARE(otro->exitCode(), 0);
    QCOMPARE(Campo(3, "Descripcion").toString(), QStringLiteral("DES DE L'ALTRE"));

    // The retry finds the other's change: it is not overwritten unseen. The stored record
    // comes back and the screen stays modifying, so the change can be made over it.
    cajas.Boton(QMessageBox::Ok);
    Tecla(p, Qt::Key_F6);
    QCOMPARE(cajas.Vistas().size(), 2);
    QVERIFY2(cajas.Vistas().at(1).Texto.startsWith(QStringLiteral("Un altre usuari ha canviat")),
             qPrintable(cajas.Vistas().at(1).Texto));
    QCOMPARE(Campo(3, "Descripcion").toString(), QStringLiteral("DES DE L'ALTRE"));
    QCOMPARE(p->TagModificar(), 1);
    QCOMPARE(Hijo<QLineEdit>(p, "TDescripcion")->text(), QStringLiteral("DES DE L'ALTRE"));
    QVERIFY(Hijo(p, "TDescripcion")->isEnabled());

    Teclear(Hijo<QLineEdit>(p, "TDescripcion"), QStringLiteral("des d'aqui"));
    Tecla(p, Qt::Key_F6);
    QCOMPARE(cajas.Vistas().size(), 2);
    QCOMPARE(p->TagModificar(), 0);
    QCOMPARE(Campo(3, "Descripcion").toString(), QStringLiteral("DES D'AQUI"));
  }

  // Another workstation changes the document while it is being modified here, without the two
  // saves ever meeting at the lock: the change here must not overwrite the other's unseen.
  void cambioDeOtroPuestoMientrasSeModifica() {
    if (EntornoPrueba::EnServidor())
      QSKIP("the second workstation opens the file; the server's row locks have their own test");
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    MDocumentos* p = Abrir();
    Tecla(p, Qt::Key_F6);
    Teclear(Hijo<QLineEdit>(p, "TIdCategoria"), QStringLiteral("2"));

    QProcess otro;
    otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_mdocumentos"),
               {Conexion.Ruta(), QStringLiteral("3"), QStringLiteral("CANVIADA")});
    QVERIFY(otro.waitForStarted());
    otro.write("go\n");
    QVERIFY(otro.waitForFinished(30000));
    QCOMPARE(otro.exitCode(), 0);

    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    Tecla(p, Qt::Key_F6);
    QCOMPARE(cajas.Vistas().size(), 1);
    QVERIFY2(cajas.Vistas().at(0).Texto.startsWith(QStringLiteral("Un altre usuari ha canviat")),
             qPrintable(cajas.Vistas().at(0).Texto));
    QCOMPARE(Campo(3, "Descripcion").toString(), QStringLiteral("CANVIADA"));
    QCOMPARE(Campo(3, "IdCategoria").toInt(), 1);
    QCOMPARE(p->TagModificar(), 1);
    QCOMPARE(Hijo<QLineEdit>(p, "TDescripcion")->text(), QStringLiteral("CANVIADA"));
    QCOMPARE(Hijo<QLineEdit>(p, "TIdCategoria")->text(), QStringLiteral("1"));
    QCOMPARE(p->EstadoImagen(), qint16(1));
  }

  // A change that the engine refuses: reported, and the screen stays modifying with the stored
  // record, so nothing typed is taken for saved.
  void cambioQueFallaSigueModificando() {
    if (EntornoPrueba::EnServidor()) QSKIP("the file engine's trigger makes the change fail");
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("create trigger NoCambiar before update on Documentos begin "
                       "select raise(abort, 'documento protegido'); end")));
    MDocumentos* p = Abrir();
    Tecla(p, Qt::Key_F6);
    Teclear(Hijo<QLineEdit>(p, "TDescripcion"), QStringLiteral("nova"));
    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);
    cajas.Boton(QMessageBox::Ok);
    Tecla(p, Qt::Key_F6);
    QCOMPARE(cajas.Vistas().size(), 2);
    QVERIFY2(cajas.Vistas().at(0).Texto.contains(QStringLiteral("documento protegido")),
             qPrintable(cajas.Vistas().at(0).Texto));
    QCOMPARE(cajas.Vistas().at(1).Texto, QStringLiteral("Error al gravar el document"));
    QCOMPARE(p->TagModificar(), 1);
    QCOMPARE(p->Estado(), 4);
    QCOMPARE(Hijo<QLineEdit>(p, "TDescripcion")->text(), QStringLiteral("U"));
    QVERIFY(Hijo(p, "TDescripcion")->isEnabled());
    QCOMPARE(Campo(3, "Descripcion").toString(), QStringLiteral("u"));

    // A record another workstation deleted meanwhile has nothing to come back to.
    QVERIFY(Conexion.Ejecutar(QStringLiteral("drop trigger NoCambiar")));
    Documento(5, QStringLiteral("altre"), 1, QStringLiteral("2024-02-05"), Jpeg(QSize(300, 400)));
    QVERIFY(Conexion.Ejecutar(QStringLiteral("delete from Documentos where IdDocumento = 3")));
    cajas.Boton(QMessageBox::Ok);
    Tecla(p, Qt::Key_F6);
    QCOMPARE(cajas.Vistas().size(), 3);
    QCOMPARE(cajas.Vistas().at(2).Texto, QStringLiteral("Error al gravar el document"));
    QCOMPARE(p->TagModificar(), 0);
    QCOMPARE(p->Estado(), 2);
    QCOMPARE(p->IdReg(), QStringLiteral("5"));
  }

  // A counter held by another workstation through every retry: told as the save's own lock
  // conflict, and the new document's fields and image wait for a retry.
  void contadorOcupadoAlDarDeAlta() {
    if (EntornoPrueba::EnServidor())
      QSKIP("the second workstation opens the file; the server's counters have their own test");
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    MDocumentos* p = Abrir();
    EmpezarAlta(p, QStringLiteral("nou"), QStringLiteral("2"));
    const QString fichero = Ruta(QStringLiteral("entrada/nou.jpg"));
    const QByteArray imagen = Jpeg(QSize(500, 700), Qt::red);
    QVERIFY(Escribir(fichero, imagen));
    RespuestasModales cajas;
    cajas.Dialogo(ElegirFichero(fichero));
    QTest::mouseClick(Hijo<QPushButton>(p, "BLeerFichero"), Qt::LeftButton);
    QCOMPARE(p->EstadoImagen(), qint16(3));

    QProcess otro;
    otro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/proc_mdocumentos"),
               {Conexion.Ruta(), QStringLiteral("999"), QStringLiteral("X")});
    QVERIFY(otro.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(otro.canReadLine(), 30000);
    QCOMPARE(otro.readLine().trimmed(), QByteArray("bloqueado"));
    cajas.Boton(QMessageBox::Ok);
    Tecla(p, Qt::Key_F5);
    QCOMPARE(cajas.Vistas().size(), 2);
    QCOMPARE(cajas.Vistas().at(1).Texto,
             QStringLiteral("Un altre usuari esta modificant aquest mateix document, no pot "
                            "continuar el procès"));
    QCOMPARE(p->TagAlta(), 1);
    QCOMPARE(p->Estado(), 3);
    QCOMPARE(Hijo<QLineEdit>(p, "TDescripcion")->text(), QStringLiteral("NOU"));
    QCOMPARE(Hijo<QLineEdit>(p, "TIdCategoria")->text(), QStringLiteral("2"));
    QCOMPARE(p->EstadoImagen(), qint16(3));
    QCOMPARE(Leer(p->FicheroImagen()), Leer(fichero));
    QCOMPARE(NumDocumentos(), 1);

    otro.write("go\n");
    QVERIFY(otro.waitForFinished(30000));
    Tecla(p, Qt::Key_F5);
    QCOMPARE(cajas.Vistas().size(), 2);
    QCOMPARE(p->Estado(), 2);
    QCOMPARE(Campo(10, "Descripcion").toString(), QStringLiteral("NOU"));
    QCOMPARE(ImagenEnVolumen(QStringLiteral("Imagen0.mdb"), 10), imagen);
  }

  // From the menu and from the document query: a child window filling the client area.
  void desdeElMenuYLaConsulta() {
    Documento(3, QStringLiteral("u"), 1, QStringLiteral("2024-02-03"), Jpeg(QSize(300, 400)));
    Documento(4, QStringLiteral("dos"), 2, QStringLiteral("2024-02-04"), Jpeg(QSize(300, 400)));
    Principal principal;
    principal.resize(1100, 800);
    principal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&principal));
    principal.AccionMenu(101);
    QPointer<MDocumentos> p = MDocumentos::Abierta();
    QVERIFY(p);
    QCOMPARE(principal.Area()->subWindowList().size(), 1);
    QMdiSubWindow* sub = principal.Area()->subWindowList().first();
    QCOMPARE(sub->widget(), p.data());
    QCOMPARE(sub->geometry(), principal.Area()->viewport()->rect());
    QVERIFY(!(sub->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));
    QCOMPARE(p->IdReg(), QStringLiteral("4"));
    // The viewer took the growth; the lower buttons follow the bottom edge, BSalir the right.
    QVERIFY(p->Visor()->width() > p->TamanoDiseno().width() - 20);
    QCOMPARE(p->BSalir()->geometry().right(), p->width() - 8);
    QCOMPARE(p->BAlta()->geometry().bottom(), p->height() - 8);
    // The main window grows: the screen still fills it.
    principal.resize(1300, 900);
    QTRY_COMPARE(sub->geometry(), principal.Area()->viewport()->rect());
    QTRY_COMPARE(p->BSalir()->geometry().right(), p->width() - 8);

    // ESC while browsing closes it.
    Tecla(p, Qt::Key_Escape);
    QTRY_VERIFY(!p);
    QTRY_COMPARE(principal.Area()->subWindowList().size(), 0);

    // Opened from the menu, it closes when another child window becomes active.
    principal.AccionMenu(101);
    p = MDocumentos::Abierta();
    QVERIFY(p);
    QVERIFY(!p->SinEvDeactivate());
    QMdiSubWindow* otra = principal.Area()->addSubWindow(new QWidget);
    otra->show();
    principal.Area()->setActiveSubWindow(otra);
    QTRY_VERIFY(!p);
    otra->close();

    // The query's double click opens the screen on that document; the query stays.
    principal.AccionMenu(102);
    ConsDocumentos* consulta = ConsDocumentos::Abierta();
    QVERIFY(consulta);
    Hijo<QLineEdit>(consulta, "TIdCategoria")->setText(QStringLiteral("1"));
    QVERIFY(consulta->MostrarFlex());
    QTableView* rejilla = consulta->Rejilla();
    const QRect celda = rejilla->visualRect(rejilla->model()->index(0, 2));
    QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
    QTest::mouseDClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
    p = MDocumentos::Abierta();
    QVERIFY(p);
    QCOMPARE(p->IdReg(), QStringLiteral("3"));
    QVERIFY(p->SinEvDeactivate());
    QCOMPARE(ConsDocumentos::Abierta(), consulta);
    // Going back to the query leaves the document screen open.
    principal.Area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(consulta->parentWidget()));
    QCoreApplication::processEvents();
    QVERIFY(p);
    // Adding closes the query.
    principal.Area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(p->parentWidget()));
    QTest::mouseClick(p->BAlta(), Qt::LeftButton);
    QCOMPARE(p->TagAlta(), 1);
    QTRY_COMPARE(ConsDocumentos::Abierta(), nullptr);
    Tecla(p, Qt::Key_Escape);
    QCOMPARE(p->TagAlta(), 0);
  }
};

QTEST_MAIN(TstMDocumentos)
#include "tst_mdocumentos.moc"
