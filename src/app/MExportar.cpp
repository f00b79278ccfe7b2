/*
 * Exports the documents that match a filter into a folder, with progress, a stop and a closing
 * report. The constructor builds the form and proposes a folder, and LlenarCategorias fills the
 * category list through the shared connection. Exportar turns the fields into a FiltroExportacion,
 * refusing any it cannot read before work starts, and passes it to ExportarArchivo, whose callback
 * moves the bar and handles events. A code or date field left empty keeps that part of the filter
 * at its default.
 */
#include "app/MExportar.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/ExportacionOrdenes.h"
#include "base/Estado.h"
#include "documents/ExportacionArchivo.h"
#include "platform/Unidades.h"
#include "ui/DialogosCarpeta.h"
#include "platform/db/Conexion.h"
#include "ui/ContextoAyuda.h"
#include "ui/Mensajes.h"

namespace {

constexpr int kForm = 323;
QString M(int n) { return Traduccion.SustMen(kForm, qint16(n)); }

QLabel* Etiqueta(const char* nombre, QWidget* padre) {
  auto* l = new QLabel(padre);
  l->setObjectName(QLatin1String(nombre));
  return l;
}

// The width is a minimum measured in average characters of the field's own font; the 10 used for
// dates matches the length of dd/mm/aaaa.
QLineEdit* Campo(const char* nombre, QWidget* padre, int caracteres) {
  auto* t = new QLineEdit(padre);
  t->setObjectName(QLatin1String(nombre));
  t->setMinimumWidth(t->fontMetrics().averageCharWidth() * caracteres);
  return t;
}

}  // namespace

MExportar::MExportar(QWidget* parent)
    : PantallaTrabajo(parent, CierreTrabajando::CerrarAlAcabar) {
  setObjectName(QStringLiteral("MExportar"));
  setAttribute(Qt::WA_DeleteOnClose);
  ConstruirMarco({.Parar = Parada::BotonPropio});
  QLabel* explicacion = Etiqueta("LExplicacion", this);
  explicacion->setWordWrap(true);
  m_tCarpeta = Campo("TCarpeta", this, 40);
  m_bEscogerCarpeta = new QPushButton(this);
  m_bEscogerCarpeta->setObjectName(QStringLiteral("BEscogerCarpeta"));
  m_tCodigoDesde = Campo("TCodigoDesde", this, 10);
  m_tCodigoHasta = Campo("TCodigoHasta", this, 10);
  m_cCategoria = new QComboBox(this);
  m_cCategoria->setObjectName(QStringLiteral("CCategoria"));
  m_cCategoria->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_tFechaDesde = Campo("TFechaDesde", this, 10);
  m_tFechaHasta = Campo("TFechaHasta", this, 10);
  for (QLineEdit* t : {m_tFechaDesde, m_tFechaHasta}) t->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));

  auto* rejilla = new QGridLayout;
  // Lays out one row: label, first field, a joining label and a second field in columns 0 to 3.
  // Null for the last two gives a row with a single field, as the category has.
  const auto fila = [&](int n, const char* etiqueta, QWidget* a, const char* hasta, QWidget* b) {
    QLabel* l = Etiqueta(etiqueta, this);
    l->setBuddy(a);
    rejilla->addWidget(l, n, 0);
    rejilla->addWidget(a, n, 1);
    if (hasta) {
      QLabel* h = Etiqueta(hasta, this);
      h->setAlignment(Qt::AlignCenter);
      rejilla->addWidget(h, n, 2);
    }
    if (b) rejilla->addWidget(b, n, 3, Qt::AlignLeft);
  };
  auto* filaCarpeta = new QHBoxLayout;
  filaCarpeta->addWidget(m_tCarpeta, 1);
  filaCarpeta->addWidget(m_bEscogerCarpeta);
  QLabel* lCarpeta = Etiqueta("LCarpeta", this);
  lCarpeta->setBuddy(m_tCarpeta);
  rejilla->addWidget(lCarpeta, 0, 0);
  // Spans columns 1 to 4, so the folder field grows with the window.
  rejilla->addLayout(filaCarpeta, 0, 1, 1, 4);
  fila(1, "LCodigos", m_tCodigoDesde, "LHasta_0", m_tCodigoHasta);
  fila(2, "LCategoria", m_cCategoria, nullptr, nullptr);
  fila(3, "LFechas", m_tFechaDesde, "LHasta_1", m_tFechaHasta);
  // Column 4 holds nothing in the other rows, so it takes the spare width and the short fields
  // keep their size.
  rejilla->setColumnStretch(4, 1);
  Columna()->addWidget(explicacion);
  Columna()->addLayout(rejilla);
  PonerProgreso();
  m_tInforme = new QPlainTextEdit(this);
  m_tInforme->setObjectName(QStringLiteral("TInforme"));
  m_tInforme->setReadOnly(true);
  Columna()->addWidget(m_tInforme, 1);
  m_bExportar = NuevoBoton("BExportar");
  PonerBotones(Fila::Separada, {m_bExportar});

  Rotular(kForm, M(1), AyudaExportar);
  LlenarCategorias();
  // A new folder of the day among the user's documents: one Enter exports the whole archive.
  QString documentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The system may give no documents folder, or one that does not exist; the home folder is
  // proposed then.
  if (documentos.isEmpty() || !QDir(documentos).exists()) documentos = QDir::homePath();
  m_tCarpeta->setText(QDir::toNativeSeparators(
      documentos + QStringLiteral("/Karvolenta-") + QDate::currentDate().toString(Qt::ISODate)));

  connect(m_bEscogerCarpeta, &QPushButton::clicked, this, &MExportar::EscogerCarpeta);
  connect(m_bExportar, &QPushButton::clicked, this, &MExportar::Exportar);
  // Enter in a field runs the export, as the screen's one action.
  for (QLineEdit* t : {m_tCarpeta, m_tCodigoDesde, m_tCodigoHasta, m_tFechaDesde, m_tFechaHasta})
    connect(t, &QLineEdit::returnPressed, this, [this] {
      if (!Trabajando()) Exportar();
    });
  // Leaves the form in its idle state, with every field open to the user.
  PonerTrabajando(false);
}

