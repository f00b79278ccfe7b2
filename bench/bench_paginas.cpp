// A document of many pages on the document screen: showing page 40 of a 50-page document
// against showing a one-page document's page, both 300 dpi A4 pages in colour (2480 x 3508,
// JPEGs of quality 70 as the scanner writes them) read out of their encrypted volume, decoded and
// drawn; and opening each document on its first page.

#include "ArchivoBench.h"
#include "Medicion.h"
#include "PaginaEscaneada.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "app/ModuloMain.h"
#include "base/Registro.h"
#include "data/Contadores.h"
#include "data/EsquemaBDD.h"
#include "documents/MDocumentos.h"
#include "documents/PrecargaImagenes.h"
#include "documents/VisorDocumento.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr int Paginas = 50;
constexpr int Distintas = 6;  // pages drawn; the long document repeats them
QStringList ficheros;

// A main database with one category: document 1 of one page, document 2 of Paginas pages.
bool PrepararArchivo(const QString& carpeta) {
  if (!banco::ArchivoParaPantalla(carpeta)) return false;
  QStringList largo;
  for (int i = 0; i < Paginas; ++i) largo.append(ficheros.at(i % Distintas));
  const QList<QStringList> documentos{{ficheros.at(0)}, largo};
  for (int i = 1; i <= 2; ++i) {
    QString volumen;
    if (!GrabarPaginas(QString::number(i), volumen, true, documentos.at(i - 1)) ||
        !Conexion.Ejecutar(
            QStringLiteral("insert into Documentos (IdDocumento, Descripcion, IdCategoria, "
                           "BaseDocumento, Usuario, Fecha, FechaDocumento) values "
                           "(?, 'CONTRACTE', 1, ?, 0, '2024-01-01', '2024-01-01')"),
            {i, volumen}))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  banco::UsuarioDePaso(dir.path());
  QApplication app(argc, argv);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     dir.filePath(QStringLiteral("config")));
  Traduccion.IniIdioma(0);
  Traduccion.CargarIdioma();
  for (int i = 1; i <= Distintas; ++i) {
    ficheros.append(dir.filePath(QStringLiteral("a4-%1.jpg").arg(i)));
    if (!EscribirPagina(ficheros.last(), quint32(i))) return 1;
  }
  if (!PrepararArchivo(dir.filePath(QStringLiteral("archivo")))) {
    std::fprintf(stderr, "could not prepare the archive\n");
    return 1;
  }
  medicion::Nota(QStringLiteral("page: 2480 x 3508, %1 bytes; the long document has %2 pages")
                     .arg(QFileInfo(ficheros.at(0)).size())
                     .arg(Paginas));

  medicion::Cabecera();
  bool ok = true;
  // Two screens: on the larger the one-page document's box is wide enough for the whole picture
  // to be decoded, where the strip of the long document makes its box narrower; on the smaller
  // both are decoded at half size, and only the reading differs.
  for (const QSize& tamano : {QSize(1280, 900), QSize(1024, 700)}) {
    const std::string pantallaTexto =
        " (" + std::to_string(tamano.width()) + "x" + std::to_string(tamano.height()) + ")";
    MDocumentos pantalla;
    pantalla.resize(tamano);
    pantalla.show();
    QCoreApplication::processEvents();
    VisorDocumento* visor = pantalla.Visor();
    const auto pintar = [visor] {
      visor->repaint();
      QCoreApplication::processEvents();
      return visor->HayImagen();
    };
    // What the screen reads ahead for << and >> is done before each timed step.
    const auto mostrar = [&](const QString& codigo, int paginas) {
      const bool hecho = pantalla.MostrarRegistro(codigo) && pantalla.TotalPaginas() == paginas;
      pantalla.Precarga()->Esperar();
      // And the strip's pictures of the pages in view.
      QCoreApplication::processEvents();
      while (visor->Tira()->Modelo()->Pendientes() > 0) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
      }
      return hecho;
    };

    // A page turned to: page 40 read alone out of the volume, decoded and drawn; against the
    // one page of a one-page document, shown the same way.
    medicion::Caso pagina;
    pagina.nombre = "show page 40 of a 50-page document" + pantallaTexto;
    pagina.piso = "the page of a one-page document";
    pagina.prepararSujeto = [&] { return mostrar(QStringLiteral("2"), Paginas); };
    pagina.prepararAncla = [&] { return mostrar(QStringLiteral("1"), 1); };
    pagina.sujeto = [&] { return pantalla.IrAPagina(39) && pintar(); };
    pagina.ancla = [&] { return pantalla.IrAPagina(0) && pintar(); };
    pagina.rondas = 9;
    pagina.objetivo = 1.05;
    ok = medicion::Medir(pagina) && ok;

    // Opening: the document's row, its page count and its first page.
    medicion::Caso abrir;
    abrir.nombre = "open a 50-page document on its first page" + pantallaTexto;
    abrir.piso = "open a one-page document";
    abrir.prepararSujeto = [&] { return mostrar(QStringLiteral("1"), 1); };
    abrir.prepararAncla = [&] { return mostrar(QStringLiteral("2"), Paginas); };
    abrir.sujeto = [&] { return pantalla.MostrarRegistro(QStringLiteral("2")) && pintar(); };
    abrir.ancla = [&] { return pantalla.MostrarRegistro(QStringLiteral("1")) && pintar(); };
    abrir.rondas = 9;
    ok = medicion::Medir(abrir) && ok;
  }
  return ok ? 0 : 1;
}
