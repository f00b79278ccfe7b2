/*
 * Serves a simulated scanner over HTTP and writes the SANE configuration that leads to it. Bytes
 * from a socket gather in a buffer until a request is whole, Responder then routes it, and Enviar
 * writes the reply. A job is created by POST, its pages are fetched one by one until a 404, and
 * DELETE ends it. Sockets and active jobs are touched only in the server's thread; the list of
 * jobs seen is also read from the test's, under a mutex.
 */
#include "support/EscanerEscl.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

#include "support/Entorno.h"

// Lives in EscanerEscl's thread, where its slots run; only Trabajos() is meant to be called
// directly from another.
class EscanerEscl::Servidor : public QObject {
 public:
  Servidor() {
    connect(m_servidor, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = m_servidor->nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { Leer(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
          // The buffer goes with its socket: a later socket at the same address would otherwise
          // inherit its leftover bytes.
          m_entrada.remove(s);
          s->deleteLater();
        });
      }
    });
  }
  quint16 Escuchar() {
    return m_servidor->listen(QHostAddress::LocalHost, 0) ? m_servidor->serverPort() : 0;
  }
  QList<TrabajoEscl> Trabajos() {
    QMutexLocker b(&m_cerrojo);
    return m_trabajos;
  }

 private:
  struct Trabajo {
    TrabajoEscl Visto;
    int Ancho = 0, Alto = 0;  // pixels of a page
    int Entregadas = 0;
  };

  // Requests as they come, whole ones answered in order (a client may send the next one on the
  // same connection).
  void Leer(QTcpSocket* s) {
    QByteArray& b = m_entrada[s];
    b += s->readAll();
    for (;;) {
      const qsizetype fin = b.indexOf("\r\n\r\n");
      if (fin < 0) return;
      const QByteArray cabecera = b.left(fin);
      qsizetype largo = 0;
      // Header names have no fixed case; 15 is the length of the name with its colon, and
      // trimmed() takes off the space and the carriage return that splitting on the line feed
      // leaves. Without the header the body counts as empty.
      for (const QByteArray& l : cabecera.split('\n'))
        if (l.toLower().startsWith("content-length:")) largo = l.mid(15).trimmed().toLongLong();
      // With the headers ending at byte 120 and a body of 400, 524 bytes are needed; with fewer,
      // the buffer is kept until more arrive.
      if (b.size() < fin + 4 + largo) return;
      const QByteArray cuerpo = b.mid(fin + 4, largo);
      b.remove(0, fin + 4 + largo);
      const QList<QByteArray> linea = cabecera.left(cabecera.indexOf("\r\n")).split(' ');
      if (linea.size() < 2) {
        // Disconnecting may drop the buffer that b refers to, so the loop must not go on.
        s->disconnectFromHost();
        return;
      }
      Responder(s, QString::fromLatin1(linea.at(0)), QString::fromLatin1(linea.at(1)), cuerpo);
    }
  }

  // The extra argument holds whole header lines, each with its own line end. The length is sent
  // even for an empty body, since the connection stays open and nothing else marks the end of the
  // reply.
  static void Enviar(QTcpSocket* s, int codigo, const char* texto, const QByteArray& tipo,
                     const QByteArray& cuerpo, const QByteArray& extra = {}) {
    QByteArray r = "HTTP/1.1 " + QByteArray::number(codigo) + ' ' + texto + "\r\n";
    if (!tipo.isEmpty()) r += "Content-Type: " + tipo + "\r\n";
    r += extra;
    r += "Content-Length: " + QByteArray::number(cuerpo.size()) + "\r\n\r\n";
    s->write(r + cuerpo);
  }

  // What each of the glass, the feeder and the duplex feeder offers: up to 8 × 10 inches
  // (in 1/300 inch), 75 or 150 dpi, colour or grey, JPEG.
  static QByteArray Entradas() {
    return "<scan:MinWidth>16</scan:MinWidth><scan:MaxWidth>2400</scan:MaxWidth>"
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
  }

  static QByteArray Capacidades() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<scan:ScannerCapabilities xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\" "
           "xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\">"
           "<pwg:Version>2.63</pwg:Version>"
           "<pwg:MakeAndModel>Karvolenta eSCL</pwg:MakeAndModel>"
           "<pwg:SerialNumber>KV0001</pwg:SerialNumber>"
           "<scan:Platen><scan:PlatenInputCaps>" +
           Entradas() +
           "</scan:PlatenInputCaps></scan:Platen>"
           "<scan:Adf><scan:AdfSimplexInputCaps>" +
           Entradas() + "</scan:AdfSimplexInputCaps><scan:AdfDuplexInputCaps>" + Entradas() +
           "</scan:AdfDuplexInputCaps><scan:FeederCapacity>50</scan:FeederCapacity>"
           "<scan:AdfOptions><scan:AdfOption>DetectPaperLoaded</scan:AdfOption>"
           "<scan:AdfOption>Duplex</scan:AdfOption></scan:AdfOptions></scan:Adf>"
           "</scan:ScannerCapabilities>";
  }

  // The answer never changes: the feeder reports paper even after a job has emptied it, and each
  // new job starts with a full one.
  static QByteArray Estado() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<scan:ScannerStatus xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\" "
           "xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\">"
           "<pwg:Version>2.63</pwg:Version><pwg:State>Idle</pwg:State>"
           "<scan:AdfState>ScannerAdfLoaded</scan:AdfState></scan:ScannerStatus>";
  }

  // Takes the first element of that name under whatever prefix; the colon in the pattern keeps
  // Width from matching MaxWidth. A missing element gives an empty string, which toInt() turns
  // into 0.
  static QString Valor(const QString& xml, const QString& elemento) {
    const QRegularExpression e(QStringLiteral("<[A-Za-z]+:%1>([^<]*)</").arg(elemento));
    return e.match(xml).captured(1).trimmed();
  }

  // A page: a background that tells the page, with a dark band, as a JPEG.
  static QByteArray Pagina(int ancho, int alto, int numero) {
    // A job that gave no size still gets an image that can be drawn and saved.
    QImage img(std::max(ancho, 16), std::max(alto, 16), QImage::Format_RGB32);
    // Red falls by 30 a page: 220 for page 1, 190 for page 2, 100 for page 5, then 250 for page 6.
    // The six pages of a full duplex job therefore all differ.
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
    static const QRegularExpression documento(
        QStringLiteral("^/eSCL/ScanJobs/(\\d+)/NextDocument$"));
    static const QRegularExpression trabajo(QStringLiteral("^/eSCL/ScanJobs/(\\d+)$"));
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
      // The fallback serves the page size alone; Visto keeps the 0 for the test to see.
      const int res = t.Visto.Resolucion > 0 ? t.Visto.Resolucion : 75;
      // Sizes come in 1/300 inch: 2400 at 75 dpi is 2400 * 75 / 300 = 600 pixels. Multiplying
      // first matters, as 75 / 300 is 0 in integers.
      t.Ancho = Valor(xml, QStringLiteral("Width")).toInt() * res / 300;
      t.Alto = Valor(xml, QStringLiteral("Height")).toInt() * res / 300;
      const int id = ++m_ultimo;
      m_activos.insert(id, t);
      {
        QMutexLocker b(&m_cerrojo);
        m_trabajos << t.Visto;
      }
      return Enviar(s, 201, "Created", {}, {},
                    "Location: http://127.0.0.1:" + QByteArray::number(m_servidor->serverPort()) +
                        "/eSCL/ScanJobs/" + QByteArray::number(id) + "\r\n");
    }
    if (metodo == QLatin1String("GET")) {
      const QRegularExpressionMatch m = documento.match(ruta);
      if (m.hasMatch() && m_activos.contains(m.captured(1).toInt())) {
        Trabajo& t = m_activos[m.captured(1).toInt()];
        const int paginas =
            t.Visto.Origen == QLatin1String("Feeder") ? HojasEscl * (t.Visto.Duplex ? 2 : 1) : 1;
        // No page left: the feeder is empty and the job is done.
        if (t.Entregadas >= paginas) return Enviar(s, 404, "Not Found", {}, {});
        ++t.Entregadas;
        return Enviar(s, 200, "OK", "image/jpeg", Pagina(t.Ancho, t.Alto, t.Entregadas));
      }
    }
    if (metodo == QLatin1String("DELETE")) {
      const QRegularExpressionMatch m = trabajo.match(ruta);
      // remove() tells whether the job was there, so a second DELETE gets a 404.
      if (m.hasMatch() && m_activos.remove(m.captured(1).toInt()))
        return Enviar(s, 200, "OK", {}, {});
    }
    Enviar(s, 404, "Not Found", {}, {});
  }

  QTcpServer* m_servidor = new QTcpServer(this);  // moves with this object to its thread
  QHash<QTcpSocket*, QByteArray> m_entrada;
  QHash<int, Trabajo> m_activos;
  int m_ultimo = 0;
  QMutex m_cerrojo;
  // Keeps jobs after DELETE, unlike m_activos, so a test can look at them when the scan is over.
  QList<TrabajoEscl> m_trabajos;
};

