// Showing and browsing documents on the document screen, for 300 dpi A4 pages in colour (2480 x
// 3508, JPEGs of quality 70 as the scanner writes them), against the same viewer showing the
// same pages as plain JPEG files:
// - opening on a document: its row read, its image read out of its encrypted volume, decoded
//   and drawn;
// - stepping with >> from record to record through the archive, as a user browses;
// - the same browsing while two recognition threads read and recognise the archive's pages
//   from the same volumes, against the browsing alone: the threads share the volumes' kept
//   connections with the screen, and must not make it wait;
// and the memory the process holds after 300 steps.

#include "ArchivoBench.h"
#include "Medicion.h"
#include "PaginaEscaneada.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <thread>

#include "app/ModuloMain.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "documents/MDocumentos.h"
#include "documents/PrecargaImagenes.h"
#include "documents/VisorDocumento.h"
#include "platform/Proceso.h"
#include "recognition/PaginaTexto.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr int Documentos = 8;
QStringList paginas;

// A main database with one category and the documents 1..Documentos, each with its own page.
bool PrepararArchivo(const QString& carpeta) {
  if (!banco::ArchivoParaPantalla(carpeta)) return false;
  for (int i = 1; i <= Documentos; ++i) {
    QString volumen;
    if (!GrabarImagen(QString::number(i), volumen, true, paginas.at(i - 1)) ||
        !Conexion.Ejecutar(
            QStringLiteral("insert into Documentos (IdDocumento, Descripcion, IdCategoria, "
                           "BaseDocumento, Usuario, Fecha, FechaDocumento) values "
                           "(?, 'FACTURA', 1, ?, 0, '2024-01-01', '2024-01-01')"),
            {i, volumen}))
      return false;
  }
  return true;
}

