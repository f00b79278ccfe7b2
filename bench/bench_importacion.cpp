// The import of a PDF of 20 pages into a document's pages (documents/ImportacionPaginas: every
// page drawn at 300 dpi, its text and word boxes taken, written as a JPEG of quality
// CalidadPaginas) against the PDF library's own command doing the drawing and the JPEG alone:
// `pdftoppm -r 300 -jpeg` of the same file. Goal: within 1.3x.
//
// The PDF is made here with the toolkit's PDF writer: A4 pages, each a heading, a few
// paragraphs of text in Liberation Serif and a colour picture of 1200 x 800 dots (a gradient
// with shapes, as a photograph is stored: JPEG). The import draws its pages on as many threads
// as the processor has cores, two at most; the command draws on one. Beside the table a note
// gives the processor time of the two, which tells the work from the waits of a shared machine.
//
// Then, untimed against anything, a PDF of 500 such pages is imported once, and the process's
// peak resident memory is noted after the 20-page rounds and after the 500 pages: the import
// holds about one page per thread whatever the length of the file, so the two stay close.
// KARVOLENTA_BENCH_LARGO=0 leaves the long file out.
//
// KARVOLENTA_BENCH_RONDAS sets the rounds (3).

#include "Medicion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <sys/resource.h>

#include "documents/ImportacionPaginas.h"

namespace {

constexpr int Paginas = 20;
constexpr int PaginasLargo = 500;
constexpr double Objetivo = 1.3;

double Procesador(int quien) {
  rusage u{};
  getrusage(quien, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

QImage Foto(int n) {
  QImage foto(1200, 800, QImage::Format_RGB32);
  QPainter p(&foto);
  QLinearGradient cielo(0, 0, 0, 800);
  cielo.setColorAt(0, QColor::fromHsv((n * 37) % 360, 120, 240));
  cielo.setColorAt(1, QColor::fromHsv((n * 37 + 120) % 360, 200, 90));
  p.fillRect(foto.rect(), cielo);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 12; ++i) {
    p.setBrush(QColor::fromHsv((n * 13 + i * 29) % 360, 180, 200, 180));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(100 + i * 90, 300 + (i * 71 % 300)), 60 + i * 5, 40 + i * 3);
  }
  return foto;
}

double MemoriaPico() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;  // kilobytes on Linux
}

bool EscribirPdf(const QString& ruta, int paginas = Paginas) {
  QPdfWriter pdf(ruta);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setResolution(300);
  pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  QPainter p;
  if (!p.begin(&pdf)) return false;
  const QString parrafo = QStringLiteral(
      "Benvolguts senyors, per la present els comuniquem que la factura número %1 del mes "
      "passat queda pendent de pagament. Els preguem que en facin l'abonament dins del termini "
      "de trenta dies. Estimados señores, les rogamos que revisen el documento adjunto y nos "
      "hagan llegar sus observaciones antes de la próxima reunión del consejo. ");
  const QRect area = p.viewport();
  for (int n = 1; n <= paginas; ++n) {
    if (n > 1) pdf.newPage();
    QFont titulo(QStringLiteral("Liberation Sans"));
    titulo.setPixelSize(70);
    titulo.setBold(true);
    p.setFont(titulo);
    p.drawText(QRect(0, 0, area.width(), 120), Qt::AlignLeft, QStringLiteral("Expedient %1").arg(n));
    QFont texto(QStringLiteral("Liberation Serif"));
    texto.setPixelSize(42);
    p.setFont(texto);
    QString cos;
    for (int k = 0; k < 4; ++k) cos += parrafo.arg(n * 100 + k) + QStringLiteral("\n\n");
    p.drawText(QRect(0, 160, area.width(), 1300), Qt::TextWordWrap, cos);
    p.drawImage(QRect(0, 1500, 1800, 1200), Foto(n));
    p.drawText(QRect(0, 2750, area.width(), 400), Qt::TextWordWrap, parrafo.arg(n));
  }
  return p.end();
}

