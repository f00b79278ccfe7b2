#include "documents/MDocumentos.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QInputDialog>
#include <algorithm>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "ui/ContextoAyuda.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "ui/MarcoPrincipal.h"
#include "data/ClaseCampo.h"
#include "data/Contadores.h"
#include "data/Conversiones.h"
#include "data/HuellasImagenes.h"
#include "data/TextosDocumentos.h"
#include "intake/Sugerencias.h"
#include "documents/Adquisicion.h"
#include "documents/ExportacionOriginales.h"
#include "documents/ImportacionPaginas.h"
#include "documents/Alternativos.h"
#include "documents/PrecargaImagenes.h"
#include "documents/VisorDocumento.h"
#include "maintenance/MCategorias.h"
#include "platform/FicherosPrivados.h"
#include "platform/Rutas.h"
#include "ui/RutinasCampos.h"
#include "maintenance/RutinasMantenimiento.h"
#include "base/Registro.h"
#include "printing/ImpresionDocumento.h"
#include "search/ConsDocumentos.h"
#include "search/PBuscPrin.h"
#include "search/PantBuscar.h"
#include "search/PeticionBusqueda.h"
#include "volumes/IdentidadArchivo.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr qint32 kPantalla = 101;
constexpr int kMargen = 7;      // pixels between the window's edge and its controls
constexpr int kSeparacion = 4;  // pixels between two buttons of the lower row
// The window's size at design (9360 x 5685 twips): the least it is laid out for.
constexpr QSize kDisenoMinimo{624, 379};
// After the window stopped growing, the picture is decoded again at its new size.
constexpr int kEsperaRedibujo = 150;

QPointer<MDocumentos> abierta;

QString M(int literal) { return Traduccion.SustMen(kPantalla, literal); }
QString TituloError() { return Traduccion.SustMen(0, 3); }

QLabel* CrearEtiqueta(QWidget* padre, const char* nombre, const QString& texto) {
  auto* l = new QLabel(texto, padre);
  l->setObjectName(QLatin1String(nombre));
  return l;
}

QPushButton* CrearBoton(QWidget* padre, const char* nombre, const QString& texto) {
  auto* b = new QPushButton(texto, padre);
  b->setObjectName(QLatin1String(nombre));
  // Enter on a focused button presses it, as on the rest of the screens.
  b->setAutoDefault(true);
  return b;
}

// The widest the button gets with any of its captions.
int AnchoBoton(QPushButton* b, const QStringList& titulos) {
  const QString actual = b->text();
  int ancho = b->sizeHint().width();
  for (const QString& t : titulos) {
    b->setText(t);
    ancho = qMax(ancho, b->sizeHint().width());
  }
  b->setText(actual);
  return ancho;
}

bool EsCodigoNoCero(const QString& texto) {
  bool ok = false;
  const QVariant v = ValorClave(texto, 0, &ok);
  return ok && v.toLongLong() != 0;
}

}  // namespace

MDocumentos* MDocumentos::Abierta() { return abierta; }