EscanerEscl::EscanerEscl() {
  m_servidor = new Servidor;
  m_servidor->moveToThread(&m_hilo);
  // Deleted in its own thread as that one finishes, its sockets included.
  QObject::connect(&m_hilo, &QThread::finished, m_servidor, &QObject::deleteLater);
  m_hilo.start();
  // Listening is done in the server's own thread, and the blocking call waits for it, so Puerto()
  // is settled when the constructor returns.
  QMetaObject::invokeMethod(
      m_servidor, [this] { m_puerto = m_servidor->Escuchar(); }, Qt::BlockingQueuedConnection);
}

EscanerEscl::~EscanerEscl() {
  m_hilo.quit();
  // A QThread must not be destroyed while running; once this returns the server is gone too.
  m_hilo.wait();
}

QList<TrabajoEscl> EscanerEscl::Trabajos() const { return m_servidor->Trabajos(); }

bool ConfigurarSaneEscl(const QString& carpeta, const EscanerEscl& escaner,
                        const QByteArray& opcionesPrueba) {
  // Goes first because it truncates dll.conf, to which airscan is then appended.
  if (!ConfigurarSane(carpeta, true, opcionesPrueba)) return false;
  QFile dll(carpeta + QStringLiteral("/dll.conf"));
  if (!dll.open(QIODevice::Append) || dll.write("airscan\n") < 0) return false;
  dll.close();
  QFile conf(carpeta + QStringLiteral("/airscan.conf"));
  return conf.open(QIODevice::WriteOnly) &&
         conf.write(QStringLiteral("[devices]\n\"%1\" = http://127.0.0.1:%2/eSCL, eSCL\n\n"
                                   "[options]\ndiscovery = disable\n")
                        .arg(QString::fromUtf8(NombreEscanerEscl))
                        .arg(escaner.Puerto())
                        .toUtf8()) > 0;
}
