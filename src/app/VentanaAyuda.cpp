/*
 * Shows the help pages in a browser beside a contents list and keeps the two in step. Buttons
 * other than back and forward, and choices in the list, go through MostrarPagina, which sets the
 * browser's source. The browser's sourceChanged signal then has MarcarEnContenido highlight the
 * row, so links followed inside a page and history moves update the list too. Pages are known by
 * file name, the same in both languages, which lets PonerIdioma reopen the current page in the
 * other one.
 */
#include "app/VentanaAyuda.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/Ayuda.h"

namespace {

// The window speaks the language of its pages, which need not be the catalogue's.
QString EnIdioma(qint16 idioma, const char* catalan, const char* castellano) {
  // The accented literals are UTF-8 bytes and must be decoded as such.
  return QString::fromUtf8(idioma == 1 ? castellano : catalan);
}

QUrl DireccionPagina(qint16 idioma, const QString& pagina) {
  // The path that TituloPagina opens with QFile becomes an address for the browser once "qrc" is
  // put before it.
  return QUrl(QStringLiteral("qrc") + RutaPaginaAyuda(idioma, pagina));
}

}  // namespace

// A language other than 1 counts as 0, here and in PonerIdioma, so m_idioma holds just these two
// values.
VentanaAyuda::VentanaAyuda(qint16 idioma, QWidget* parent)
    : QWidget(parent, Qt::Window), m_idioma(idioma == 1 ? 1 : 0) {
  IniciarRecursos();
  setObjectName(QStringLiteral("VentanaAyuda"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/karvolenta.svg")));

  m_bAtras = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QString(), this);
  m_bAtras->setObjectName(QStringLiteral("BAtras"));
  m_bAdelante = new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward), QString(), this);
  m_bAdelante->setObjectName(QStringLiteral("BAdelante"));
  m_bInicio = new QPushButton(style()->standardIcon(QStyle::SP_DirHomeIcon), QString(), this);
  m_bInicio->setObjectName(QStringLiteral("BInicio"));
  for (QPushButton* b : {m_bAtras, m_bAdelante, m_bInicio}) b->setAutoDefault(false);
  // Nothing has been visited yet; from here on the browser's backwardAvailable and
  // forwardAvailable signals switch both buttons.
  m_bAtras->setEnabled(false);
  m_bAdelante->setEnabled(false);

  m_contenido = new QListWidget(this);
  m_contenido->setObjectName(QStringLiteral("LContenido"));
  // Long titles wrap instead of hiding behind a scroll bar.
  m_contenido->setWordWrap(true);
  m_contenido->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_contenido->setSpacing(2);
  m_navegador = new QTextBrowser(this);
  m_navegador->setObjectName(QStringLiteral("Navegador"));
  // Links to outside addresses are not passed to the system's browser.
  m_navegador->setOpenExternalLinks(false);

  auto* division = new QSplitter(Qt::Horizontal, this);
  division->addWidget(m_contenido);
  division->addWidget(m_navegador);
  // Extra width goes to the page, not to the list.
  division->setStretchFactor(1, 1);
  division->setSizes({250, 610});
  division->setChildrenCollapsible(false);

  auto* botones = new QHBoxLayout;
  botones->addWidget(m_bAtras);
  botones->addWidget(m_bAdelante);
  botones->addWidget(m_bInicio);
  botones->addStretch(1);
  auto* capa = new QVBoxLayout(this);
  capa->addLayout(botones);
  capa->addWidget(division, 1);
  resize(880, 640);

  connect(m_bAtras, &QPushButton::clicked, m_navegador, &QTextBrowser::backward);
  connect(m_bAdelante, &QPushButton::clicked, m_navegador, &QTextBrowser::forward);
  connect(m_bInicio, &QPushButton::clicked, this,
          [this] { MostrarPagina(PaginaDeContexto(AyudaContenido)); });
  connect(m_navegador, &QTextBrowser::backwardAvailable, m_bAtras, &QPushButton::setEnabled);
  connect(m_navegador, &QTextBrowser::forwardAvailable, m_bAdelante, &QPushButton::setEnabled);
  // Connected before the first MostrarPagina below, so that the opening page is marked as well.
  connect(m_navegador, &QTextBrowser::sourceChanged, this, &VentanaAyuda::MarcarEnContenido);
  connect(m_contenido, &QListWidget::itemActivated, this, &VentanaAyuda::ElegirEnContenido);
  // One click can raise both signals, on a double click or where a single click activates. The
  // second call finds the page already shown and only returns to its top.
  connect(m_contenido, &QListWidget::itemClicked, this, &VentanaAyuda::ElegirEnContenido);

  PonerTextos();
  LlenarContenido();
  MostrarPagina(PaginaDeContexto(AyudaContenido));
}

