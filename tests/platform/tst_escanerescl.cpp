// A network scanner through SANE's airscan backend: an eSCL (AirScan) device simulated on the
// loopback interface by a small HTTP server of this test (its capabilities with a glass, a
// feeder and a duplex feeder, its status, its jobs and their pages, real JPEG images drawn
// here), named by its address in airscan's own configuration with discovery off, as an office
// adds a scanner that discovery does not find. The program sees it beside the test backend's
// devices, reads what it offers, and scans its glass, its feeder and both faces of its sheets.

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include "platform/Escaner.h"
#include "support/Entorno.h"

namespace {

constexpr const char* NombreEscaner = "Escaner de prova eSCL";
// Sheets in the simulated feeder for each job.
constexpr int HojasAlimentador = 3;

// What a scanner's job asked for, as the server saw it.
struct TrabajoVisto {
  QString Origen;  // "Platen" or "Feeder"
  bool Duplex = false;
  int Resolucion = 0;
  QString Color;
};

// The eSCL scanner. It lives in a thread of its own: the scanner library talks to it from
// whichever thread calls the library, the test's own included, which then waits.
class EscanerEscl : public QObject {
 public:
  EscanerEscl() {
    connect(m_servidor, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = m_servidor->nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { Leer(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  bool Escuchar() { return m_servidor->listen(QHostAddress::LocalHost, 0); }
  quint16 Puerto() const { return m_servidor->serverPort(); }

  QList<TrabajoVisto> Trabajos() {
    QMutexLocker b(&m_cerrojo);
    return m_trabajos;
  }
  QStringList Peticiones() {
    QMutexLocker b(&m_cerrojo);
    return m_peticiones;
  }

 private:
  struct Trabajo {
    TrabajoVisto Visto;
    int Ancho = 0, Alto = 0;  // pixels of a page
    int Entregadas = 0;
  };

  void Leer(QTcpSocket* s) {
    QByteArray& b = m_entrada[s];
    b += s->readAll();
    for (;;) {
      const qsizetype fin = b.indexOf("\r\n\r\n");
      if (fin < 0) return;
      const QByteArray cabecera = b.left(fin);
      qsizetype largo = 0;
      for (const QByteArray& l : cabecera.split('\n'))
        if (l.toLower().startsWith("content-length:")) largo = l.mid(15).trimmed().toLongLong();
      if (b.size() < fin + 4 + largo) return;
      const QByteArray cuerpo = b.mid(fin + 4, largo);
      b.remove(0, fin + 4 + largo);
      const QList<QByteArray> linea = cabecera.left(cabecera.indexOf("\r\n")).split(' ');
      if (linea.size() < 2) {
        s->disconnectFromHost();
        return;
      }
      Responder(s, QString::fromLatin1(linea.at(0)), QString::fromLatin1(linea.at(1)), cuerpo);
    }
  }

  void Enviar(QTcpSocket* s, int codigo, const char* texto, const QByteArray& tipo,
              const QByteArray& cuerpo, const QByteArray& extra = {}) {
    QByteArray r = "HTTP/1.1 " + QByteArray::number(codigo) + ' ' + texto + "\r\n";
    if (!tipo.isEmpty()) r += "Content-Type: " + tipo + "\r\n";
    r += extra;
    r += "Content-Length: " + QByteArray::number(cuerpo.size()) + "\r\n\r\n";
    s->write(r + cuerpo);
  }

  static QByteArray Entradas(bool duplex) {
    const QByteArray caps =
        "<scan:MinWidth>16</scan:MinWidth><scan:MaxWidth>2400</scan:MaxWidth>"
        "<scan:MinHeight>16</scan:MinHeight><scan:MaxHeight>3000</scan:MaxHeight>"
        "<scan:MaxScanRegions>1</scan:MaxScanRegions>"
        "<scan:SettingProfiles><scan:SettingProfile><scan:ColorModes>"
        "<scan:ColorMode>RGB24</scan:ColorMode><scan:ColorMode>Grayscale8</scan:ColorMode>"
        "</scan:ColorModes><scan:DocumentFormats>"
        "<pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat>"
        "<scan:DocumentFormatExt>image/jpeg</scan:DocumentFormatExt>"
        "</scan:DocumentFormats><scan:SupportedResolutions><scan:DiscreteResolutions>"
        "<scan:DiscreteResolution><scan:XResolution>75</scan:XResolution>"
        "<scan:YResolution>75</scan:YResolution></scan:DiscreteResolution>"
        "<scan:DiscreteResolution><scan:XResolution>150</scan:XResolution>"
        "<scan:YResolution>150</scan:YResolution></scan:DiscreteResolution>"
        "</scan:DiscreteResolutions></scan:SupportedResolutions>"
        "</scan:SettingProfile></scan:SettingProfiles>";
    (void)duplex;
    return caps;
  }

  QByteArray Capacidades() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<scan:ScannerCapabilities xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\" "
           "xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\">"
           "<pwg:Version>2.63</pwg:Version>"
           "<pwg:MakeAndModel>Karvolenta eSCL</pwg:MakeAndModel>"
           "<pwg:SerialNumber>KV0001</pwg:SerialNumber>"
           "<scan:Platen><scan:PlatenInputCaps>" +
           Entradas(false) +
           "</scan:PlatenInputCaps></scan:Platen>"
           "<scan:Adf><scan:AdfSimplexInputCaps>" +
           Entradas(false) + "</scan:AdfSimplexInputCaps><scan:AdfDuplexInputCaps>" +
           Entradas(true) +
           "</scan:AdfDuplexInputCaps><scan:FeederCapacity>50</scan:FeederCapacity>"
           "<scan:AdfOptions><scan:AdfOption>DetectPaperLoaded</scan:AdfOption>"
           "<scan:AdfOption>Duplex</scan:AdfOption></scan:AdfOptions></scan:Adf>"
           "</scan:ScannerCapabilities>";
  }

  static QByteArray Estado() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<scan:ScannerStatus xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\" "
           "xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\">"
           "<pwg:Version>2.63</pwg:Version><pwg:State>Idle</pwg:State>"
           "<scan:AdfState>ScannerAdfLoaded</scan:AdfState></scan:ScannerStatus>";
  }

  static QString Valor(const QString& xml, const QString& elemento) {
    const QRegularExpression e(QStringLiteral("<[a-z]+:%1>([^<]*)</").arg(elemento));
    return e.match(xml).captured(1).trimmed();
  }

  // A page: a grey that tells the page, with a dark band, as a JPEG.
  static QByteArray Pagina(int ancho, int alto, int numero) {
    QImage img(std::max(ancho, 16), std::max(alto, 16), QImage::Format_RGB32);
    img.fill(QColor(250 - 30 * (numero % 6), 240, 230));
    QPainter p(&img);
    p.fillRect(0, img.height() / 4, img.width(), img.height() / 10, Qt::black);
    p.end();
    QByteArray datos;
    QBuffer b(&datos);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 80);
    return datos;
  }

  void Responder(QTcpSocket* s, const QString& metodo, const QString& ruta,
                 const QByteArray& cuerpo) {
    {
      QMutexLocker b(&m_cerrojo);
      m_peticiones << metodo + QLatin1Char(' ') + ruta;
    }
    static const QRegularExpression documento(
        QStringLiteral("^/eSCL/ScanJobs/(\\d+)/NextDocument$"));
    static const QRegularExpression trabajo(QStringLiteral("^/eSCL/ScanJobs/(\\d+)"));
    if (metodo == QLatin1String("GET") && ruta == QLatin1String("/eSCL/ScannerCapabilities"))
      return Enviar(s, 200, "OK", "text/xml", Capacidades());
    if (metodo == QLatin1String("GET") && ruta == QLatin1String("/eSCL/ScannerStatus"))
      return Enviar(s, 200, "OK", "text/xml", Estado());
    if (metodo == QLatin1String("POST") && ruta == QLatin1String("/eSCL/ScanJobs")) {
      const QString xml = QString::fromUtf8(cuerpo);
      Trabajo t;
      t.Visto.Origen = Valor(xml, QStringLiteral("InputSource"));
      t.Visto.Duplex = Valor(xml, QStringLiteral("Duplex")) == QLatin1String("true");
      t.Visto.Resolucion = Valor(xml, QStringLiteral("XResolution")).toInt();
      t.Visto.Color = Valor(xml, QStringLiteral("ColorMode"));
      const int res = t.Visto.Resolucion > 0 ? t.Visto.Resolucion : 75;
      t.Ancho = Valor(xml, QStringLiteral("Width")).toInt() * res / 300;
      t.Alto = Valor(xml, QStringLiteral("Height")).toInt() * res / 300;
      const int id = ++m_ultimo;
      m_activos.insert(id, t);
      {
        QMutexLocker b(&m_cerrojo);
        m_trabajos << t.Visto;
      }
      return Enviar(s, 201, "Created", {}, {},
                    "Location: http://127.0.0.1:" + QByteArray::number(Puerto()) +
                        "/eSCL/ScanJobs/" + QByteArray::number(id) + "\r\n");
    }
    if (metodo == QLatin1String("GET")) {
      const QRegularExpressionMatch m = documento.match(ruta);
      if (m.hasMatch() && m_activos.contains(m.captured(1).toInt())) {
        Trabajo& t = m_activos[m.captured(1).toInt()];
        const int paginas = t.Visto.Origen == QLatin1String("Feeder")
                                ? HojasAlimentador * (t.Visto.Duplex ? 2 : 1)
                                : 1;
        if (t.Entregadas >= paginas) return Enviar(s, 404, "Not Found", {}, {});
        ++t.Entregadas;
        return Enviar(s, 200, "OK", "image/jpeg", Pagina(t.Ancho, t.Alto, t.Entregadas));
      }
    }
    if (metodo == QLatin1String("DELETE") && trabajo.match(ruta).hasMatch()) {
      m_activos.remove(trabajo.match(ruta).captured(1).toInt());
      return Enviar(s, 200, "OK", {}, {});
    }
    Enviar(s, 404, "Not Found", {}, {});
  }

  QTcpServer* m_servidor = new QTcpServer(this);  // moves with this object to its thread
  QHash<QTcpSocket*, QByteArray> m_entrada;
  QHash<int, Trabajo> m_activos;
  int m_ultimo = 0;
  QMutex m_cerrojo;
  QList<TrabajoVisto> m_trabajos;
  QStringList m_peticiones;
};

}  // namespace

class TstEscanerEscl : public QObject {
  Q_OBJECT

