// Text recognition of one A4 page at 300 dpi (2480 x 3508) by the program's own recogniser
// (platform/ReconocimientoTexto) against the engine's own command-line program, `tesseract`,
// on the same file with the same languages (`tesseract page out -l cat+spa`). The two are one
// engine in one library: whatever ours costs beyond the command is overhead of ours. Goal:
// within 1.1x.
//
// The page is a letter of a few paragraphs in Catalan and Spanish, in Liberation Serif with
// headings in Liberation Sans, written once as an 8-bit grey PNG and once as a colour JPEG
// (how the scanner's pages are kept). Two cases for each file:
// - the recogniser as the program keeps it, made and started once (its Iniciar outside the
//   timing): the file decoded into a QImage and recognised;
// - the same with a recogniser made and started each time, its models loaded as the command
//   loads them on each run.
// The command runs as a process each time, its text written to a file in the temporary folder.
// Before the rounds, the two recognise the page once untimed: both must read the letter's words,
// and the words either reads and the other does not are counted, since a difference means the
// two do not run the engine alike. Beside each case a note gives the processor time of the two,
// which tells the engine's work from the waits of a machine shared with others.
//
// The engine may spread its work over threads (OpenMP), whose number is fixed when a process
// starts: the bench runs itself once with OMP_THREAD_LIMIT=1 and once without it, and each of
// those runs the command under the same setting. Without it the command takes the engine's
// default, while the recogniser still runs each page on its own thread alone, as the program
// does (platform/ReconocimientoTexto.cpp): that run shows what the engine's threads would gain
// one page recognised by itself.
//
// KARVOLENTA_BENCH_RONDAS sets the rounds of each case (3).

#include "Medicion.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>

#include "platform/ReconocimientoTexto.h"