bool Vaciar(const QString& carpeta) {
  QDir d(carpeta);
  d.removeRecursively();
  return QDir().mkpath(carpeta);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (pdftoppm.isEmpty()) {
    std::fprintf(stderr, "pdftoppm is not installed (package poppler-utils)\n");
    return 1;
  }
  const QString pdf = dir.filePath(QStringLiteral("expedients.pdf"));
  if (!EscribirPdf(pdf)) return 1;
  const QString sujeto = dir.filePath(QStringLiteral("sujeto"));
  const QString ancla = dir.filePath(QStringLiteral("ancla"));
  medicion::Nota(QStringLiteral("PDF: %1 pages, %2 bytes; import on %3 thread(s)")
                     .arg(Paginas)
                     .arg(QFileInfo(pdf).size())
                     .arg(std::clamp(QThread::idealThreadCount(), 1, 2)));

  double cpuSujeto = 0, cpuAncla = 0;
  medicion::Caso c;
  c.nombre = "import of a 20-page PDF at 300 dpi";
  c.piso = "pdftoppm -r 300 -jpeg";
  c.rondas = qEnvironmentVariableIsSet("KARVOLENTA_BENCH_RONDAS")
                 ? qEnvironmentVariableIntValue("KARVOLENTA_BENCH_RONDAS")
                 : 3;
  c.objetivo = Objetivo;
  c.prepararSujeto = [&] { return Vaciar(sujeto); };
  c.prepararAncla = [&] { return Vaciar(ancla); };
  c.sujeto = [&] {
    const double antes = Procesador(RUSAGE_SELF);
    const ResultadoImportacion r = ImportarFicheros({pdf}, sujeto, 0);
    cpuSujeto += Procesador(RUSAGE_SELF) - antes;
    return r.Fallo == FalloImportacion::Ninguno && r.Paginas.size() == Paginas &&
           !r.Paginas.first().Texto.isEmpty();
  };
  c.ancla = [&] {
    const double antes = Procesador(RUSAGE_CHILDREN);
    const int salida = QProcess::execute(
        pdftoppm, {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-jpeg"), pdf,
                   QDir(ancla).filePath(QStringLiteral("p"))});
    cpuAncla += Procesador(RUSAGE_CHILDREN) - antes;
    return salida == 0 && QDir(ancla).entryList(QDir::Files).size() == Paginas;
  };
  medicion::Cabecera();
  const bool bien = medicion::Medir(c);
  const int medidas = c.rondas + (c.calentar ? 1 : 0);
  medicion::Nota(QStringLiteral("processor time per run: import %1 ms, pdftoppm %2 ms")
                     .arg(cpuSujeto / medidas, 0, 'f', 0)
                     .arg(cpuAncla / medidas, 0, 'f', 0));
  qint64 bytesSujeto = 0, bytesAncla = 0;
  for (const QFileInfo& f : QDir(sujeto).entryInfoList(QDir::Files)) bytesSujeto += f.size();
  for (const QFileInfo& f : QDir(ancla).entryInfoList(QDir::Files)) bytesAncla += f.size();
  medicion::Nota(QStringLiteral("pages written: import %1 bytes, pdftoppm %2 bytes")
                     .arg(bytesSujeto)
                     .arg(bytesAncla));
  medicion::Nota(QStringLiteral("peak resident memory after the 20-page rounds: %1 MB")
                     .arg(MemoriaPico(), 0, 'f', 0));
  if (qEnvironmentVariable("KARVOLENTA_BENCH_LARGO") != QLatin1String("0")) {
    const QString largo = dir.filePath(QStringLiteral("largo.pdf"));
    if (!EscribirPdf(largo, PaginasLargo) || !Vaciar(sujeto)) return 1;
    QElapsedTimer reloj;
    reloj.start();
    const ResultadoImportacion r = ImportarFicheros({largo}, sujeto, 0);
    const double segundos = reloj.elapsed() / 1000.0;
    if (r.Fallo != FalloImportacion::Ninguno || r.Paginas.size() != PaginasLargo) return 1;
    medicion::Nota(QStringLiteral("a %1-page PDF (%2 bytes) imported in %3 s; peak resident "
                                  "memory then: %4 MB")
                       .arg(PaginasLargo)
                       .arg(QFileInfo(largo).size())
                       .arg(segundos, 0, 'f', 1)
                       .arg(MemoriaPico(), 0, 'f', 0));
  }
  return bien ? 0 : 1;
}