MDocumentos::MDocumentos(const QString& IdRegInicial, QWidget* parent)
    : PantallaMantenimiento(parent),
      m_idRegInicial(IdRegInicial),
      m_precarga(new PrecargaImagenes(this)) {
  abierta = this;
  // The archive's identity is read here, on the thread of the shared connection: the readers
  // of pages on other threads tell this archive's volumes from another's by it.
  IdentidadArchivo();
  setObjectName(QStringLiteral("MDocumentos"));
  setWindowTitle(QStringLiteral("Manteniment de documents"));

  // The upper part: the fields and the image buttons, which keep their place as the window
  // grows.
  m_cabecera = new QWidget(this);
  m_cabecera->setObjectName(QStringLiteral("FCabecera"));
  auto* label8 = CrearEtiqueta(m_cabecera, "Label8", QStringLiteral("Document:"));
  m_nIdDocumento = CrearEtiqueta(m_cabecera, "NIdDocumento", QString());
  m_nIdDocumento->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  m_nIdDocumento->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_nIdDocumento->setMinimumWidth(fontMetrics().horizontalAdvance(QString(11, QLatin1Char('0'))) +
                                  10);
  auto* label4 = CrearEtiqueta(m_cabecera, "Label4", QStringLiteral("Data:"));
  m_tFechaDocumento = new QLineEdit(m_cabecera);
  m_tFechaDocumento->setObjectName(QStringLiteral("TFechaDocumento"));
  m_tFechaDocumento->setMaxLength(10);
  m_tFechaDocumento->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) +
                                   16);
  label4->setBuddy(m_tFechaDocumento);
  auto* label1 = CrearEtiqueta(m_cabecera, "Label1", QStringLiteral("Descripció:"));
  m_tDescripcion = new QLineEdit(m_cabecera);
  m_tDescripcion->setObjectName(QStringLiteral("TDescripcion"));
  m_tDescripcion->setMaxLength(150);
  label1->setBuddy(m_tDescripcion);
  auto* label9 = CrearEtiqueta(m_cabecera, "Label9", QStringLiteral("C.Categoria:"));
  m_tIdCategoria = new QLineEdit(m_cabecera);
  m_tIdCategoria->setObjectName(QStringLiteral("TIdCategoria"));
  m_tIdCategoria->setMaxLength(11);
  m_tIdCategoria->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_tIdCategoria->setFixedWidth(fontMetrics().horizontalAdvance(QString(8, QLatin1Char('0'))) +
                                16);
  label9->setBuddy(m_tIdCategoria);
  m_ibCategoria = new QToolButton(m_cabecera);
  m_ibCategoria->setObjectName(QStringLiteral("IBCategoria"));
  m_ibCategoria->setIcon(QIcon::fromTheme(
      QStringLiteral("edit-find"), style()->standardIcon(QStyle::SP_FileDialogContentsView)));
  m_ibCategoria->setToolTip(M(34));
  m_bAltaCat = CrearBoton(m_cabecera, "BAltaCat", QStringLiteral("Alta"));
  QFont negrita = m_bAltaCat->font();
  negrita.setBold(true);
  m_bAltaCat->setFont(negrita);
  m_nNombre = CrearEtiqueta(m_cabecera, "NNombre", QString());
  m_nNombre->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  m_nNombre->setMinimumWidth(fontMetrics().horizontalAdvance(QString(24, QLatin1Char('N'))));
  m_bAdquirir = CrearBoton(m_cabecera, "BAdquirir", QStringLiteral("Adquirir"));
  m_bLeerFichero = CrearBoton(m_cabecera, "BLeerFichero", QStringLiteral("Ins. Fitxer"));
  m_bDelImagen = CrearBoton(m_cabecera, "BDelImagen", QStringLiteral("Esborrar"));

  const int alto = m_tDescripcion->sizeHint().height();
  for (QWidget* w : {static_cast<QWidget*>(m_nIdDocumento), static_cast<QWidget*>(m_nNombre)})
    w->setFixedHeight(alto);
  for (QPushButton* b : {BAnterior(), BSiguiente()}) {
    b->setParent(m_cabecera);
    b->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral(">>")) + 28);
  }

  auto* rejilla = new QGridLayout(m_cabecera);
  rejilla->setContentsMargins(kMargen, 4, kMargen, 2);
  rejilla->setVerticalSpacing(3);
  rejilla->addWidget(label8, 0, 0);
  auto* fila0 = new QHBoxLayout;
  fila0->addWidget(m_nIdDocumento);
  fila0->addWidget(BAnterior());
  fila0->addWidget(BSiguiente());
  fila0->addStretch(1);
  fila0->addWidget(label4);
  fila0->addWidget(m_tFechaDocumento);
  rejilla->addLayout(fila0, 0, 1);
  rejilla->addWidget(label1, 1, 0);
  rejilla->addWidget(m_tDescripcion, 1, 1);
  rejilla->addWidget(label9, 2, 0);
  auto* fila2 = new QHBoxLayout;
  fila2->addWidget(m_tIdCategoria);
  fila2->addWidget(m_ibCategoria);
  fila2->addWidget(m_bAltaCat);
  fila2->addWidget(m_nNombre, 1);
  fila2->addSpacing(12);
  fila2->addWidget(m_bAdquirir);
  fila2->addWidget(m_bLeerFichero);
  fila2->addWidget(m_bDelImagen);
  rejilla->addLayout(fila2, 2, 1);
  rejilla->setColumnStretch(1, 1);

  m_visor = new VisorDocumento(this);
  m_adquisicion = new Adquisicion(m_visor, this);
  // The pages' own buttons stand at the right of the viewer's bar of pages, shown while a
  // document is entered.
  QWidget* barra = m_visor->BarraPaginas();
  m_bAnadirFichero = CrearBoton(barra, "BAnadirFichero", QStringLiteral("+ Fitxer"));
  m_bAnadirFichero->setToolTip(M(96));
  m_bAnadirEscaneo = CrearBoton(barra, "BAnadirEscaneo", QStringLiteral("+ Escàner"));
  m_bAnadirEscaneo->setToolTip(M(97));
  m_bQuitarPagina = CrearBoton(barra, "BQuitarPagina", QStringLiteral("Treure pàgina"));
  m_bPaginaAntes = CrearBoton(barra, "BPaginaAntes", QStringLiteral("Moure abans"));
  m_bPaginaDespues = CrearBoton(barra, "BPaginaDespues", QStringLiteral("Moure després"));
  for (QPushButton* b : {m_bAnadirFichero, m_bAnadirEscaneo, m_bQuitarPagina, m_bPaginaAntes,
                         m_bPaginaDespues})
    m_visor->FilaBarra()->addWidget(b);
  connect(m_visor, &VisorDocumento::PaginaPedida, this, &MDocumentos::IrAPagina);
  connect(m_bAnadirFichero, &QPushButton::clicked, this, &MDocumentos::AnadirFichero);
  connect(m_bAnadirEscaneo, &QPushButton::clicked, this, &MDocumentos::AnadirEscaneo);
  connect(m_bQuitarPagina, &QPushButton::clicked, this, &MDocumentos::QuitarPagina);
  connect(m_bPaginaAntes, &QPushButton::clicked, this, [this] { MoverPagina(-1); });
  connect(m_bPaginaDespues, &QPushButton::clicked, this, [this] { MoverPagina(1); });

  m_bImprimir = CrearBoton(this, "BImprimir", QStringLiteral("Imprimir(F10)"));
  m_bFichero = CrearBoton(this, "BFichero", QStringLiteral("Fitxer(F11)"));
  AnadirBotonNavegacion(m_bImprimir);
  AnadirBotonNavegacion(m_bFichero);

  // The order in which a document is entered, then the actions.
  const QList<QWidget*> orden = {
      m_tFechaDocumento, m_tDescripcion,   m_tIdCategoria,  m_ibCategoria,  m_bAltaCat,
      m_bAdquirir,       m_bLeerFichero,   m_bDelImagen,    m_bAnadirFichero, m_bAnadirEscaneo,
      m_bQuitarPagina,   m_bPaginaAntes,   m_bPaginaDespues, BAlta(),        BModificar(),
      BBaja(),           BBuscar(),        BConsulta(),     m_bImprimir,    m_bFichero,
      BSalir(),          BAnterior(),      BSiguiente()};
  for (int i = 1; i < orden.size(); ++i) setTabOrder(orden.at(i - 1), orden.at(i));

  CampoEntrada::Instalar(
      m_tFechaDocumento, 2, [this] { FechaEnter(); }, [this] { FechaSalir(); });
  CampoEntrada::Instalar(
      m_tDescripcion, 3, [this] { DescripcionEnter(); }, [this] { DescripcionSalir(); });
  CampoEntrada::Instalar(
      m_tIdCategoria, 0, [this] { CategoriaEnter(); }, [this] { CategoriaSalir(); });

  connect(m_ibCategoria, &QToolButton::clicked, this, &MDocumentos::BuscarCategoria);
  connect(m_bAltaCat, &QPushButton::clicked, this, &MDocumentos::AltaCategoria);
  connect(m_bAdquirir, &QPushButton::clicked, this, &MDocumentos::EscanearDoc);
  connect(m_bLeerFichero, &QPushButton::clicked, this, &MDocumentos::CargarFichero);
  connect(m_bDelImagen, &QPushButton::clicked, this, &MDocumentos::BorrarImagen);
  connect(m_bImprimir, &QPushButton::clicked, this, &MDocumentos::RutinaImprimir);
  connect(m_bFichero, &QPushButton::clicked, this, &MDocumentos::SacarAFichero);
  // F10 and F11 act only while browsing, when the print and file buttons are enabled.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  f10->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f10, &QShortcut::activated, this, [this] {
    if (BConsulta()->isEnabled()) RutinaImprimir();
  });
  auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
  f11->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f11, &QShortcut::activated, this, [this] {
    if (BConsulta()->isEnabled()) SacarAFichero();
  });
  // The pages are turned as in any reader, in every state.
  for (const auto& [tecla, paso] : {std::pair{Qt::Key_PageUp, -1}, std::pair{Qt::Key_PageDown, 1}}) {
    auto* atajo = new QShortcut(QKeySequence(tecla), this);
    atajo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(atajo, &QShortcut::activated, this, [this, paso = paso] {
      if (m_paginas.size() > 1) IrAPagina(m_pagina + paso);
    });
  }

  // No scanner was available in the options: the scan button stays off for the whole visit.
  const bool sinEscaner = LeerClaveReg(QStringLiteral("TwainDev")) == ValorSinOpciones;
  QStringList editables = {QStringLiteral("TFechaDocumento"), QStringLiteral("TDescripcion"),
                           QStringLiteral("IBCategoria"),     QStringLiteral("BAltaCat"),
                           QStringLiteral("TIdCategoria"),    QStringLiteral("BAdquirir"),
                           QStringLiteral("BDelImagen"),      QStringLiteral("BLeerFichero"),
                           QStringLiteral("BAnadirFichero"),  QStringLiteral("BAnadirEscaneo")};
  if (sinEscaner) {
    editables.removeAll(QStringLiteral("BAdquirir"));
    editables.removeAll(QStringLiteral("BAnadirEscaneo"));
  }
  editables.prepend(QString::number(editables.size()));

  Configuracion cfg;
  cfg.NumPantalla = kPantalla;
  cfg.ContextoAyuda = AyudaDocumentos;
  cfg.NombreTabla = QStringLiteral("Documentos");
  cfg.CampoClave = QStringLiteral("IdDocumento");
  cfg.TipoClave = CampoNumero;
  cfg.CamposTabla = {QStringLiteral("4"), QStringLiteral("IdDocumento"),
                     QStringLiteral("Descripcion"), QStringLiteral("idCategoria"),
                     QStringLiteral("FechaDocumento")};
  cfg.ControlesCampo = {QStringLiteral("4"), QStringLiteral("NIdDocumento"),
                        QStringLiteral("TDescripcion"), QStringLiteral("TIdCategoria"),
                        QStringLiteral("TFechaDocumento")};
  cfg.FormatosCampo = {QStringLiteral("4"), QStringLiteral("0"), QStringLiteral(">"),
                       QStringLiteral("0"), QStringLiteral("dd/mm/yyyy")};
  cfg.CamposLimpiar = {QStringLiteral("5"),           QStringLiteral("NIdDocumento"),
                       QStringLiteral("TDescripcion"), QStringLiteral("TIdCategoria"),
                       QStringLiteral("NNombre"),      QStringLiteral("TFechaDocumento")};
  cfg.CamposAlta = editables;
  cfg.CamposModificar = editables;
  cfg.NombresCampo = {QStringLiteral("3"), M(27), M(29), M(28)};
  cfg.Mensajes = {QStringLiteral("7"), M(19), M(25), M(21), M(19), M(23), M(24), M(25)};
  cfg.TextoErrorEn = M(31);
  cfg.TituloAceptar = M(37);
  cfg.TituloCancelar = M(38);
  cfg.ConsultaSinFoco = true;
  cfg.ModificarTrasFallo = true;
  Configurar(cfg);
  DeshabilitarControles(cfg.CamposAlta, this);
  if (sinEscaner) {
    m_bAdquirir->setEnabled(false);
    m_bAnadirEscaneo->setEnabled(false);
  }

  Maquetar();
}

