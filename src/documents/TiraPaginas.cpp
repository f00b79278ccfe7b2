#include "documents/TiraPaginas.h"

#include <QPainter>
#include <QRunnable>
#include <QThreadPool>

namespace {

constexpr QSize TamanoMiniatura{72, 96};
constexpr int MiniaturasGuardadas = 300;
// How long the strip waits after the last page turned before it reads its pictures (ms).
constexpr int EsperaMiniaturas = 150;

}  // namespace

ModeloMiniaturas::ModeloMiniaturas(QObject* parent)
    : QAbstractListModel(parent),
      m_reloj(new QTimer(this)),
      m_enlace(std::make_shared<Enlace>()),
      m_piscina(std::make_unique<QThreadPool>()) {
  m_enlace->Modelo = this;
  // One thread: page pictures wait behind each other, never behind other work.
  m_piscina->setMaxThreadCount(1);
  m_piscina->setExpiryTimeout(10000);
  m_reloj->setSingleShot(true);
  m_reloj->setInterval(EsperaMiniaturas);
  connect(m_reloj, &QTimer::timeout, this, &ModeloMiniaturas::Lanzar);
}

ModeloMiniaturas::~ModeloMiniaturas() {
  m_piscina->clear();
  {
    QMutexLocker l(&m_enlace->Cerrojo);
    m_enlace->Modelo = nullptr;
  }
  // The picture being made reads through the document's source: it ends before the model, and
  // before whatever the source reads from goes.
  m_piscina->waitForDone();
}

void ModeloMiniaturas::Esperar() { m_piscina->waitForDone(); }

void ModeloMiniaturas::Poner(int total, FuenteMiniatura fuente, const QSize& tamano) {
  beginResetModel();
  ++m_generacion;
  // The pictures of the document shown before are no longer wanted: those not started are
  // dropped, and one being made is thrown away when it comes.
  m_piscina->clear();
  {
    QMutexLocker l(&m_enlace->Cerrojo);
    m_enlace->Generacion = m_generacion;
  }
  m_total = qMax(0, total);
  m_fuente = std::move(fuente);
  m_tamano = tamano;
  m_hechas.clear();
  m_pedidas.clear();
  m_orden.clear();
  m_cola.clear();
  endResetModel();
}

int ModeloMiniaturas::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_total;
}

QVariant ModeloMiniaturas::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_total) return {};
  const int pagina = index.row();
  switch (role) {
    case Qt::DisplayRole:
      return QString::number(pagina + 1);
    case Qt::DecorationRole: {
      const auto hecha = m_hechas.constFind(pagina);
      if (hecha != m_hechas.constEnd()) return *hecha;
      Pedir(pagina);
      // A blank sheet holds the place until the picture comes.
      QImage hoja(m_tamano, QImage::Format_RGB32);
      hoja.fill(Qt::white);
      return hoja;
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignTop);
    default:
      return {};
  }
}

void ModeloMiniaturas::Pedir(int pagina) const {
  // A page stays in m_pedidas after its picture is made, so repainting does not queue it twice.
  // Each new request restarts the timer, which holds the reading back while the user keeps
  // scrolling.
  if (!m_fuente || m_pedidas.contains(pagina)) return;
  m_pedidas.insert(pagina);
  m_cola.append(pagina);
  m_reloj->start();
}

void ModeloMiniaturas::Lanzar() {
  const quint64 generacion = m_generacion;
  for (int pagina : std::as_const(m_cola)) {
    m_piscina->start([enlace = m_enlace, fuente = m_fuente, generacion, pagina, t = m_tamano] {
      {
        QMutexLocker l(&enlace->Cerrojo);
        if (!enlace->Modelo || enlace->Generacion != generacion) return;
      }
      QImage imagen = fuente(pagina, t);
      QMutexLocker l(&enlace->Cerrojo);
      ModeloMiniaturas* modelo = enlace->Modelo;
      if (!modelo) return;
      // Posted while the model surely lives; should it go before the event is handled, the
      // event goes with it.
      QMetaObject::invokeMethod(
          modelo,
          [modelo, generacion, pagina, imagen = std::move(imagen)] {
            modelo->Recibir(generacion, pagina, imagen);
          },
          Qt::QueuedConnection);
    });
  }
  m_cola.clear();
}

void ModeloMiniaturas::Recibir(quint64 generacion, int pagina, const QImage& imagen) {
  if (generacion != m_generacion || pagina >= m_total) return;
  QImage dibujo(m_tamano, QImage::Format_RGB32);
  dibujo.fill(Qt::white);
  if (!imagen.isNull()) {
    const QImage ajustada = imagen.scaled(m_tamano, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&dibujo);
    // Centred across but set at the top: a 100 x 400 image becomes 24 x 96 and starts at (72 - 24)
    // / 2 = 24.
    p.drawImage((m_tamano.width() - ajustada.width()) / 2, 0, ajustada);
  } else {
    // A page without a picture gets a cross, which is kept like any other result and not retried
    // while it is held.
    QPainter p(&dibujo);
    p.setPen(Qt::gray);
    p.drawLine(0, 0, m_tamano.width(), m_tamano.height());
    p.drawLine(m_tamano.width(), 0, 0, m_tamano.height());
  }
  {
    QPainter p(&dibujo);
    p.setPen(Qt::gray);
    // The outline falls one pixel beyond the rectangle's width and height, hence the -1.
    p.drawRect(dibujo.rect().adjusted(0, 0, -1, -1));
  }
  m_hechas.insert(pagina, dibujo);
  m_orden.append(pagina);
  // The oldest go first; scrolled back into view they are made again.
  while (m_orden.size() > MiniaturasGuardadas) {
    const int vieja = m_orden.takeFirst();
    m_hechas.remove(vieja);
    // Without this, Pedir would refuse the page and it would stay blank.
    m_pedidas.remove(vieja);
  }
  const QModelIndex i = index(pagina);
  emit dataChanged(i, i, {Qt::DecorationRole});
}

TiraPaginas::TiraPaginas(QWidget* parent) : QListView(parent), m_modelo(new ModeloMiniaturas(this)) {
  setObjectName(QStringLiteral("TiraPaginas"));
  setModel(m_modelo);
  setViewMode(QListView::IconMode);
  setFlow(QListView::TopToBottom);
  setWrapping(false);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setIconSize(TamanoMiniatura);
  setSpacing(2);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The pages are turned with their own keys; the strip is for the mouse.
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QListView::clicked, this, [this](const QModelIndex& i) {
    if (i.isValid()) emit Elegida(i.row());
  });
}

int TiraPaginas::Ancho() { return TamanoMiniatura.width() + 34; }

void TiraPaginas::Poner(int total, int actual, FuenteMiniatura fuente) {
  m_modelo->Poner(total, std::move(fuente), TamanoMiniatura);
  // Comes after the model's reset, which drops the view's current page.
  Marcar(actual);
}

void TiraPaginas::Marcar(int actual) {
  // An empty document or an index outside it leaves no page marked.
  if (actual < 0 || actual >= m_modelo->Total()) {
    clearSelection();
    return;
  }
  const QModelIndex i = m_modelo->index(actual);
  setCurrentIndex(i);
  scrollTo(i, QAbstractItemView::EnsureVisible);
}