void MExportar::LlenarCategorias() {
  m_cCategoria->clear();
  // The first entry carries -1 where the others carry a category's code, and Exportar passes that
  // value on as it is.
  m_cCategoria->addItem(M(31), qint64(-1));
  bd::Consulta c = Conexion.Seleccionar(
      QStringLiteral("select idcategoria, nombre from categorias order by nombre"));
  // A failed query is not valid, so the loop is skipped and the list keeps just its first entry.
  // The code in brackets after the name tells apart two categories with the same name.
  for (; c.Valida() && !c.Fin(); c.Siguiente())
    m_cCategoria->addItem(c.Valor(1).toString() + QStringLiteral(" (") + c.Valor(0).toString() +
                              QLatin1Char(')'),
                          c.Valor(0).toLongLong());
  // The connection is shared, so an error from this read must not stay behind for the next user of
  // it.
  Conexion.LimpiarErrores();
}

// With an average character 7 pixels wide and lines of 15, the window gets at least 630 by 390 and
// the report at least 75 in height.
void MExportar::Medir(QWidget* marco) {
  const QFontMetrics fm(font());
  m_tInforme->setMinimumHeight(fm.lineSpacing() * 5);
  marco->resize(qMax(marco->sizeHint().width(), fm.averageCharWidth() * 90),
                qMax(marco->sizeHint().height(), fm.lineSpacing() * 26));
}

QWidget* MExportar::FocoInicial() { return m_tCarpeta; }

QString MExportar::TextoMostrado() const { return m_tInforme->toPlainText(); }