MDocumentos::~MDocumentos() {
  m_precarga->Vaciar();
  // Nothing is read from the volumes until the screen opens again: none stays open meanwhile.
  SoltarVolumenes();
}

QString MDocumentos::FicheroImagen() const {
  if (m_estadoImagen == ImagenGuardada && !m_temporalEscrito && !m_datosImagen.isEmpty()) {
    auto* yo = const_cast<MDocumentos*>(this);
    yo->m_temporalEscrito = EscribirImagenTemporal(m_datosImagen);
    if (!yo->m_temporalEscrito) return {};
  }
  return m_ficheroImagen;
}

// ---------------------------------------------------------------------------------------------
// Opening, placing and closing

MDocumentos* MDocumentos::Abrir(const QString& IdRegInicial, bool SinEvDeactivate) {
  MarcoPrincipal* principal = MarcoPrincipal::Actual();
  if (!principal) return nullptr;
  if (MDocumentos* anterior = abierta) {
    QWidget* ventana = anterior->m_sub ? static_cast<QWidget*>(anterior->m_sub) : anterior;
    if (!DescargarForm(ventana)) return nullptr;
  }
  auto* pantalla = new MDocumentos(IdRegInicial);
  pantalla->m_sinEvDeactivate = SinEvDeactivate;
  // Sized to the client area before it is shown, so that the first image is drawn once.
  pantalla->resize(principal->Area()->viewport()->size());
  QMdiSubWindow* sub = principal->MostrarHijo(pantalla);
  pantalla->Enmarcar(sub);
  return pantalla;
}

MDocumentos* MDocumentos::AbrirDesdeConsulta(const QString& codigo,
                                             const QList<TerminoBusqueda>& terminos) {
  if (!EsCodigoNoCero(codigo)) return nullptr;
  MDocumentos* pantalla = Abrir(codigo, true);
  if (pantalla) pantalla->ResaltarTexto(terminos);
  return pantalla;
}

void MDocumentos::ResaltarTexto(const QList<TerminoBusqueda>& terminos) {
  m_terminosResaltar = terminos;
  // The words are shown where they were found: on the first page that has them.
  const int coincidente = m_paginas.size() > 1 ? PaginaCoincidente() : -1;
  if (coincidente >= 0 && coincidente != m_pagina)
    IrAPagina(coincidente);
  else
    MostrarCoincidencias();
}

void MDocumentos::MostrarCoincidencias() {
  if (m_terminosResaltar.isEmpty() || !m_visor->HayImagen()) {
    m_visor->PonerResaltado({}, {});
    return;
  }
  bool ok = false;
  const qlonglong id = m_nIdDocumento->text().toLongLong(&ok);
  QByteArray datos;
  QSize base;
  QList<PalabraPagina> palabras;
  // The words of a stored page are the archive's; a page not saved yet has none.
  const int guardada =
      m_pagina < m_paginas.size() && m_estadoImagen == ImagenGuardada
          ? m_paginas.at(m_pagina).Guardada
          : 0;
  if (ok && guardada > 0 && LeerTextoPagina(Conexion, id, guardada, nullptr, &datos) &&
      DecodificarPalabras(datos, base, palabras))
    m_visor->PonerResaltado(CajasCoincidentes(palabras, m_terminosResaltar), base);
  else
    m_visor->PonerResaltado({}, {});
  Conexion.LimpiarErrores();
}

int MDocumentos::PaginaCoincidente() const {
  if (m_terminosResaltar.isEmpty() || m_estadoImagen != ImagenGuardada) return -1;
  bool ok = false;
  const qlonglong id = m_nIdDocumento->text().toLongLong(&ok);
  if (!ok) return -1;
  int encontrada = -1;
  for (int i = 0; i < m_paginas.size() && encontrada < 0; ++i) {
    QByteArray datos;
    QSize base;
    QList<PalabraPagina> palabras;
    if (LeerTextoPagina(Conexion, id, m_paginas.at(i).Guardada, nullptr, &datos) &&
        DecodificarPalabras(datos, base, palabras) &&
        !CajasCoincidentes(palabras, m_terminosResaltar).isEmpty())
      encontrada = i;
  }
  Conexion.LimpiarErrores();
  return encontrada;
}

void MDocumentos::Enmarcar(QMdiSubWindow* sub) {
  if (!sub) return;
  m_sub = sub;
  // A fixed border with its close button: no minimising, maximising or resizing by hand.
  sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowCloseButtonHint);
  sub->setOption(QMdiSubWindow::RubberBandMove, false);
  QMdiArea* area = sub->mdiArea();
  if (area) {
    sub->setGeometry(area->viewport()->rect());
    area->viewport()->installEventFilter(this);
    connect(area, &QMdiArea::subWindowActivated, this, &MDocumentos::VentanaActivada);
  }
  sub->installEventFilter(this);
  sub->show();
  if (area) area->setActiveSubWindow(sub);
}

bool MDocumentos::eventFilter(QObject* objeto, QEvent* evento) {
  if (m_sub && objeto == m_sub.data()) {
    // The window is not movable: it stays at the top left corner of the client area.
    if (evento->type() == QEvent::Move && m_sub->pos() != QPoint(0, 0))
      QTimer::singleShot(0, m_sub, [sub = m_sub] {
        if (sub) sub->move(0, 0);
      });
    return PantallaMantenimiento::eventFilter(objeto, evento);
  }
  if (m_sub && m_sub->mdiArea() && objeto == m_sub->mdiArea()->viewport() &&
      evento->type() == QEvent::Resize) {
    // The main window changed size: the screen keeps filling its client area.
    m_sub->setGeometry(m_sub->mdiArea()->viewport()->rect());
    return false;
  }
  return PantallaMantenimiento::eventFilter(objeto, evento);
}

void MDocumentos::VentanaActivada(QMdiSubWindow* sub) {
  // Another child window became active: what is being entered is abandoned and, while
  // browsing, the screen closes. The document query that opened the screen stays beside it.
  if (!sub || sub == m_sub || m_sinEvDeactivate) return;
  QTimer::singleShot(0, this, [this] {
    if (m_sub && m_sub->mdiArea() && m_sub->mdiArea()->activeSubWindow() != m_sub)
      RutinaEscape();
  });
}