void VentanaAyuda::PonerTextos() {
  setWindowTitle(EnIdioma(m_idioma, "Ajuda de Karvolenta", "Ayuda de Karvolenta"));
  m_bAtras->setText(EnIdioma(m_idioma, "Enrere", "Atrás"));
  m_bAdelante->setText(EnIdioma(m_idioma, "Endavant", "Adelante"));
  m_bInicio->setText(EnIdioma(m_idioma, "Inici", "Inicio"));
  m_bAtras->setToolTip(EnIdioma(m_idioma, "Pàgina anterior", "Página anterior"));
  m_bAdelante->setToolTip(EnIdioma(m_idioma, "Pàgina següent", "Página siguiente"));
  m_bInicio->setToolTip(
      EnIdioma(m_idioma, "Torna a l'índex de l'ajuda", "Vuelve al índice de la ayuda"));
}

QString VentanaAyuda::TituloPagina(qint16 idioma, const QString& pagina) {
  QFile f(RutaPaginaAyuda(idioma, pagina));
  // A page that cannot be opened still gets a row, under its file name.
  if (!f.open(QIODevice::ReadOnly)) return pagina;
  // Matches up to the next tag in either letter case: "<TITLE> Copias </TITLE>" gives "Copias"
  // once trimmed.
  static const QRegularExpression titulo(QStringLiteral("<title>([^<]*)</title>"),
                                         QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = titulo.match(QString::fromUtf8(f.readAll()));
  return m.hasMatch() ? m.captured(1).trimmed() : pagina;
}

void VentanaAyuda::LlenarContenido() {
  // MarcarEnContenido sets a blocker of its own; on leaving, it restores the blocked state it
  // found, so the list stays silent until this one ends.
  const QSignalBlocker bloqueo(m_contenido);
  m_contenido->clear();
  for (const QString& pagina : PaginasAyuda()) {
    // Giving the list as parent both appends the item and hands over its ownership.
    auto* item = new QListWidgetItem(TituloPagina(m_idioma, pagina), m_contenido);
    // The row keeps the file name because the visible title changes with the language.
    item->setData(Qt::UserRole, pagina);
  }
  // During a language change the browser still holds the old address, but its file name already
  // finds the right row.
  MarcarEnContenido(DireccionActual());
}

void VentanaAyuda::PonerIdioma(qint16 idioma) {
  idioma = idioma == 1 ? 1 : 0;
  if (idioma == m_idioma) return;
  const QString pagina = PaginaActual();
  m_idioma = idioma;
  PonerTextos();
  LlenarContenido();
  MostrarPagina(pagina);
  // Must follow MostrarPagina: setting the new source puts the former language's page in the
  // history, and this drops it while keeping the page shown.
  m_navegador->clearHistory();
}

void VentanaAyuda::MostrarPagina(const QString& pagina) {
  const QString nombre =
      PaginasAyuda().contains(pagina) ? pagina : PaginaDeContexto(AyudaContenido);
  const QUrl destino = DireccionPagina(m_idioma, nombre);
  // An address with a fragment differs from destino, so it takes the setSource path below.
  if (m_navegador->source() == destino) {
    // The same page again: back at its top, as a freshly opened page would be.
    m_navegador->scrollToAnchor(QString());
    // Moving the cursor also scrolls it into view.
    m_navegador->moveCursor(QTextCursor::Start);
    return;
  }
  m_navegador->setSource(destino);
}

QUrl VentanaAyuda::DireccionActual() const { return m_navegador->source(); }

QString VentanaAyuda::PaginaActual() const {
  // path() leaves out the fragment: "documentos.html#copia" gives "documentos.html".
  return QFileInfo(m_navegador->source().path()).fileName();
}

void VentanaAyuda::MarcarEnContenido(const QUrl& direccion) {
  // The browser tells the new address before source() gives it.
  const QString pagina = QFileInfo(direccion.path()).fileName();
  const QSignalBlocker bloqueo(m_contenido);
  for (int i = 0; i < m_contenido->count(); ++i) {
    if (m_contenido->item(i)->data(Qt::UserRole).toString() == pagina) {
      m_contenido->setCurrentRow(i);
      return;
    }
  }
  // A page outside the list leaves no row highlighted, though the current item stays.
  m_contenido->clearSelection();
}

void VentanaAyuda::ElegirEnContenido() {
  // The signal's item is not received here; a clicked or activated row is already the current one.
  if (QListWidgetItem* item = m_contenido->currentItem())
    MostrarPagina(item->data(Qt::UserRole).toString());
}

void VentanaAyuda::keyPressEvent(QKeyEvent* e) {
  // Escape with a modifier is left to the base class.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}