qint64 MemoriaResidenteKB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& linea : f.readAll().split('\n'))
    if (linea.startsWith("VmRSS:")) return linea.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  // Settings and data of this run stay in the temporary folder.
  banco::UsuarioDePaso(dir.path());
  QApplication app(argc, argv);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     dir.filePath(QStringLiteral("config")));
  Traduccion.IniIdioma(0);
  Traduccion.CargarIdioma();
  for (int i = 1; i <= Documentos; ++i) {
    paginas.append(dir.filePath(QStringLiteral("a4-%1.jpg").arg(i)));
    if (!EscribirPagina(paginas.last(), quint32(i))) return 1;
  }
  if (!PrepararArchivo(dir.filePath(QStringLiteral("archivo")))) {
    std::fprintf(stderr, "could not prepare the archive\n");
    return 1;
  }
  medicion::Nota(QStringLiteral("page: 2480 x 3508, %1 bytes").arg(QFileInfo(paginas.at(0)).size()));

  // The screen as a user has it: a main window's client area of 1280 x 900.
  MDocumentos pantalla;
  pantalla.resize(1280, 900);
  pantalla.show();
  QCoreApplication::processEvents();
  VisorDocumento* visor = pantalla.Visor();
  auto* siguiente = pantalla.findChild<QPushButton*>(QStringLiteral("BSiguiente"));
  if (!siguiente) return 1;

  // The anchor: a viewer of the same size, alone, reading the plain files.
  VisorDocumento plano;
  plano.resize(visor->size());
  plano.show();
  QCoreApplication::processEvents();
  if (plano.TamanoCaja() != visor->TamanoCaja()) {
    std::fprintf(stderr, "the two viewers differ in size\n");
    return 1;
  }

  medicion::Cabecera();
  bool ok = true;
  int actual = 0;
  int actualPlano = 0;
  const auto pintar = [](VisorDocumento* v) {
    v->repaint();
    QCoreApplication::processEvents();
    return v->HayImagen();
  };

  // Opening on a document, with nothing of it read before: each time the next one, and the
  // volumes let go first, as on opening the screen.
  medicion::Caso abrir;
  abrir.nombre = "show a document (A4, 300 dpi)";
  abrir.piso = "same viewer, plain JPEG file";
  abrir.prepararSujeto = [&] {
    pantalla.Precarga()->Vaciar();
    SoltarVolumenes();
    return true;
  };
  // The screen's reading ahead is over before the anchor runs: it must not take its processor.
  abrir.prepararAncla = [&] {
    pantalla.Precarga()->Esperar();
    return true;
  };
  abrir.sujeto = [&] {
    actual = actual % Documentos + 1;
    return pantalla.MostrarRegistro(QString::number(actual)) && pintar(visor);
  };
  abrir.ancla = [&] {
    actualPlano = actualPlano % Documentos + 1;
    return plano.CargarImagen(paginas.at(actualPlano - 1)) && pintar(&plano);
  };
  ok = medicion::Medir(abrir) && ok;

  // Browsing: >> from record to record to the last, then << back to the first, and again.
  auto* anterior = pantalla.findChild<QPushButton*>(QStringLiteral("BAnterior"));
  if (!anterior || !pantalla.MostrarRegistro(QStringLiteral("1"))) return 1;
  int posicion = 1, sentido = 1;
  int posicionPlano = 1, sentidoPlano = 1;
  const auto avanzar = [](int& pos, int& sen) {
    if (pos + sen < 1 || pos + sen > Documentos) sen = -sen;
    pos += sen;
  };
  medicion::Caso hojear;
  hojear.nombre = "browse with >> and << (A4, 300 dpi)";
  hojear.piso = "same viewer stepping through plain files";
  hojear.pasos = Documentos;
  hojear.sujeto = [&] {
    avanzar(posicion, sentido);
    (sentido > 0 ? siguiente : anterior)->click();
    return pantalla.IdReg() == QString::number(posicion) && pintar(visor);
  };
  hojear.ancla = [&] {
    avanzar(posicionPlano, sentidoPlano);
    return plano.CargarImagen(paginas.at(posicionPlano - 1)) && pintar(&plano);
  };
  hojear.prepararAncla = abrir.prepararAncla;
  hojear.objetivo = 1.0;
  ok = medicion::Medir(hojear) && ok;

  // The same, with a moment on each page before the next step, as a user reading them: the
  // reading ahead has finished by then (the wait is not timed).
  medicion::Caso leyendo = hojear;
  leyendo.nombre = "browse with >> and <<, a moment on each page";
  leyendo.pasos = 1;
  leyendo.rondas = 3 * Documentos;
  leyendo.prepararSujeto = abrir.prepararAncla;
  ok = medicion::Medir(leyendo) && ok;

  // Browsing while two recognition threads work through the same volumes, as the program's
  // recognition does (its threads at the lowest priority): they run during the subject's
  // rounds only, and are stopped before each anchor's round.
  {
    QStringList volumenes;
    bd::Consulta filas = Conexion.Seleccionar(
        QStringLiteral("select basedocumento from documentos order by iddocumento"));
    for (; filas.Valida() && !filas.Fin(); filas.Siguiente())
      volumenes << LocalizarVolumen(RutaVolumenes() + filas.Valor(0).toString().trimmed());
    std::atomic<bool> trabajar{false}, acabar{false};
    std::atomic<int> ocupados{0}, paginasLeidas{0};
    std::vector<std::thread> hilos;
    for (int h = 0; h < 2; ++h) {
      hilos.emplace_back([&, h] {
        BajarPrioridadHilo();
        Reconocedor reconocedor;
        std::atomic<bool> parar{false};
        for (int i = h; !acabar; ++i) {
          if (!trabajar) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
          }
          ++ocupados;
          const int n = i % int(volumenes.size());
          QByteArray datos;
          if (LeerImagen(QString::number(n + 1), volumenes.at(n), datos, nullptr, 1) ==
              LecturaImagen::Leida) {
            ++paginasLeidas;
            QList<TextoPagina> pagina;
            parar = false;
            std::thread vigia([&] {
              while (trabajar && !parar) std::this_thread::sleep_for(std::chrono::milliseconds(2));
              parar = true;
            });
            ReconocerImagen(reconocedor, datos, pagina, &parar);
            parar = true;
            vigia.join();
          }
          --ocupados;
        }
      });
    }
    medicion::Caso conTexto = hojear;
    conTexto.nombre = "browse with >> and << while two recognition threads work";
    conTexto.piso = "the same browsing alone";
    conTexto.ancla = hojear.sujeto;
    conTexto.prepararSujeto = [&] {
      pantalla.Precarga()->Esperar();
      trabajar = true;
      return true;
    };
    conTexto.prepararAncla = [&] {
      trabajar = false;
      while (ocupados > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      pantalla.Precarga()->Esperar();
      return true;
    };
    conTexto.rondas = 9;
    conTexto.objetivo = 1.2;
    ok = medicion::Medir(conTexto) && ok;
    trabajar = false;
    acabar = true;
    for (std::thread& h : hilos) h.join();
    medicion::Nota(QStringLiteral("pages read and being recognised by the two threads: %1")
                       .arg(paginasLeidas.load()));
  }

  const qint64 antes = MemoriaResidenteKB();
  for (int i = 0; ok && i < 300; ++i) ok = hojear.sujeto();
  const qint64 despues = MemoriaResidenteKB();
  medicion::Nota(QStringLiteral("resident memory: %1 MiB before 300 steps of >> and <<, %2 MiB after")
                     .arg(antes / 1024)
                     .arg(despues / 1024));
  Conexion.Cerrar();
  return ok ? 0 : 1;
}