void MDocumentos::closeEvent(QCloseEvent* e) {
  PantallaMantenimiento::closeEvent(e);
  if (!e->isAccepted()) return;
  // The screen closes with its frame (ESC while browsing closes the screen itself).
  if (m_sub && m_sub->isVisible())
    QTimer::singleShot(0, m_sub, [sub = m_sub] {
      if (sub) sub->close();
    });
}

void MDocumentos::Maquetar() {
  // The lower row: the cycle's buttons from the left, BSalir at the right edge.
  const QList<QPushButton*> fila = {BAlta(),    BModificar(), BBaja(),    BBuscar(),
                                    BConsulta(), m_bImprimir, m_bFichero};
  QList<int> anchos;
  int anchoFila = kMargen;
  for (QPushButton* b : fila) {
    const int a = b == BAlta() ? AnchoBoton(b, {M(10), M(37)}) : b->sizeHint().width();
    anchos.append(a);
    anchoFila += a + kSeparacion;
  }
  const int anchoSalir = AnchoBoton(BSalir(), {M(17), M(38)});
  anchoFila += 8 + anchoSalir + kMargen;

  const QSize cabecera = m_cabecera->sizeHint();
  const int ancho = std::max({kDisenoMinimo.width(), anchoFila, cabecera.width()});
  const int altoBoton = BAlta()->sizeHint().height();
  const int arribaVisor = qMax(GeometriaVisorDiseno.top(), cabecera.height() + 2);
  const int altoVisor = GeometriaVisorDiseno.height();
  const int arribaBotones = arribaVisor + altoVisor + 2;
  const int alto = qMax(kDisenoMinimo.height(), arribaBotones + altoBoton + kMargen);
  m_tamanoDiseno = QSize(ancho, alto);

  m_cabecera->setGeometry(0, 0, ancho, qMax(cabecera.height(), arribaVisor - 1));
  m_visor->setGeometry(kMargen, arribaVisor, ancho - 2 * kMargen, altoVisor);
  int x = kMargen;
  for (int i = 0; i < fila.size(); ++i) {
    fila.at(i)->setGeometry(x, arribaBotones, anchos.at(i), altoBoton);
    x += anchos.at(i) + kSeparacion;
  }
  BSalir()->setGeometry(ancho - kMargen - anchoSalir, arribaBotones, anchoSalir, altoBoton);

  m_geometriaDiseno.clear();
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!w->isWindow()) m_geometriaDiseno.insert(w, w->geometry());
  setMinimumSize(m_tamanoDiseno);
  resize(m_tamanoDiseno);
}

void MDocumentos::Agrandar() {
  // From the design place every time, so that the window may also shrink back to it.
  for (auto it = m_geometriaDiseno.cbegin(); it != m_geometriaDiseno.cend(); ++it)
    it.key()->setGeometry(it.value());
  const QSize antes = m_visor->size();
  AgrandaWindow(this, width() * TwipsPorPixel, height() * TwipsPorPixel,
                m_tamanoDiseno.width() * TwipsPorPixel, m_tamanoDiseno.height() * TwipsPorPixel,
                LineaCrecimiento);
  if (m_visor->size() == antes || !m_visor->HayImagen()) return;
  // The viewer refits its copy at once; the picture is decoded again from its file at the new
  // size once the window has stopped changing.
  auto* reloj = findChild<QTimer*>(QStringLiteral("RelojRedibujo"));
  if (!reloj) {
    reloj = new QTimer(this);
    reloj->setObjectName(QStringLiteral("RelojRedibujo"));
    reloj->setSingleShot(true);
    reloj->setInterval(kEsperaRedibujo);
    connect(reloj, &QTimer::timeout, this, [this] {
      const QString ruta = m_visor->RutaImagen();
      if (ruta.isEmpty() || ruta != m_ficheroImagen) return;
      const int posicion = m_visor->Posicion();
      if (m_estadoImagen == ImagenGuardada && !m_datosImagen.isEmpty()) {
        if (m_visor->CargarDatos(m_datosImagen, ruta)) {
          m_visor->PonerPosicion(posicion);
          // A picture drawn anew comes without marks; the stored image's words still stand.
          MostrarCoincidencias();
        }
        return;
      }
      if (!QFileInfo::exists(ruta)) return;
      if (m_visor->CargarImagen(ruta)) m_visor->PonerPosicion(posicion);
    });
  }
  reloj->start();
}

void MDocumentos::showEvent(QShowEvent* e) {
  if (m_abierta) {
    PantallaMantenimiento::showEvent(e);
    return;
  }
  m_abierta = true;
  // Opened on a chosen document: the cycle's opening shows the highest code first, whose image
  // need not be read.
  const bool elegido = EsCodigoNoCero(m_idRegInicial);
  {
    QScopedValueRollback<bool> sinImagen(m_sinCargarImagen, elegido);
    PantallaMantenimiento::showEvent(e);
  }
  if (!elegido || Estado() != EstadoConsulta) return;
  const QString ultimo = IdReg();
  if (!MostrarRegistro(m_idRegInicial)) MostrarRegistro(ultimo);
}

void MDocumentos::resizeEvent(QResizeEvent* e) {
  PantallaMantenimiento::resizeEvent(e);
  if (!m_tamanoDiseno.isEmpty()) Agrandar();
}

// ---------------------------------------------------------------------------------------------
// Showing

void MDocumentos::RegistroMostrado(const bd::Consulta& fila) {
  m_baseDocActual = CampoATexto(fila.Campo(QStringLiteral("BaseDocumento")));
  BuscarDescripcion(QStringLiteral("Categorias"), QStringLiteral("idCategoria"),
                    m_tIdCategoria->text(), QStringLiteral("nombre"), m_nNombre, 0);
  // The record shown while opening on a chosen document is replaced by it at once.
  if (m_sinCargarImagen) return;
  m_paginas.clear();
  m_pagina = 0;
  m_volumenActual.clear();
  VaciarCarpeta();
  if (m_baseDocActual.isEmpty()) {
    // A document without an image shows an empty box, not the picture of the one before.
    m_visor->BorrarImagen();
    m_estadoImagen = SinImagen;
    m_ficheroImagen.clear();
    ActualizarPaginas();
    return;
  }
  const QString antes = m_visor->RutaImagen();
  const QString codigo = m_nIdDocumento->text();
  m_visor->PonerDocumento(codigo);
  const QString volumen = DocAlternativo(m_baseDocActual, this);
  const QSize caja = m_visor->TamanoCaja();
  const qreal escala = m_visor->devicePixelRatioF();
  m_datosImagen.clear();
  m_temporalEscrito = false;
  std::optional<PrecargaImagenes::Imagen> lista = m_precarga->Tomar(codigo, volumen, caja, escala);
  PrecargaImagenes::Imagen imagen =
      lista ? std::move(*lista)
            : PrecargaImagenes::Preparar({codigo, volumen}, caja, escala, FicheroImgTemp);
  m_volumenActual = volumen;
  if (imagen.Lectura == LecturaImagen::Leida) {
    m_estadoImagen = ImagenGuardada;
    m_ficheroImagen = FicheroImgTemp;
    m_datosImagen = imagen.Datos;
    // Only the count of the pages is read: each is read when it is shown.
    const int total = qMax(1, ContarPaginas(codigo, volumen));
    for (int i = 1; i <= total; ++i) m_paginas.append(Pagina{i, {}, {}, {}});
    ActualizarPaginas();
    // Kept as it is drawn (the pixels are shared, not copied): stepping back finds it ready.
    // The strip of a document of several pages narrows the box it was prepared for.
    if (m_visor->SirvePreparada(imagen.Preparada))
      m_visor->MostrarPreparada(imagen.Preparada, FicheroImgTemp);
    else
      m_visor->CargarDatos(imagen.Datos, FicheroImgTemp);
    // Opened from a text search, on the page the words were found on.
    const int coincidente = total > 1 ? PaginaCoincidente() : -1;
    if (coincidente > 0)
      IrAPagina(coincidente);
    else
      MostrarCoincidencias();
    m_precarga->Guardar(std::move(imagen));
    AnticiparVecinos({codigo, volumen});
    PedirClaveOriginal();
    return;
  }
  ActualizarPaginas();
  if (imagen.Lectura == LecturaImagen::NoDisponible) m_visor->TextoImagen(M(47));
  if (imagen.Lectura == LecturaImagen::Danada) m_visor->TextoImagen(Traduccion.SustMen(314, 3));
  if (imagen.Lectura == LecturaImagen::Ajena) m_visor->TextoImagen(Traduccion.SustMen(308, 42));
  m_estadoImagen = SinImagen;
  m_ficheroImagen.clear();
  // The volume has no row for it: the picture of the record before must not stay.
  if (m_visor->Texto().isEmpty() && m_visor->RutaImagen() == antes) m_visor->TextoImagen(M(47));
  AnticiparVecinos({});
}