  QTemporaryDir m_config, m_dir;
  QThread m_hilo;
  EscanerEscl* m_escaner = nullptr;
  QString m_fuente;
  int m_carpetas = 0;

  QString Carpeta() {
    const QString c = m_dir.filePath(QStringLiteral("c%1").arg(++m_carpetas));
    QDir().mkpath(c);
    return c;
  }

  struct Fin {
    int Bandera = -1;
    QStringList Paginas;
  };
  static Fin Escanear(const escaner::PeticionEscaneo& peticion) {
    Fin fin;
    escaner::Escaneo escaneo;
    QSignalSpy terminado(&escaneo, &escaner::Escaneo::Terminado);
    if (!escaneo.Iniciar(peticion)) return fin;
    if (!terminado.wait(60000)) return fin;
    fin.Bandera = terminado.first().first().toInt();
    fin.Paginas = escaneo.Paginas();
    return fin;
  }

  static void Imagenes(const QStringList& paginas) {
    for (const QString& p : paginas) {
      QImageReader r(p);
      QCOMPARE(r.format(), QByteArray("jpeg"));
      const QImage img = r.read();
      QVERIFY(!img.isNull());
      QVERIFY(img.width() > 100 && img.height() > 100);
    }
  }

 private slots:
  void initTestCase() {
    m_escaner = new EscanerEscl;
    m_escaner->moveToThread(&m_hilo);
    connect(&m_hilo, &QThread::finished, m_escaner, &QObject::deleteLater);
    m_hilo.start();
    bool escucha = false;
    QMetaObject::invokeMethod(m_escaner, [&] { escucha = m_escaner->Escuchar(); },
                              Qt::BlockingQueuedConnection);
    QVERIFY(escucha);
    // The test backend beside airscan, as on a machine with both; airscan told the scanner's
    // address, with discovery off so that nothing of the network around comes in.
    QVERIFY(ConfigurarSane(m_config.path(), true, "number_of_devices 1\n"));
    QFile dll(m_config.filePath(QStringLiteral("dll.conf")));
    QVERIFY(dll.open(QIODevice::Append));
    dll.write("airscan\n");
    dll.close();
    QFile conf(m_config.filePath(QStringLiteral("airscan.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("[devices]\n\"%1\" = http://127.0.0.1:%2/eSCL, eSCL\n\n"
                              "[options]\ndiscovery = disable\n")
                   .arg(QString::fromUtf8(NombreEscaner))
                   .arg(m_escaner->Puerto())
                   .toUtf8());
    conf.close();
  }
  void cleanupTestCase() {
    m_hilo.quit();
    m_hilo.wait();
  }

  // The network scanner is listed with the machine's others, under airscan's name for it.
  void listaConElEscanerDeRed() {
    QList<escaner::Fuente> fuentes;
    QString detalle;
    QCOMPARE(escaner::ListarFuentes(fuentes, &detalle), escaner::Estado::Correcto);
    QStringList nombres;
    for (const escaner::Fuente& f : fuentes) {
      nombres << f.Nombre;
      if (f.Nombre.startsWith(QLatin1String("airscan:"))) m_fuente = f.Nombre;
    }
    QVERIFY2(!m_fuente.isEmpty(), qPrintable(nombres.join(QLatin1Char(','))));
    QVERIFY(m_fuente.contains(QString::fromUtf8(NombreEscaner)));
    QVERIFY(nombres.contains(QStringLiteral("test:0")));
  }

  // Its glass, its feeder and its duplex feeder are offered as the device names them, the
  // two feeders known as feeders; its resolutions and modes come from its capabilities.
  void capacidades() {
    QVERIFY(!m_fuente.isEmpty());
    escaner::Capacidades c;
    QString detalle;
    QCOMPARE(escaner::LeerCapacidades(m_fuente, c, &detalle), escaner::Estado::Correcto);
    QCOMPARE(c.Origenes,
             (QStringList{QStringLiteral("Flatbed"), QStringLiteral("ADF"),
                          QStringLiteral("ADF Duplex")}));
    QVERIFY(!escaner::EsAlimentador(c.Origenes.at(0)));
    QVERIFY(escaner::EsAlimentador(c.Origenes.at(1)));
    QVERIFY(escaner::EsAlimentador(c.Origenes.at(2)));
    QVERIFY(c.ResolucionesEnLista);
    QCOMPARE(c.Resoluciones, (QList<int>{75, 150}));
    QVERIFY(c.TiposPixel.contains(2));
    QVERIFY(c.TiposPixel.contains(1));
  }

  // The glass gives one page, in the resolution and mode asked for.
  void vidrio() {
    QVERIFY(!m_fuente.isEmpty());
    escaner::PeticionEscaneo p;
    p.Fuente = m_fuente;
    p.Origen = QStringLiteral("Flatbed");
    p.Resolucion = 75;
    p.TipoPixel = 1;
    p.Fichero = m_dir.filePath(QStringLiteral("vidrio.jpg"));
    const Fin fin = Escanear(p);
    QCOMPARE(fin.Bandera, int(escaner::BanderaImagen));
    Imagenes({p.Fichero});
    const TrabajoVisto t = m_escaner->Trabajos().constLast();
    QCOMPARE(t.Origen, QStringLiteral("Platen"));
    QCOMPARE(t.Resolucion, 75);
    QCOMPARE(t.Color, QStringLiteral("Grayscale8"));
  }

  // The feeder is scanned sheet after sheet until it is empty; duplex gives both faces.
  void alimentador_data() {
    QTest::addColumn<QString>("origen");
    QTest::addColumn<bool>("duplex");
    QTest::addColumn<int>("paginas");
    QTest::newRow("simplex") << "ADF" << false << HojasAlimentador;
    QTest::newRow("duplex") << "ADF Duplex" << true << 2 * HojasAlimentador;
  }
  void alimentador() {
    QFETCH(QString, origen);
    QFETCH(bool, duplex);
    QFETCH(int, paginas);
    QVERIFY(!m_fuente.isEmpty());
    escaner::PeticionEscaneo p;
    p.Fuente = m_fuente;
    p.Origen = origen;
    p.Resolucion = 75;
    p.TipoPixel = 2;
    p.Carpeta = Carpeta();
    const Fin fin = Escanear(p);
    QCOMPARE(fin.Bandera, int(escaner::BanderaImagen));
    QCOMPARE(fin.Paginas.size(), paginas);
    Imagenes(fin.Paginas);
    const TrabajoVisto t = m_escaner->Trabajos().constLast();
    QCOMPARE(t.Origen, QStringLiteral("Feeder"));
    QCOMPARE(t.Duplex, duplex);
    QCOMPARE(t.Color, QStringLiteral("RGB24"));
  }
};

QTEST_MAIN(TstEscanerEscl)
#include "tst_escanerescl.moc"