// The filter is read once at the start, so fields left open during a run would take changes that
// have no effect on it.
void MExportar::PonerControles(bool trabajando) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_tCarpeta, m_bEscogerCarpeta, m_tCodigoDesde,
                                                    m_tCodigoHasta, m_cCategoria, m_tFechaDesde,
                                                    m_tFechaHasta, m_bExportar})
    w->setEnabled(!trabajando);
}

void MExportar::EscogerCarpeta() {
  const QString elegida = ElegirCarpeta(this, M(27));
  // An empty answer means no folder was chosen, and the one in the field is kept.
  if (!elegida.isEmpty()) m_tCarpeta->setText(elegida);
}

bool MExportar::Exportar() {
  if (Trabajando()) return false;
  // Shows the message, puts the focus on the field at fault and gives false, so that each check
  // can report and leave in one statement.
  const auto error = [](const QString& texto, QWidget* foco) {
    Mensaje(texto, QMessageBox::Critical, Traduccion.SustMen(0, 3));
    if (foco) foco->setFocus();
    return false;
  };
  const QString carpeta = m_tCarpeta->text().trimmed();
  if (carpeta.isEmpty()) return error(M(28), m_tCarpeta);
  FiltroExportacion filtro;
  const QString desde = m_tCodigoDesde->text().trimmed(), hasta = m_tCodigoHasta->text().trimmed();
  // The two fields are joined into one range for the parser: 10 and 20 give 10-20, a lone start
  // gives 10- and a lone end -20. With both empty the filter is not touched.
  if (!desde.isEmpty() || !hasta.isEmpty()) {
    const QString rango = desde + QLatin1Char('-') + hasta;
    if (!LeerRangoCodigos(rango, filtro.CodigoDesde, filtro.CodigoHasta))
      return error(M(29).arg(rango), m_tCodigoDesde);
  }
  filtro.Categoria = m_cCategoria->currentData().toLongLong();
  // Each date field is paired with the member it fills. A blank one is skipped, and one that
  // cannot be read stops the export with the focus on that field.
  for (const auto& [campo, fecha] : {std::pair{m_tFechaDesde, &filtro.FechaDesde},
                                     std::pair{m_tFechaHasta, &filtro.FechaHasta}}) {
    if (campo->text().trimmed().isEmpty()) continue;
    *fecha = LeerFechaOrdenes(campo->text());
    if (!fecha->isValid()) return error(M(29).arg(campo->text()), campo);
  }

  // The callback lets events in, and closing deletes this screen, so the pointer is tested there
  // and again after the export.
  QPointer<MExportar> vivo(this);
  PonerTrabajando(true);
  m_tInforme->clear();
  Barra()->setValue(0);
  const ResultadoExportacion r =
      ExportarArchivo(carpeta, filtro, [this, vivo](int hechos, int total, qint64 id) {
        if (!vivo) return false;
        // 3 documents done of 12 give 25; a total of 0 gives 0 and avoids dividing by it.
        Barra()->setValue(total > 0 ? hechos * 100 / total : 0);
        // hechos counts finished documents, so the one in hand is the next: 3 done of 12 shows 4
        // of 12.
        Fase()->setText(M(9).arg(id).arg(hechos + 1).arg(total));
        QCoreApplication::processEvents();
        // Tested again because the events just handled may have deleted the screen; false stops
        // the export.
        return vivo && !ParadaPedida();
      });
  if (!vivo) return false;
  PonerTrabajando(false);
  const bool completa = r.Estado == EstadoExportacion::Completa;
  // An export that ended early leaves the bar where it stopped.
  if (completa) Barra()->setValue(100);
  Fase()->clear();
  const QString texto = TextoResultadoExportacion(r, carpeta);
  m_tInforme->setPlainText(texto);
  // A close asked for during the run happens here, without the message box, and the method then
  // returns false even for a complete export.
  if (CerrarSiSePidio()) return false;
  // Any state other than Completa, a stop among them, is shown as an error with the same text as
  // the report.
  Mensaje(texto, completa ? QMessageBox::Information : QMessageBox::Critical,
          completa ? M(1) : Traduccion.SustMen(0, 3));
  return completa;
}