void MDocumentos::AnticiparVecinos(const PrecargaImagenes::Peticion& actual) {
  // The records << and >> go to, in the order they go: by code. Two ahead the way the user is
  // going, one the other way.
  bool ok = false;
  const QVariant clave = ValorClave(m_nIdDocumento->text(), 0, &ok);
  if (!ok) return;
  const qint64 codigo = clave.toLongLong();
  const bool atras = codigo < m_ultimoMostrado;
  m_ultimoMostrado = codigo;
  QList<PrecargaImagenes::Peticion> lados[2];  // after, before
  for (int lado : {0, 1}) {
    const bool delante = (lado == 0) != atras;
    bd::Consulta fila = Conexion.Seleccionar(
        lado == 0 ? QStringLiteral("select IdDocumento, BaseDocumento from Documentos where "
                                   "IdDocumento > ? order by IdDocumento limit ?")
                  : QStringLiteral("select IdDocumento, BaseDocumento from Documentos where "
                                   "IdDocumento < ? order by IdDocumento desc limit ?"),
        {clave, delante ? 2 : 1});
    for (; fila.Valida() && !fila.Fin(); fila.Siguiente()) {
      const QString base = CampoATexto(fila.Campo(1));
      // A document on a CD-ROM is read only when it is shown: its disc may have to be asked for.
      if (base.isEmpty() || base.contains(QStringLiteral("$$$"))) continue;
      const QString volumen = DocAlternativo(base);
      if (!volumen.isEmpty()) lados[lado].append({CampoATexto(fila.Campo(0)), volumen});
    }
  }
  Conexion.LimpiarErrores();
  const QList<PrecargaImagenes::Peticion>& delante = lados[atras ? 1 : 0];
  const QList<PrecargaImagenes::Peticion>& detras = lados[atras ? 0 : 1];
  QList<PrecargaImagenes::Peticion> vecinos;
  if (!delante.isEmpty()) vecinos.append(delante.first());
  vecinos.append(detras);
  if (delante.size() > 1) vecinos.append(delante.at(1));
  m_precarga->Anticipar(vecinos, m_visor->TamanoCaja(), m_visor->devicePixelRatioF(), actual);
}

// ---------------------------------------------------------------------------------------------
// States

void MDocumentos::EstadoCambiado(int ViejoEstado, int NuevoEstado) {
  Q_UNUSED(ViejoEstado);
  if (NuevoEstado == EstadoAlta && TagAlta() == 1) {
    CerrarConsulta();
    m_visor->BorrarImagen();
    m_estadoImagen = SinImagen;
    m_ficheroImagen.clear();
    m_paginas.clear();
    m_pagina = 0;
    VaciarCarpeta();
    // The date of a new document is today's, valid without being touched.
    m_tFechaDocumento->setText(FormatoFecha(FechaHoy()));
    PonerCampoCorrecto(3, true);
  } else if (NuevoEstado == EstadoModificar) {
    CerrarConsulta();
  }
  ActualizarPaginas();
}

void MDocumentos::CerrarConsulta() {
  ConsDocumentos* consulta = ConsDocumentos::Abierta();
  if (!consulta) return;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(consulta->parentWidget()))
    DescargarForm(sub);
  else
    DescargarForm(consulta);
  // Closing the query may have made the area activate no window at all.
  if (m_sub && m_sub->mdiArea()) m_sub->mdiArea()->setActiveSubWindow(m_sub);
}

// ---------------------------------------------------------------------------------------------
// Fields

void MDocumentos::FechaEnter() {
  if (ValidarFecha(m_tFechaDocumento)) {
    PonerCampoCorrecto(3, true);
    m_tDescripcion->setFocus(Qt::OtherFocusReason);
    return;
  }
  PonerCampoCorrecto(3, false);
  Mensaje(M(39), QMessageBox::Critical, QStringLiteral("Error"));
}

void MDocumentos::FechaSalir() { PonerCampoCorrecto(3, ValidarFecha(m_tFechaDocumento)); }

void MDocumentos::DescripcionEnter() {
  if (!m_tDescripcion->text().isEmpty()) {
    PonerCampoCorrecto(1, true);
    m_tIdCategoria->setFocus(Qt::OtherFocusReason);
    return;
  }
  Mensaje(M(36), QMessageBox::Critical, TituloError());
  PonerCampoCorrecto(1, false);
}

void MDocumentos::DescripcionSalir() { PonerCampoCorrecto(1, !m_tDescripcion->text().isEmpty()); }

void MDocumentos::PonerCategoria(const QString& codigo, bool avisar) {
  m_tIdCategoria->setText(codigo);
  if (BuscarDescripcion(QStringLiteral("Categorias"), QStringLiteral("idCategoria"), codigo,
                        QStringLiteral("nombre"), m_nNombre, 0)) {
    PonerCampoCorrecto(2, true);
    if (BAlta()->isEnabled())
      BAlta()->setFocus(Qt::OtherFocusReason);
    else
      BModificar()->setFocus(Qt::OtherFocusReason);
    return;
  }
  PonerCampoCorrecto(2, false);
  if (avisar) Mensaje(M(40), QMessageBox::Critical, TituloError());
}

void MDocumentos::CategoriaEnter() { PonerCategoria(m_tIdCategoria->text(), true); }

void MDocumentos::CategoriaSalir() {
  PonerCampoCorrecto(2, BuscarDescripcion(QStringLiteral("Categorias"),
                                          QStringLiteral("idCategoria"), m_tIdCategoria->text(),
                                          QStringLiteral("nombre"), m_nNombre, 0));
}

void MDocumentos::BuscarCategoria() {
  Busqueda = PeticionUnCriterio(
      M(34), QStringLiteral("Categorias"), QStringLiteral("IdCategoria"), 10,
      {.Campo = QStringLiteral("Nombre"), .Tipo = CampoTexto, .Titulo = M(33), .Largo = 80});
  const QString clave = PantBuscar::Elegir(this, Busqueda);
  if (clave == QLatin1String("-1")) return;
  PonerCategoria(clave, false);
}