namespace {

constexpr int Ppp = 300;
constexpr double Objetivo = 1.1;
const QString Idiomas = QStringLiteral("cat+spa");

// Processor time, user and system, of this process or of its children waited for, in ms.
double Procesador(int quien) {
  rusage u{};
  getrusage(quien, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// A step, with the processor time it took added to `serie`.
std::function<bool()> ContandoProcesador(std::function<bool()> paso, int quien,
                                         medicion::Serie& serie) {
  return [paso = std::move(paso), quien, &serie] {
    const double antes = Procesador(quien);
    const bool ok = paso();
    serie.ms.push_back(Procesador(quien) - antes);
    return ok;
  };
}

int Tamano(const char* variable, int porDefecto) {
  bool ok = false;
  const int v = qEnvironmentVariableIntValue(variable, &ok);
  return ok && v > 0 ? v : porDefecto;
}

// ---------------------------------------------------------------------------------------------
// The page

struct Parrafo {
  bool titulo;
  QString texto;
};

const QList<Parrafo>& Carta() {
  static const QList<Parrafo> carta{
      {true, QStringLiteral("Gestoria Puigdomènech i Associats")},
      {false, QStringLiteral(
                  "Benvolgut senyor Guimerà: us adrecem aquesta carta per comunicar-vos que "
                  "l'expedició de la factura número 2024/0381 ha quedat registrada a l'arxiu de "
                  "documents de l'oficina. L'import total, amb l'impost inclòs, és de 1.248,50 "
                  "euros, i el venciment és el dia quinze del mes vinent.")},
      {false, QStringLiteral(
                  "Si hi trobeu cap error, us preguem que ens ho feu saber com més aviat millor. "
                  "Podeu trucar al telèfon de l'oficina de dilluns a divendres, de nou del matí "
                  "a dues de la tarda, o escriure'ns a l'adreça de sempre. Els documents originals "
                  "es conserven a la carpeta del client durant cinc anys.")},
      {true, QStringLiteral("Albarán de entrega y conformidad")},
      {false, QStringLiteral(
                  "La señora Muñoz recibió el pedido en Logroño el martes pasado, con los "
                  "catorce bultos que figuran en el albarán. El transportista dejó constancia de "
                  "que dos cajas llegaron con el embalaje dañado, aunque la mercancía no sufrió "
                  "desperfectos de importancia.")},
      {false, QStringLiteral(
                  "Rogamos que firmen la copia adjunta y la devuelvan a nuestras oficinas antes "
                  "de fin de mes, para que podamos archivarla junto con la factura "
                  "correspondiente. Cualquier reclamación posterior deberá acompañarse de este "
                  "documento y del número de pedido.")},
      {true, QStringLiteral("Observacions")},
      {false, QStringLiteral(
                  "Aquest full s'ha digitalitzat a tres-cents punts per polzada i s'ha desat a "
                  "l'arxiu amb la resta de la correspondència de l'exercici. Atentament, "
                  "l'administració.")},
  };
  return carta;
}

// Words of the letter that both must read, accents and all.
const QStringList& Vistas() {
  static const QStringList vistas{
      QStringLiteral("expedició"), QStringLiteral("Guimerà"),  QStringLiteral("telèfon"),
      QStringLiteral("Albarán"),   QStringLiteral("señora"),   QStringLiteral("Muñoz"),
      QStringLiteral("Logroño"),   QStringLiteral("reclamación"), QStringLiteral("Atentament"),
  };
  return vistas;
}

// The letter on a white A4 page at 300 dpi, the resolution written into the image so that the
// files carry it as a scanner's do.
QImage Pagina() {
  QImage img(2480, 3508, QImage::Format_RGB32);
  img.fill(Qt::white);
  img.setDotsPerMeterX(int(Ppp / 0.0254));
  img.setDotsPerMeterY(int(Ppp / 0.0254));
  QPainter p(&img);
  p.setPen(Qt::black);
  QFont titulo(QStringLiteral("Liberation Sans"));
  titulo.setPointSize(14);
  titulo.setBold(true);
  QFont cuerpo(QStringLiteral("Liberation Serif"));
  cuerpo.setPointSize(12);
  const int margen = 250;
  const int ancho = img.width() - 2 * margen;
  int y = 300;
  for (const Parrafo& par : Carta()) {
    p.setFont(par.titulo ? titulo : cuerpo);
    const QRect caja(margen, y, ancho, img.height() - y);
    QRect usada;
    p.drawText(caja, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, par.texto, &usada);
    y = usada.bottom() + (par.titulo ? 40 : 70);
  }
  return img;
}

// ---------------------------------------------------------------------------------------------
// The two sides

int PppImagen(const QImage& img) {
  return qRound(img.dotsPerMeterX() * 0.0254);
}

// Ours: the file decoded as the program decodes it, and recognised.
bool Nuestro(Reconocedor& r, const QString& fichero, QString* texto = nullptr) {
  QImageReader lector(fichero);
  const QImage img = lector.read();
  if (img.isNull()) return false;
  EstadoReconocimiento estado = EstadoReconocimiento::Fallido;
  const TextoReconocido t = r.Reconocer(img, &estado, PppImagen(img));
  if (texto) *texto = t.Texto;
  return estado == EstadoReconocimiento::Hecho && !t.Texto.isEmpty();
}

// The command on the same file; its text goes to `salida`.txt.
bool Orden(const QString& programa, const QString& fichero, const QString& salida,
           QString* texto = nullptr) {
  QFile::remove(salida + QStringLiteral(".txt"));
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(programa, {fichero, salida, QStringLiteral("-l"), Idiomas});
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "%s\n", p.readAll().constData());
    return false;
  }
  QFile f(salida + QStringLiteral(".txt"));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray leido = f.readAll();
  if (texto) *texto = QString::fromUtf8(leido);
  return !leido.trimmed().isEmpty();
}

QStringList Palabras(const QString& texto) {
  return texto.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Both read the page once, untimed: the same words, and the letter's words among them.
bool Comprobar(Reconocedor& r, const QString& programa, const QString& fichero,
               const QString& salida, const QString& etiqueta) {
  QString nuestro, suyo;
  if (!Nuestro(r, fichero, &nuestro) || !Orden(programa, fichero, salida, &suyo)) {
    std::fprintf(stderr, "%s: no text\n", qPrintable(etiqueta));
    return false;
  }
  for (const QString& v : Vistas()) {
    if (!nuestro.contains(v) || !suyo.contains(v)) {
      std::fprintf(stderr, "%s: \"%s\" not read\n--- ours:\n%s\n--- command:\n%s\n",
                   qPrintable(etiqueta), qPrintable(v), qPrintable(nuestro), qPrintable(suyo));
      return false;
    }
  }
  // Words of one text missing from the other, each counted as often as it is missing.
  const QStringList a = Palabras(nuestro), b = Palabras(suyo);
  QHash<QString, int> cuenta;
  for (const QString& w : a) ++cuenta[w];
  for (const QString& w : b) --cuenta[w];
  int distintas = 0;
  for (int c : std::as_const(cuenta)) distintas += std::abs(c);
  if (distintas)
    std::fprintf(stderr, "%s: the texts differ\n--- ours:\n%s\n--- command:\n%s\n",
                 qPrintable(etiqueta), qPrintable(nuestro), qPrintable(suyo));
  medicion::Nota(distintas ? QStringLiteral("%1: %2 and %3 words read, %4 not in both")
                                 .arg(etiqueta)
                                 .arg(a.size())
                                 .arg(b.size())
                                 .arg(distintas)
                           : QStringLiteral("%1: both read the same %2 words")
                                 .arg(etiqueta)
                                 .arg(a.size()));
  return true;
}

// ---------------------------------------------------------------------------------------------
// One run, under the thread setting this process was started with

int Medir(const QString& carpeta) {
  const QString programa = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
  if (programa.isEmpty()) {
    std::fprintf(stderr, "the tesseract command is not installed (package tesseract-ocr)\n");
    return 1;
  }
  const QByteArray limite = qgetenv("OMP_THREAD_LIMIT");
  const QString hilos = limite.isEmpty() ? QStringLiteral("default threads")
                                         : QStringLiteral("OMP_THREAD_LIMIT=%1")
                                               .arg(QString::fromLocal8Bit(limite));
  const int rondas = Tamano("KARVOLENTA_BENCH_RONDAS", 3);
  const QString salida = carpeta + QStringLiteral("/salida");

  Reconocedor guardado;
  QString error;
  if (!guardado.Iniciar(&error, Idiomas)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  bool ok = true;
  const struct {
    const char* fichero;
    const char* clase;
  } paginas[] = {{"pagina.png", "grey PNG"}, {"pagina.jpg", "colour JPEG"}};
  for (const auto& pagina : paginas) {
    const QString fichero = carpeta + u'/' + QString::fromLatin1(pagina.fichero);
    const std::string base = "recognise A4 300 dpi " + std::string(pagina.clase) + ", " +
                             hilos.toStdString();
    medicion::Caso guardada;
    guardada.nombre = base;
    guardada.piso = "tesseract command";
    medicion::Caso nueva;
    nueva.nombre = base + ", models loaded each time";
    nueva.piso = guardada.piso;
    if (!medicion::Elegido(guardada.nombre) && !medicion::Elegido(nueva.nombre)) continue;
    if (!Comprobar(guardado, programa, fichero, salida,
                   QString::fromStdString(base))) {
      ok = false;
      continue;
    }
    // The command's processor time is its own, counted once it has been waited for.
    const auto ancla = [&] { return Orden(programa, fichero, salida); };
    const auto procesador = [](const medicion::Caso& c, medicion::Serie& nuestro,
                               medicion::Serie& suyo) {
      // The warm-up step is not one of the rounds.
      for (medicion::Serie* s : {&nuestro, &suyo})
        if (s->ms.size() > 1) s->ms.erase(s->ms.begin());
      medicion::Nota(QStringLiteral("%1: processor time, median of the rounds: ours %2 ms, "
                                    "command %3 ms")
                         .arg(QString::fromStdString(c.nombre))
                         .arg(nuestro.Mediana(), 0, 'f', 0)
                         .arg(suyo.Mediana(), 0, 'f', 0));
    };

    medicion::Serie cpuNuestro, cpuSuyo;
    guardada.sujeto =
        ContandoProcesador([&] { return Nuestro(guardado, fichero); }, RUSAGE_SELF, cpuNuestro);
    guardada.ancla = ContandoProcesador(ancla, RUSAGE_CHILDREN, cpuSuyo);
    guardada.rondas = rondas;
    guardada.objetivo = Objetivo;
    if (medicion::Elegido(guardada.nombre)) {
      ok = medicion::Medir(guardada) && ok;
      procesador(guardada, cpuNuestro, cpuSuyo);
    }

    medicion::Serie cpuNuestroNueva, cpuSuyoNueva;
    nueva.sujeto = ContandoProcesador(
        [&] {
          Reconocedor r;
          return r.Iniciar(nullptr, Idiomas) && Nuestro(r, fichero);
        },
        RUSAGE_SELF, cpuNuestroNueva);
    nueva.ancla = ContandoProcesador(ancla, RUSAGE_CHILDREN, cpuSuyoNueva);
    nueva.rondas = rondas;
    nueva.objetivo = Objetivo;
    if (medicion::Elegido(nueva.nombre)) {
      ok = medicion::Medir(nueva) && ok;
      procesador(nueva, cpuNuestroNueva, cpuSuyoNueva);
    }
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Given the folder of the pages, this process is one of the runs below.
  if (argc == 2) return Medir(QString::fromLocal8Bit(argv[1]));

  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  if (!QFontDatabase::families().contains(QStringLiteral("Liberation Serif")) ||
      !QFontDatabase::families().contains(QStringLiteral("Liberation Sans"))) {
    std::fprintf(stderr, "the Liberation fonts are not installed (package fonts-liberation2)\n");
    return 1;
  }
  const QImage pagina = Pagina();
  const QString png = dir.filePath(QStringLiteral("pagina.png"));
  const QString jpg = dir.filePath(QStringLiteral("pagina.jpg"));
  QImageWriter escritorJpg(jpg, "jpeg");
  escritorJpg.setQuality(70);
  if (!pagina.convertToFormat(QImage::Format_Grayscale8).save(png, "png") ||
      !escritorJpg.write(pagina))
    return 1;
  medicion::Nota(QStringLiteral("page: %1 x %2; PNG %3 bytes, JPEG %4 bytes")
                     .arg(pagina.width())
                     .arg(pagina.height())
                     .arg(QFileInfo(png).size())
                     .arg(QFileInfo(jpg).size()));
  {
    QProcess version;
    version.start(QStringLiteral("tesseract"), {QStringLiteral("--version")});
    if (version.waitForFinished(-1))
      medicion::Nota(QStringLiteral("command: %1")
                         .arg(QString::fromLocal8Bit(version.readAllStandardOutput() +
                                                     version.readAllStandardError())
                                  .section(u'\n', 0, 0)));
  }

  medicion::Cabecera();
  std::fflush(stdout);
  int fallos = 0;
  for (const char* limite : {"1", ""}) {
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    if (*limite)
      entorno.insert(QStringLiteral("OMP_THREAD_LIMIT"), QString::fromLatin1(limite));
    else
      entorno.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    QProcess run;
    run.setProcessEnvironment(entorno);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QCoreApplication::applicationFilePath(), {dir.path()});
    if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit ||
        run.exitCode() != 0)
      ++fallos;
  }
  return fallos ? 1 : 0;
}
