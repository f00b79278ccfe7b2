// The document screen with documents of several pages, on a real encrypted archive: a one-page
// document exactly as before; pages added, moved and removed while adding and while changing,
// saved as one volume's rows; turning pages with the keys, the bar and the strip, each page read
// alone; F10 printing every page into a PDF and F11 writing the whole document as one PDF.

#include <QComboBox>
#include <QFileDialog>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "base/Carpetas.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "platform/Rutas.h"
#include "data/Contadores.h"
#include "documents/Alternativos.h"
#include "documents/MDocumentos.h"
#include "documents/TiraPaginas.h"
#include "documents/VigiaModales.h"
#include "documents/VisorDocumento.h"
#include "support/Entorno.h"
#include "support/Permisos.h"
#include "support/ValoresPrueba.h"
#include "support/LecturaPdf.h"
#include "search/ConsDocumentos.h"
#include "search/ConsDocumentosModelo.h"
#include "volumes/OriginalesDocumento.h"
#include "volumes/VolumenesImagen.h"

namespace {

// A page whose colour tells it apart, of its own size.
QByteArray Jpeg(const QSize& tamano, QColor color) {
  QImage img(tamano, QImage::Format_RGB32);
  img.fill(color);
  img.setDotsPerMeterX(11811);  // 300 dpi
  img.setDotsPerMeterY(11811);
  QByteArray datos;
  QBuffer b(&datos);
  b.open(QIODevice::WriteOnly);
  QImageWriter(&b, "jpeg").write(img);
  return datos;
}

bool Escribir(const QString& ruta, const QByteArray& datos) {
  QFile f(ruta);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(datos) == datos.size();
}

QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The document's rows in the volume, in page order.
QList<QByteArray> FilasVolumen(const QString& volumen, qint32 id) {
  bd::Conexion v;
  if (v.Abrir(RutaVolumenes() + volumen) != bd::Apertura::Abierta) return {};
  QList<QByteArray> filas;
  // A page of an imported file is a reference to its original, the row -k; what it stands for
  // is the file as it was chosen.
  QHash<int, QByteArray> originales;
  QList<QPair<int, QByteArray>> paginas;
  {
    bd::Consulta c = v.Seleccionar(
        QStringLiteral("select idimagen, datos from imgpedidos where iddocumento = ? order by 1"),
        {id});
    for (; c.Valida() && !c.Fin(); c.Siguiente()) {
      const int n = c.Valor(0).toInt();
      const QByteArray datos = ImagenAbierta(v, id, n, c.Valor(1).toByteArray());
      if (n < 0) {
        DatosOriginal d;
        QByteArray bytes;
        if (!AbrirOriginal(datos, &d, &bytes)) return {QByteArray("original")};
        originales.insert(-n, bytes);
      } else {
        paginas.append({n, datos});
      }
    }
  }
  int esperado = 1;
  QSet<int> usados;
  for (const auto& [n, datos] : paginas) {
    if (n != esperado++) return {QByteArray("hueco")};
    ReferenciaOriginal r;
    if (!LeerReferencia(datos, &r)) {
      filas.append(datos);
      continue;
    }
    if (!originales.contains(r.Numero)) return {QByteArray("sin original")};
    usados.insert(r.Numero);
    filas.append(originales.value(r.Numero));
  }
  // No original is left that no page refers to.
  if (usados.size() != originales.size()) return {QByteArray("original de mas")};
  return filas;
}

RespuestasModales::Accion ElegirFichero(const QString& ruta) {
  return [ruta](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    QVERIFY(d);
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

class TstMDocumentosPaginas : public QObject {
  Q_OBJECT

  std::unique_ptr<EntornoPrueba> m_entorno;
  std::unique_ptr<MDocumentos> m_pantalla;
  QList<QByteArray> m_paginas;  // red, green, blue, each of its own size

  QString Ruta(const QString& nombre) const { return m_entorno->Carpeta() + u'/' + nombre; }

  QString Pagina(int i) const { return Ruta(QStringLiteral("entrada/p%1.jpg").arg(i)); }

  void Documento(qint32 id, const QList<int>& paginas) {
    QStringList ficheros;
    for (int i : paginas) ficheros.append(Pagina(i));
    QString volumen;
    QVERIFY(GrabarPaginas(QString::number(id), volumen, true, ficheros));
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into Documentos (IdDocumento, Descripcion, IdCategoria, "
                       "BaseDocumento, Usuario, Fecha, FechaDocumento) values (?,?,1,?,0,?,?)"),
        {id, QStringLiteral("contracte"), volumen, QStringLiteral("2020-01-01"),
         QStringLiteral("2024-03-05")}));
  }

  MDocumentos* Abrir() {
    m_pantalla = std::make_unique<MDocumentos>();
    m_pantalla->show();
    if (!QTest::qWaitForWindowExposed(m_pantalla.get())) return nullptr;
    QApplication::setActiveWindow(m_pantalla.get());
    return m_pantalla.get();
  }

  static void Tecla(MDocumentos* p, Qt::Key tecla) {
    // Back from a dialog, the screen's window is the active one again, as the desktop makes it.
    QApplication::setActiveWindow(p);
    QWidget* foco = QApplication::focusWidget();
    QTest::keyClick(foco && p->isAncestorOf(foco) ? foco : p, tecla);
  }

  static void Teclear(QLineEdit* campo, const QString& texto) {
    campo->setFocus();
    campo->selectAll();
    QTest::keyClicks(campo, texto);
    QTest::keyClick(campo, Qt::Key_Return);
  }

  // The picture drawn in the viewer is the page's: the viewer's own size of it.
  static QSize Mostrada(MDocumentos* p) { return p->Visor()->TamanoImagen(); }

  QString NPagina(MDocumentos* p) { return Hijo<QLabel>(p, "NPagina")->text(); }

  void Pulsar(MDocumentos* p, const char* boton) {
    auto* b = Hijo<QPushButton>(p, boton);
    QVERIFY(b && b->isVisible() && b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
  }

 private slots:
  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    QVERIFY(m_entorno->CrearBaseDatos());
    QVERIFY(QDir().mkpath(Ruta(QStringLiteral("imagenes"))));
    QVERIFY(QDir().mkpath(Ruta(QStringLiteral("entrada"))));
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"),
                           PonerBarra(Ruta(QStringLiteral("imagenes")))));
    QVERIFY(CrearVolumenImagen(RutaVolumenes() + NombreVolumen(0)));
    QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
    QVERIFY(GrabarParametro(1001, QStringLiteral("0")));
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into Contadores (NomTabla, Contador) values ('Documentos', 10)")));
    QVERIFY(Conexion.Ejecutar(QStringLiteral(
        "insert into Categorias (IdCategoria, Nombre, Usuario) values (1, 'Factures', 0)")));
    m_paginas = {Jpeg(QSize(300, 420), Qt::red), Jpeg(QSize(320, 440), Qt::green),
                 Jpeg(QSize(340, 460), Qt::blue)};
    for (int i = 0; i < m_paginas.size(); ++i) QVERIFY(Escribir(Pagina(i), m_paginas.at(i)));
  }

  void cleanup() {
    m_pantalla.reset();
    m_entorno.reset();
  }

  // One page: no strip, no bar, the box as wide and high as it always was.
  void unaPaginaComoSiempre() {
    Documento(3, {0});
    MDocumentos* p = Abrir();
    QVERIFY(p);
    VisorDocumento referencia;
    referencia.resize(p->Visor()->size());
    QCOMPARE(p->TotalPaginas(), 1);
    QVERIFY(!p->Visor()->Tira()->isVisible());
    QVERIFY(!p->Visor()->BarraPaginas()->isVisible());
    QCOMPARE(p->Visor()->TamanoCaja(), referencia.TamanoCaja());
    QCOMPARE(Mostrada(p), QSize(300, 420));
    RespuestasModales cajas;
    Tecla(p, Qt::Key_PageDown);
    QCOMPARE(p->PaginaActual(), 0);
    QCOMPARE(cajas.Vistas().size(), 0);
  }

  // Turning pages: PgDn/PgUp, the bar's arrows and the strip; each page read out of its volume
  // only when shown; the strip's pictures made for what it shows.
  void pasarPaginas() {
    Documento(4, {0, 1, 2});
    MDocumentos* p = Abrir();
    QVERIFY(p);
    QCOMPARE(p->TotalPaginas(), 3);
    QVERIFY(p->Visor()->Tira()->isVisible());
    QVERIFY(p->Visor()->BarraPaginas()->isVisible());
    // The page's own buttons belong to entering a document.
    QVERIFY(!Hijo(p, "BQuitarPagina")->isVisible());
    QCOMPARE(NPagina(p), QStringLiteral("Pàgina 1 de 3"));
    QCOMPARE(Mostrada(p), QSize(300, 420));
    Tecla(p, Qt::Key_PageDown);
    QCOMPARE(NPagina(p), QStringLiteral("Pàgina 2 de 3"));
    QCOMPARE(Mostrada(p), QSize(320, 440));
    QCOMPARE(Leer(p->FicheroImagen()), m_paginas.at(1));
    QTest::mouseClick(Hijo<QToolButton>(p, "BPaginaSiguiente"), Qt::LeftButton);
    QCOMPARE(Mostrada(p), QSize(340, 460));
    QVERIFY(!Hijo(p, "BPaginaSiguiente")->isEnabled());
    Tecla(p, Qt::Key_PageDown);
    QCOMPARE(p->PaginaActual(), 2);
    Tecla(p, Qt::Key_PageUp);
    Tecla(p, Qt::Key_PageUp);
    QCOMPARE(Mostrada(p), QSize(300, 420));
    // The strip: a click on the third picture.
    TiraPaginas* tira = p->Visor()->Tira();
    const QRect lugar = tira->visualRect(tira->model()->index(2, 0));
    QVERIFY(lugar.isValid());
    QTest::mouseClick(tira->viewport(), Qt::LeftButton, {}, lugar.center());
    QCOMPARE(p->PaginaActual(), 2);
    QCOMPARE(Mostrada(p), QSize(340, 460));
    QTRY_VERIFY(tira->Modelo()->Hecha(0) && tira->Modelo()->Hecha(2));
    // A page the volume no longer has says so in place of the picture.
    {
      bd::Conexion v;
      QVERIFY(v.Abrir(RutaVolumenes() + NombreVolumen(0)) == bd::Apertura::Abierta);
      QVERIFY(v.Ejecutar(QStringLiteral("delete from imgpedidos where idimagen = 2")));
    }
    RespuestasModales cajas;
    Tecla(p, Qt::Key_PageUp);
    QCOMPARE(p->Visor()->Texto(), QStringLiteral("Imatge NO DISPONIBLE"));
    QCOMPARE(cajas.Vistas().size(), 0);
  }

  // Adding a document page by page, moving and removing pages, and the save: the volume holds
  // the pages in the order shown, and nothing else.
  void altaConPaginas() {
    RespuestasModales cajas;
    cajas.Boton(QMessageBox::Ok);  // the empty archive's notice
    MDocumentos* p = Abrir();
    QVERIFY(p);
    QTRY_COMPARE(cajas.Vistas().size(), 1);
    Tecla(p, Qt::Key_F5);
    Teclear(Hijo<QLineEdit>(p, "TDescripcion"), QStringLiteral("contracte"));
    Teclear(Hijo<QLineEdit>(p, "TIdCategoria"), QStringLiteral("1"));
    cajas.Dialogo(ElegirFichero(Pagina(0)));
    QTest::mouseClick(Hijo<QPushButton>(p, "BLeerFichero"), Qt::LeftButton);
    QCOMPARE(p->TotalPaginas(), 1);
    // Entering: the bar with the page's buttons, no strip for one page.
    QVERIFY(p->Visor()->BarraPaginas()->isVisible());
    QVERIFY(!p->Visor()->Tira()->isVisible());
    cajas.Dialogo(ElegirFichero(Pagina(1)));
    Pulsar(p, "BAnadirFichero");
    cajas.Dialogo(ElegirFichero(Pagina(2)));
    Pulsar(p, "BAnadirFichero");
    QCOMPARE(p->TotalPaginas(), 3);
    QCOMPARE(NPagina(p), QStringLiteral("Pàgina 3 de 3"));
    QCOMPARE(Mostrada(p), QSize(340, 460));
    QVERIFY(p->Visor()->Tira()->isVisible());
    // Blue before green, then red removed after the question.
    Pulsar(p, "BPaginaAntes");
    QCOMPARE(NPagina(p), QStringLiteral("Pàgina 2 de 3"));
    Tecla(p, Qt::Key_PageUp);
    QCOMPARE(Mostrada(p), QSize(300, 420));
    cajas.Boton(QMessageBox::No);
    Pulsar(p, "BQuitarPagina");
    QCOMPARE(p->TotalPaginas(), 3);
    cajas.Boton(QMessageBox::Yes);
    Pulsar(p, "BQuitarPagina");
    QCOMPARE(cajas.Vistas().last().Texto,
             QStringLiteral("Voleu treure la pàgina 1 del document?"));
    QCOMPARE(p->TotalPaginas(), 2);
    QCOMPARE(Mostrada(p), QSize(340, 460));
    const int antes = cajas.Vistas().size();
    QTest::mouseClick(p->BAlta(), Qt::LeftButton);
    QCOMPARE(cajas.Vistas().size(), antes);
    QCOMPARE(p->Estado(), 2);
    const qint32 id = Conexion.Escalar(QStringLiteral("select max(IdDocumento) from Documentos")).toInt();
    const QString volumen =
        Conexion.Escalar(QStringLiteral("select BaseDocumento from Documentos where "
                                        "IdDocumento = ?"), {id})
            .toString();
    QCOMPARE(FilasVolumen(volumen, id), (QList<QByteArray>{m_paginas.at(2), m_paginas.at(1)}));
    // Shown again as stored: two pages, browsing.
    QCOMPARE(p->TotalPaginas(), 2);
    QVERIFY(!Hijo(p, "BQuitarPagina")->isVisible());
    Tecla(p, Qt::Key_PageDown);
    QCOMPARE(Mostrada(p), QSize(320, 440));
  }

  // Changing a stored document: a page removed and one appended; the stored pages kept are
  // read back out of the volume and written again in their new order, with no row left over.
  void modificarPaginas() {
    Documento(4, {0, 1, 2});
    MDocumentos* p = Abrir();
    QVERIFY(p);
    RespuestasModales cajas;
    Tecla(p, Qt::Key_F6);
    QCOMPARE(p->Estado(), 4);
    QVERIFY(Hijo(p, "BQuitarPagina")->isVisible());
    Tecla(p, Qt::Key_PageDown);
    cajas.Boton(QMessageBox::Yes);
    Pulsar(p, "BQuitarPagina");
    QCOMPARE(p->TotalPaginas(), 2);
    cajas.Dialogo(ElegirFichero(Pagina(1)));
    Pulsar(p, "BAnadirFichero");
    Pulsar(p, "BPaginaAntes");
    Pulsar(p, "BPaginaAntes");
    QCOMPARE(p->PaginaActual(), 0);
    QVERIFY(!Hijo(p, "BPaginaAntes")->isEnabled());
    QTest::mouseClick(p->BModificar(), Qt::LeftButton);
    QCOMPARE(p->Estado(), 2);
    QCOMPARE(FilasVolumen(QStringLiteral("Imagen0.mdb"), 4),
             (QList<QByteArray>{m_paginas.at(1), m_paginas.at(0), m_paginas.at(2)}));

    // A change abandoned leaves the stored pages as they were.
    Tecla(p, Qt::Key_F6);
    cajas.Boton(QMessageBox::Yes);
    Pulsar(p, "BQuitarPagina");
    Tecla(p, Qt::Key_Escape);
    QTRY_COMPARE(p->Estado(), 2);
    QCOMPARE(p->TotalPaginas(), 3);
    QCOMPARE(FilasVolumen(QStringLiteral("Imagen0.mdb"), 4).size(), 3);
  }

  // F10 prints every page, the header on each copy's first; F11 offers the whole document as one
  // PDF, each JPEG page in it byte for byte on a page of its own size.
  void imprimirYExportar() {
    Documento(4, {0, 1, 2});
    MDocumentos* p = Abrir();
    QVERIFY(p);
    const QString impreso = Ruta(QStringLiteral("impreso.pdf"));
    {
    RespuestasModales cajas;
    // The print dialog: the PDF file chosen, one copy, the header ticked as it comes.
    // Answered from inside the dialog: the file chooser opens within its button's click.
    cajas.Dialogo([impreso](QWidget* w) {
      auto* lista = w->findChild<QComboBox*>(QStringLiteral("CImpresora"));
      QVERIFY(lista);
      lista->setCurrentIndex(lista->findData(QStringLiteral("pdf")));
      RespuestasModales fichero;
      fichero.Dialogo(ElegirFichero(impreso));
      QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BAceptar")), Qt::LeftButton);
    });
    Tecla(p, Qt::Key_F10);
    QTRY_VERIFY(QFileInfo(impreso).size() > 0);
    const QString info = SalidaPoppler(QStringLiteral("pdfinfo"), {impreso});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b"))), qPrintable(info));
    const QString texto = TextoPdf(impreso);
    QCOMPARE(texto.count(QStringLiteral("DOCUMENT:")), 1);
    }

    const QString exportado = Ruta(QStringLiteral("exportat.pdf"));
    VigiaModales vigia;
    vigia.AlDialogo = [&](QWidget* w) {
      auto* f = qobject_cast<QFileDialog*>(w);
      if (!f) return;  // the busy window
      auto* tipos = f->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      QVERIFY(tipos);
      QCOMPARE(tipos->count(), 3);
      QCOMPARE(tipos->itemText(2), QStringLiteral("PDF del document sencer (*.pdf)"));
      tipos->setCurrentIndex(2);
      emit tipos->activated(2);
      f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(exportado);
      static_cast<QDialog*>(f)->accept();
    };
    Tecla(p, Qt::Key_F11);
    QVERIFY(!vigia.Vistas.isEmpty());
    QCOMPARE(vigia.Vistas.last().Texto, QStringLiteral("Procès finalitzat amb èxit"));
    const QString infoExport = SalidaPoppler(QStringLiteral("pdfinfo"), {exportado});
    QVERIFY2(infoExport.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b"))),
             qPrintable(infoExport));
    // 300 x 420 pixels at 300 dpi: 72 x 100.8 points.
    const QSizeF hoja = TamanoPaginaPdf(exportado);
    QVERIFY2(qAbs(hoja.width() - 72) < 0.1 && qAbs(hoja.height() - 100.8) < 0.1,
             qPrintable(QStringLiteral("%1 x %2").arg(hoja.width()).arg(hoja.height())));
    const QStringList imagenes = ImagenesPdf(exportado, Ruta(QStringLiteral("imagenes-pdf")));
    QCOMPARE(imagenes.size(), 3);
    for (int i = 0; i < 3; ++i) QCOMPARE(Leer(imagenes.at(i)), m_paginas.at(i));

    // The PDFs are the user's alone, and the stored pages went deciphered through the
    // program's private temporary folder only, in a folder of the screen's own.
    QCOMPARE(ModoPermisos(impreso), 0600);
    QCOMPARE(ModoPermisos(exportado), 0600);
    const QStringList carpetas =
        QDir(RutaTemp).entryList({QStringLiteral("paginas-*")}, QDir::Dirs);
    QCOMPARE(carpetas.size(), 1);
    const QDir carpeta(QDir(RutaTemp).filePath(carpetas.first()));
    QCOMPARE(ModoPermisos(carpeta.path()), 0700);
    const QStringList copias = carpeta.entryList(QDir::Files);
    QCOMPARE(copias.size(), 3);
    for (const QString& copia : copias) QCOMPARE(ModoPermisos(carpeta.filePath(copia)), 0600);
  }

  // The document query's column of pages: counted where each document's pages are, for the
  // rows shown; a document on a disc that is not in the drive has none to show.
  void consultaCuentaPaginas() {
    Documento(4, {0, 1, 2});
    Documento(5, {1});
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into Documentos (IdDocumento, Descripcion, IdCategoria, "
                       "BaseDocumento, Usuario, Fecha, FechaDocumento) values (6, 'arxivat', 1, "
                       "'$$$disc.mdb', 0, '2020-01-01', '2024-03-06')")));
    QVERIFY(QDir().mkpath(Ruta(QStringLiteral("cdrom"))));
    QVERIFY(GrabarClaveReg(QStringLiteral("CDROM"), Ruta(QStringLiteral("cdrom"))));
    PonerContadorPaginas(PaginasDocumento);
    ConsDocumentos pantalla;
    pantalla.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pantalla));
    QVERIFY(pantalla.MostrarFlex());
    ModeloConsDocumentos* m = pantalla.Modelo();
    QCOMPARE(m->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Pàg."));
    QMap<QString, QString> paginas;
    for (int fila = 0; fila < m->rowCount(); ++fila)
      paginas.insert(m->CodigoFila(fila), m->index(fila, 6).data().toString());
    QCOMPARE(paginas.value(QStringLiteral("4")), QStringLiteral("3"));
    QCOMPARE(paginas.value(QStringLiteral("5")), QStringLiteral("1"));
    QCOMPARE(paginas.value(QStringLiteral("6")), QString());
    QVERIFY(pantalla.Rejilla()->columnWidth(6) > 0);
    PonerContadorPaginas({});
  }

  // Opened from a text search, the screen turns to the first page that has the words, and
  // marks them there; browsing to another page takes the marks away with it.
  void busquedaEnLaPaginaQueCoincide() {
    Documento(4, {0, 1, 2});
    const QByteArray palabras = CodificarPalabras(
        QSize(320, 440), {PalabraPagina{QStringLiteral("fiança"), QRect(20, 30, 60, 14)}});
    QVERIFY(EscribirTextosPropios(
        Conexion, 4,
        {TextoPagina{2, QStringLiteral("la fiança del pis"), palabras, MotivoSinTexto::Ninguno}}));
    MDocumentos* p = Abrir();
    QVERIFY(p);
    QCOMPARE(p->PaginaActual(), 0);
    p->ResaltarTexto(PalabrasBusqueda(QStringLiteral("fiança")));
    QCOMPARE(p->PaginaActual(), 1);
    QCOMPARE(Mostrada(p), QSize(320, 440));
    QCOMPARE(p->Visor()->Resaltado(), QList<QRect>{QRect(20, 30, 60, 14)});
    Tecla(p, Qt::Key_PageDown);
    QVERIFY(p->Visor()->Resaltado().isEmpty());
  }
};

QTEST_MAIN(TstMDocumentosPaginas)
#include "tst_mdocumentospaginas.moc"