void MDocumentos::AltaCategoria() {
  const QString codigo = MCategorias::AltaDesdeDocumento(this);
  if (EsCodigoNoCero(codigo)) {
    m_tIdCategoria->setText(codigo);
    BuscarDescripcion(QStringLiteral("Categorias"), QStringLiteral("idCategoria"), codigo,
                      QStringLiteral("nombre"), m_nNombre, 0);
    PonerCampoCorrecto(2, true);
    return;
  }
  PonerCampoCorrecto(2, false);
  m_tIdCategoria->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// The image

namespace {

QList<MDocumentos::Pagina> PaginasDe(const QList<PaginaNueva>& nuevas) {
  QList<MDocumentos::Pagina> paginas;
  for (const PaginaNueva& p : nuevas) paginas.append({0, p.Fichero, p.Texto, p.Palabras});
  return paginas;
}

}  // namespace

QString MDocumentos::CarpetaPaginas() {
  if (!m_carpeta && !RutaTemp.isEmpty()) {
    // Inside the program's own temporary folder, the user's alone: the pages pass through it
    // deciphered, and what a crash leaves there goes at the next start.
    m_carpeta = std::make_unique<QTemporaryDir>(PonerBarra(RutaTemp) +
                                                QStringLiteral("paginas-XXXXXX"));
    if (!m_carpeta->isValid()) m_carpeta.reset();
  }
  return m_carpeta ? m_carpeta->path() : QFileInfo(FicheroImgTemp).absolutePath();
}

bool MDocumentos::PaginasCaben(const QList<PaginaNueva>& paginas) {
  for (const PaginaNueva& p : paginas) {
    // A picture the viewer cannot draw (too tall for its scroll bar) is refused as a file that
    // is no picture is: the cause, then the catalogue's message; none of the pages is taken.
    QSize tamano = QImageReader(p.Fichero).size();
    // A page of an imported file is the reference to its original: its size is the page's.
    if (PaginaDeOriginal(p.Fichero)) {
      QFile f(p.Fichero);
      if (f.open(QIODevice::ReadOnly)) tamano = LectorPagina(f.readAll()).Tamano();
    }
    if (tamano.isValid() && m_visor->CabeImagen(tamano)) continue;
    if (tamano.isValid()) {
      MostrarErrores();
      LimpiarErrorEjecucion();
    }
    Mensaje(M(46), QMessageBox::Critical, TituloError());
    BorrarPaginas(paginas);
    return false;
  }
  return true;
}

void MDocumentos::CargarFichero() {
  // The pages of the chosen files take the place of the document's.
  const ResultadoPaginas r = m_adquisicion->AdquirirPaginasDeFicheros(this, CarpetaPaginas(), 0);
  if (r.Estado != EstadoAdquisicion::Correcta || !PaginasCaben(r.Paginas)) return;
  PonerPaginasNuevas(PaginasDe(r.Paginas), false);
}

void MDocumentos::EscanearDoc() {
  const ResultadoPaginas r = m_adquisicion->AdquirirPaginasDeEscaner(this, CarpetaPaginas(), 0);
  if (r.Estado != EstadoAdquisicion::Correcta) return;
  PonerPaginasNuevas(PaginasDe(r.Paginas), false);
}

void MDocumentos::AnadirFichero() {
  if (m_paginas.size() >= PaginasMaximas) {
    Mensaje(M(95).arg(PaginasMaximas), QMessageBox::Critical, TituloError());
    return;
  }
  const ResultadoPaginas r =
      m_adquisicion->AdquirirPaginasDeFicheros(this, CarpetaPaginas(), int(m_paginas.size()));
  if (r.Estado != EstadoAdquisicion::Correcta || !PaginasCaben(r.Paginas)) return;
  PonerPaginasNuevas(PaginasDe(r.Paginas), true);
}

void MDocumentos::AnadirEscaneo() {
  if (m_paginas.size() >= PaginasMaximas) {
    Mensaje(M(95).arg(PaginasMaximas), QMessageBox::Critical, TituloError());
    return;
  }
  const ResultadoPaginas r =
      m_adquisicion->AdquirirPaginasDeEscaner(this, CarpetaPaginas(), int(m_paginas.size()));
  if (r.Estado != EstadoAdquisicion::Correcta) return;
  PonerPaginasNuevas(PaginasDe(r.Paginas), true);
}

void MDocumentos::PonerPaginasNuevas(const QList<Pagina>& nuevas, bool anadir) {
  if (nuevas.isEmpty()) return;
  if (!anadir) m_paginas.clear();
  const int primera = int(m_paginas.size());
  for (const Pagina& p : nuevas) {
    if (m_paginas.size() >= PaginasMaximas) break;
    m_paginas.append(p);
  }
  m_estadoImagen = ImagenNueva;
  m_pagina = primera;
  ActualizarPaginas();
  IrAPagina(primera);
}

void MDocumentos::QuitarPagina() {
  if (m_paginas.isEmpty()) return;
  if (Mensaje(M(92).arg(m_pagina + 1), QMessageBox::Question, Traduccion.SustMen(0, 7),
              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return;
  m_paginas.removeAt(m_pagina);
  m_estadoImagen = m_paginas.isEmpty() ? SinImagen : ImagenNueva;
  if (m_paginas.isEmpty()) {
    m_visor->BorrarImagen();
    m_ficheroImagen.clear();
    m_datosImagen.clear();
    m_pagina = 0;
    ActualizarPaginas();
    return;
  }
  ActualizarPaginas();
  IrAPagina(qMin(m_pagina, int(m_paginas.size()) - 1));
}

void MDocumentos::MoverPagina(int paso) {
  const int destino = m_pagina + paso;
  if (destino < 0 || destino >= m_paginas.size()) return;
  m_paginas.swapItemsAt(m_pagina, destino);
  m_estadoImagen = ImagenNueva;
  m_pagina = destino;
  ActualizarPaginas();
  m_visor->MarcarPagina(m_pagina);
}

void MDocumentos::BorrarImagen() {
  ::BorrarImagen(m_visor, m_estadoImagen);
  if (m_estadoImagen == SinImagen) {
    m_ficheroImagen.clear();
    m_paginas.clear();
    m_pagina = 0;
    ActualizarPaginas();
  }
}

bool MDocumentos::Editando() const {
  return Estado() == EstadoAlta || Estado() == EstadoModificar;
}

bool MDocumentos::IrAPagina(int pagina) {
  if (pagina < 0 || pagina >= m_paginas.size()) return false;
  m_pagina = pagina;
  m_visor->MarcarPagina(pagina);
  m_bPaginaAntes->setEnabled(Editando() && m_pagina > 0);
  m_bPaginaDespues->setEnabled(Editando() && m_pagina + 1 < m_paginas.size());
  const Pagina& p = m_paginas.at(pagina);
  if (p.Guardada == 0) {
    m_datosImagen.clear();
    m_ficheroImagen = p.Fichero;
    m_visor->CargarImagen(p.Fichero);
    MostrarCoincidencias();
    return true;
  }
  // A stored page: read now, alone, out of the volume the document was shown from.
  QByteArray datos;
  m_temporalEscrito = false;
  m_ficheroImagen = FicheroImgTemp;
  switch (LeerImagen(m_nIdDocumento->text(), m_volumenActual, datos, nullptr, p.Guardada)) {
    case LecturaImagen::Leida:
      m_datosImagen = datos;
      if (m_visor->CargarDatos(datos, FicheroImgTemp)) MostrarCoincidencias();
      PedirClaveOriginal();
      break;
    case LecturaImagen::SinFila:
    case LecturaImagen::NoDisponible:
      m_datosImagen.clear();
      m_visor->TextoImagen(M(47));
      break;
    case LecturaImagen::Danada:
      m_datosImagen.clear();
      m_visor->TextoImagen(Traduccion.SustMen(314, 3));
      break;
    case LecturaImagen::Ajena:
      m_datosImagen.clear();
      m_visor->TextoImagen(Traduccion.SustMen(308, 42));
      break;
  }
  return true;
}

void MDocumentos::PedirClaveOriginal() {
  // A PDF original locked with a password is drawn with the password given in this session; it
  // is never stored, so a new session asks again, once per file.
  if (m_visor->Texto() != Traduccion.SustMen(324, 12) || m_pagina >= m_paginas.size()) return;
  const Pagina& p = m_paginas.at(m_pagina);
  QByteArray datos;
  if (p.Guardada <= 0 ||
      LeerImagen(m_nIdDocumento->text(), m_volumenActual, datos, nullptr, p.Guardada) !=
          LecturaImagen::Leida)
    return;
  ReferenciaOriginal r;
  if (!LeerReferencia(datos, &r) || m_clavesPedidas.contains(r.Original.Sha256)) return;
  m_clavesPedidas.insert(r.Original.Sha256);
  bool aceptada = false;
  const QString clave =
      QInputDialog::getText(this, Traduccion.SustMen(324, 8),
                            Traduccion.SustMen(324, 7).arg(r.Original.Nombre),
                            QLineEdit::Password, {}, &aceptada);
  if (!aceptada || clave.isEmpty()) return;
  PonerClaveOriginal(r.Original.Sha256, clave.toUtf8());
  LectorPagina prueba(datos);
  if (prueba.Tamano().isEmpty()) {
    PonerClaveOriginal(r.Original.Sha256, {});
    Mensaje(Traduccion.SustMen(324, 9).arg(r.Original.Nombre), QMessageBox::Critical,
            TituloError());
    return;
  }
  IrAPagina(m_pagina);
}

void MDocumentos::ActualizarPaginas() {
  const bool editando = Editando();
  for (QPushButton* b : {m_bAnadirFichero, m_bAnadirEscaneo, m_bQuitarPagina, m_bPaginaAntes,
                         m_bPaginaDespues})
    b->setVisible(editando);
  // Whether a page can be removed or moved depends on the pages, not only on the state: these
  // are not among the controls the cycle turns on and off.
  m_bQuitarPagina->setEnabled(editando && !m_paginas.isEmpty());
  m_bPaginaAntes->setEnabled(editando && m_pagina > 0);
  m_bPaginaDespues->setEnabled(editando && m_pagina + 1 < m_paginas.size());
  // The strip reads what it draws on its own thread: from copies of what each page is.
  const QString codigo = m_nIdDocumento->text();
  const QString volumen = m_volumenActual;
  QList<Pagina> paginas = m_paginas;
  FuenteMiniatura fuente = [codigo, volumen, paginas](int i, const QSize& tamano) -> QImage {
    if (i < 0 || i >= paginas.size()) return {};
    QByteArray datos;
    const Pagina& p = paginas.at(i);
    if (p.Guardada > 0) {
      if (LeerImagen(codigo, volumen, datos, nullptr, p.Guardada) != LecturaImagen::Leida)
        return {};
    } else {
      QFile f(p.Fichero);
      if (!f.open(QIODevice::ReadOnly)) return {};
      datos = f.readAll();
    }
    LectorPagina lector(datos);
    const QSize propio = lector.Tamano();
    if (!propio.isValid()) return {};
    // Decoded small: the JPEG decoder scales as it reads, a PDF page is drawn at that size.
    return lector.Leer(propio.scaled(tamano, Qt::KeepAspectRatio));
  };
  m_visor->PonerPaginas(int(m_paginas.size()), m_pagina, editando && !m_paginas.isEmpty(),
                        std::move(fuente));
}

QString MDocumentos::FicheroGuardada(int numero) {
  // One file per stored page: printing, exporting and saving the same document write over it
  // instead of leaving a copy each time.
  return CarpetaPaginas() + QStringLiteral("/guardada-") + QString::number(numero) +
         QStringLiteral(".img");
}

void MDocumentos::VaciarCarpeta() {
  if (!m_carpeta) return;
  QDir carpeta(m_carpeta->path());
  for (const QString& f : carpeta.entryList(QDir::Files)) carpeta.remove(f);
}

QStringList MDocumentos::FicherosPaginas(int mensaje) {
  QStringList ficheros;
  for (int i = 0; i < m_paginas.size(); ++i) {
    const Pagina& p = m_paginas.at(i);
    if (p.Guardada == 0) {
      ficheros.append(p.Fichero);
      continue;
    }
    QByteArray datos;
    const QString fichero = FicheroGuardada(p.Guardada);
    bool escrito = false;
    if (LeerImagen(m_nIdDocumento->text(), m_volumenActual, datos, nullptr, p.Guardada) ==
        LecturaImagen::Leida) {
      QFile f(fichero);
      escrito = f.open(QIODevice::WriteOnly | QIODevice::Truncate, PermisosPrivados) &&
                f.write(datos) == datos.size() && f.flush();
    }
    if (!escrito) {
      Mensaje(M(mensaje).arg(i + 1), QMessageBox::Critical, TituloError());
      return {};
    }
    ficheros.append(fichero);
  }
  return ficheros;
}

// ---------------------------------------------------------------------------------------------
// Validation, saving and deleting

bool MDocumentos::CorrectoRegistro() {
  // A save follows a positive answer; what made the last one fail is no longer known.
  m_fallo = Fallo::Ninguno;
  const QStringList& nombres = Config().NombresCampo;
  for (int i = 1; i <= 3; ++i) {
    if (CampoCorrecto(i)) continue;
    Mensaje(M(31) + (i < nombres.size() ? nombres.at(i) : QString()), QMessageBox::Critical,
            TituloError());
    return false;
  }
  if (m_estadoImagen == SinImagen) {
    Mensaje(M(32), QMessageBox::Critical, TituloError());
    return false;
  }
  return true;
}

bool MDocumentos::IniciarGrabacion(int) {
  m_fallo = Fallo::Ninguno;
  m_avisoVolumen = false;
  m_ficherosGrabar.clear();
  m_textosGrabar.clear();
  if (m_estadoImagen == ImagenNueva) {
    // The stored pages the document keeps are read before the lock is taken: from their volume
    // into files, with the text they have, which follows them to their new number.
    m_ficherosGrabar = FicherosPaginas(93);
    if (m_ficherosGrabar.isEmpty()) {
      m_fallo = Fallo::Imagen;
      return false;
    }
    bool ok = false;
    const qlonglong id = m_nIdDocumento->text().toLongLong(&ok);
    for (int i = 0; i < m_paginas.size(); ++i) {
      const Pagina& p = m_paginas.at(i);
      TextoPagina texto{i + 1, p.Texto, p.Palabras, MotivoSinTexto::Ninguno};
      if (p.Guardada > 0 && ok)
        LeerTextoPagina(Conexion, id, p.Guardada, &texto.Texto, &texto.Palabras);
      if (!texto.Texto.trimmed().isEmpty()) m_textosGrabar.append(texto);
    }
    Conexion.LimpiarErrores();
  }
  // The pessimistic lock on the document: the write lock, from the first field written until
  // the row is updated.
  if (Conexion.Bloquear()) return true;
  if (HayBloqueo(Conexion)) {
    m_fallo = Fallo::Bloqueo;
    Mensaje(M(22), QMessageBox::Critical, TituloError());
  }
  return false;
}

bool MDocumentos::CompletarGrabacion(int TipoOper, QVariantMap& valores) {
  if (m_estadoImagen != ImagenNueva) return true;
  const QString codigo = valores.value(CampoClave().toLower()).toString();
  QString nombreBDD;
  // Inside the save's lock: a roll-over to a new volume is committed with the row.
  if (!GrabarPaginas(codigo, nombreBDD, TipoOper == 0, m_ficherosGrabar, &m_avisoVolumen)) {
    // The row is not written without its image: the document would lose it (or, when changed,
    // the reference to the image it had) while the save looked successful.
    m_fallo = Fallo::Imagen;
    return false;
  }
  valores.insert(QStringLiteral("basedocumento"), nombreBDD);
  // The text of the image before is no longer the document's: it is recognised again, and the
  // queue's row is written with the document, so a crash cannot keep one without the other.
  if (!EncolarTexto(Conexion, codigo.toLongLong()) ||
      !EscribirTextosPropios(Conexion, codigo.toLongLong(), m_textosGrabar)) {
    m_fallo = Fallo::Imagen;
    return false;
  }
  return true;
}

bool MDocumentos::ReintentarGrabacion(int) {
  // Nothing the user entered is at fault: the image stays shown and the save can be repeated.
  return m_fallo == Fallo::Bloqueo || m_fallo == Fallo::Imagen;
}

bool MDocumentos::ContadorOcupado(int) {
  // For the user it is the same as the document's own lock: someone else is saving, try again.
  Conexion.LimpiarErrores();
  m_fallo = Fallo::Bloqueo;
  Mensaje(M(22), QMessageBox::Critical, TituloError());
  return false;
}

bool MDocumentos::RegistroOcupado(int TipoOper) {
  // The document's own lock, taken by its row on a server: the same as the file's lock.
  return ContadorOcupado(TipoOper);
}

bool MDocumentos::BorrarAdicional() {
  // The row goes first and the image only after it: a row that cannot be deleted (locked by
  // another user) must not be left without its image. The cycle's own delete then finds no row.
  bool ok = false;
  const QVariant clave = ValorClave(IdReg(), 0, &ok);
  if (!ok) return false;
  if (!Conexion.Ejecutar(QStringLiteral("delete from Documentos where IdDocumento = ?"), {clave})) {
    MostrarErrores();
    Conexion.LimpiarErrores();
    return false;
  }
  // Its text goes with it; what a failure leaves is never shown (the search reads documents)
  // and is swept by the recognition's next start.
  if (!BorrarTextoDocumento(Conexion, clave.toLongLong())) Conexion.LimpiarErrores();
  // So do its pages' hashes: a later document of the same code is checked against its own.
  if (!BorrarHuellas(Conexion, clave.toLongLong())) Conexion.LimpiarErrores();
  // And what it taught the proposals.
  if (!AprenderDocumento(Conexion, clave.toLongLong())) Conexion.LimpiarErrores();
  // The image's delete does not stop the document's: its failure is only reported.
  if (!m_baseDocActual.isEmpty() &&
      !BorrarImagenBDD(m_nIdDocumento->text(), DocAlternativo(m_baseDocActual, this)))
    MostrarErrores();
  return true;
}

bool MDocumentos::AbandonarEntrada() {
  // Scanned or read pages not yet saved exist nowhere else (a feeder's paper has gone through):
  // they are not dropped without the user's word.
  const auto nuevas = std::count_if(m_paginas.cbegin(), m_paginas.cend(),
                                    [](const Pagina& p) { return p.Guardada == 0; });
  if (m_estadoImagen != ImagenNueva || nuevas == 0) return true;
  return Mensaje(Traduccion.SustMen(325, 1).arg(nuevas), QMessageBox::Question,
                 Traduccion.SustMen(0, 7), QMessageBox::Yes | QMessageBox::No,
                 QMessageBox::No) == QMessageBox::Yes;
}

void MDocumentos::GrabacionConfirmada(int) {
  AvisarEncargos();  // the text of a new image is waited for
  // The proposals learn the document as it was filed: its category, description and text.
  // A failure costs only the wait: the next process's first proposal catches up with it.
  bool codigo = false;
  const QVariant clave = ValorClave(IdReg(), 0, &codigo);
  if (codigo && !AprenderDocumento(Conexion, clave.toLongLong())) Conexion.LimpiarErrores();
  // The series could not move on to a new volume: the image went into the full one, and the
  // reason is told now that the save's lock is gone.
  if (!m_avisoVolumen) return;
  m_avisoVolumen = false;
  MostrarErrores();
  LimpiarErrorEjecucion();
}

// ---------------------------------------------------------------------------------------------
// Find, query, print and export

void MDocumentos::PrepararBusqueda(OpcionesBuscPrin& opciones) {
  opciones.TitForm = M(30);
  opciones.AnadirOpcion(QStringLiteral("IdDocumento"), M(26), CampoNumero);
  opciones.AnadirOpcion(QStringLiteral("Descripcion"), M(27), CampoTexto);
  opciones.AnadirOpcion(QStringLiteral("FechaDocumento"), M(28), CampoFecha);
  opciones.AnadirOpcion(QStringLiteral("idCategoria"), M(29), CampoNumero);
  opciones.NomTabla = QStringLiteral("Documentos");
  opciones.CampoSel = QStringLiteral("IdDocumento");
  opciones.TipoSel = QStringLiteral("0");
}

void MDocumentos::PrepararConsulta(PeticionBusqueda& peticion) {
  peticion = PeticionUnCriterio(
      M(30), NombreTabla(), QStringLiteral("IdDocumento"), 10,
      {.Campo = QStringLiteral("Descripcion"), .Tipo = CampoTexto, .Titulo = M(27), .Largo = 80});
}

void MDocumentos::RutinaImprimir() {
  // Pages of originals are printed as drawn for the printer, never as their reference.
  const auto dibujadas = [this](const QStringList& ficheros) {
    if (ficheros.isEmpty()) return ficheros;
    const QStringList hechas = PaginasDibujadas(ficheros, CarpetaPaginas());
    if (hechas.isEmpty()) {
      MostrarErrores();
      LimpiarErrorEjecucion();
    }
    return hechas;
  };
  if (m_paginas.size() <= 1) {
    const QString fichero = FicheroImagen();
    if (!PaginaDeOriginal(fichero)) {
      ::RutinaImprimir(m_nIdDocumento->text(), fichero, this);
      return;
    }
    const QStringList hechas = dibujadas({fichero});
    if (!hechas.isEmpty()) ::RutinaImprimir(m_nIdDocumento->text(), hechas.first(), this);
    return;
  }
  ::RutinaImprimir(m_nIdDocumento->text(), [this, dibujadas] { return dibujadas(FicherosPaginas(98)); },
                   this);
}

void MDocumentos::SacarAFichero() {
  const int guardada =
      m_pagina < m_paginas.size() ? qMax(1, m_paginas.at(m_pagina).Guardada) : 1;
  if (m_paginas.size() <= 1) {
    ::SacarAFichero(m_nIdDocumento->text(), m_baseDocActual, this, m_visor);
    return;
  }
  // The whole document's PDF carries every page's text as the search has it.
  const auto palabras = [this] {
    QList<QByteArray> lista;
    const qlonglong id = m_nIdDocumento->text().toLongLong();
    for (const Pagina& p : m_paginas) {
      QByteArray cajas = p.Palabras;
      if (p.Guardada > 0 && !LeerTextoPagina(Conexion, id, p.Guardada, nullptr, &cajas))
        cajas.clear();
      lista.append(cajas);
    }
    Conexion.LimpiarErrores();
    return lista;
  };
  ::SacarAFichero(m_nIdDocumento->text(), m_baseDocActual, this, m_visor, guardada,
                  [this] { return FicherosPaginas(99); }, palabras);
}
