/*
 * Runs the archive check on a connection opened for that run, keeps its last result, and lets the
 * user save the report as text or delete the orphan image rows it found. Comprobar fills m_informe
 * and m_hayInforme, and PonerControles derives from them which buttons are live. Deleting ends in
 * a new check, so the orphan list and the text shown follow the archive. The engine calls back
 * while it works, and that callback lets window events in, so the screen may be gone by the time
 * the engine returns.
 */
#include "app/MComprobar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "base/Carpetas.h"
#include "base/Estado.h"
#include "platform/db/Conexion.h"
#include "platform/FicherosPrivados.h"
#include "ui/ContextoAyuda.h"
#include "ui/Mensajes.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr int kForm = 308;
QString M(int n) { return Traduccion.SustMen(kForm, qint16(n)); }

}  // namespace

MComprobar::MComprobar(QWidget* parent)
    : PantallaTrabajo(parent, CierreTrabajando::CerrarAlAcabar) {
  setObjectName(QStringLiteral("MComprobar"));
  setAttribute(Qt::WA_DeleteOnClose);
  ConstruirMarco({.Parar = Parada::BotonPropio});
  m_lExplicacion = new QLabel(this);
  m_lExplicacion->setObjectName(QStringLiteral("LExplicacion"));
  m_lExplicacion->setWordWrap(true);
  Columna()->addWidget(m_lExplicacion);
  PonerProgreso();
  m_tInforme = new QPlainTextEdit(this);
  m_tInforme->setObjectName(QStringLiteral("TInforme"));
  m_tInforme->setReadOnly(true);
  m_tInforme->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_tInforme->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Columna()->addWidget(m_tInforme, 1);
  m_bComprobar = NuevoBoton("BComprobar");
  m_bGuardar = NuevoBoton("BGuardar");
  m_bBorrar = NuevoBoton("BBorrarHuerfanas");
  PonerBotones(Fila::Separada, {m_bComprobar}, {m_bGuardar, m_bBorrar});
  setTabOrder(m_bComprobar, BotonParar());
  setTabOrder(BotonParar(), m_tInforme);
  setTabOrder(m_tInforme, m_bGuardar);
  setTabOrder(m_bGuardar, m_bBorrar);
  setTabOrder(m_bBorrar, BotonSalir());
  Rotular(kForm, M(1), AyudaComprobar);

  connect(m_bComprobar, &QPushButton::clicked, this, &MComprobar::Comprobar);
  connect(m_bGuardar, &QPushButton::clicked, this, &MComprobar::GuardarInforme);
  connect(m_bBorrar, &QPushButton::clicked, this, &MComprobar::BorrarHuerfanas);
  PonerTrabajando(false);
}

// With an average character 8 pixels wide and lines of 16, the report gets at least 480 by 128 and
// the window at least 800 by 448, or the layout's own hint where that is larger.
void MComprobar::Medir(QWidget* marco) {
  // Room for a report's lines; the window may grow, and the report with it.
  const QFontMetrics fm(m_tInforme->font());
  m_tInforme->setMinimumSize(fm.averageCharWidth() * 60, fm.lineSpacing() * 8);
  marco->resize(qMax(marco->sizeHint().width(), fm.averageCharWidth() * 100),
                qMax(marco->sizeHint().height(), fm.lineSpacing() * 28));
}

QWidget* MComprobar::FocoInicial() { return m_bComprobar; }

QString MComprobar::TextoMostrado() const { return m_tInforme->toPlainText(); }

// Saving needs a report and deleting needs one that lists orphans, so both stay off until a check
// has returned.
void MComprobar::PonerControles(bool trabajando) {
  m_bComprobar->setEnabled(!trabajando);
  m_bGuardar->setEnabled(!trabajando && m_hayInforme);
  m_bBorrar->setEnabled(!trabajando && m_hayInforme && !m_informe.Huerfanas.isEmpty());
}

bool MComprobar::Comprobar() {
  // The progress callback handles events, so a call can arrive here while a check is still
  // running.
  if (Trabajando()) return false;
  bd::Conexion principal;
  const bd::Apertura a = principal.Abrir(Conexion.Ruta());
  if (a != bd::Apertura::Abierta) {
    // M(36) stands in when the connection left no error description to show.
    Mensaje(M(35).arg(principal.Errores().isEmpty() ? M(36)
                                                    : principal.Errores().first().Descripcion),
            QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return false;
  }
  // Closing deletes the screen (WA_DeleteOnClose), and this pointer turns null when that happens
  // during the run.
  QPointer<MComprobar> vivo(this);
  PonerTrabajando(true);
  m_tInforme->clear();
  const InformeComprobacion informe =
      ComprobarArchivo(principal, RutaVolumenes(), [this, vivo](int porcentaje, const QString& d) {
        // Returning false asks the engine to stop. The screen is tested before its widgets are
        // touched and again after processEvents, which may be the very call that destroyed it.
        if (!vivo) return false;
        Barra()->setValue(porcentaje);
        if (!d.isEmpty()) Fase()->setText(d);
        QCoreApplication::processEvents();
        return vivo && !ParadaPedida();
      }, true);
  // The connection is local to this call, so it can be closed even when the screen no longer
  // exists; members are off limits until the next test.
  principal.Cerrar();
  if (!vivo) return false;
  // Both members are set before the screen goes idle, because the enabled state of the save and
  // delete buttons depends on them.
  m_informe = informe;
  m_hayInforme = true;
  PonerTrabajando(false);
  // A check stopped at 40 leaves the bar at 40; one that ran to its end shows 100.
  Barra()->setValue(informe.Parada ? Barra()->value() : 100);
  Fase()->setText(informe.Parada ? M(25) : M(40));
  m_tInforme->setPlainText(TextoInforme(informe));
  // A close asked for during the run takes effect here, and the caller then gets false even if the
  // check was complete.
  if (CerrarSiSePidio()) return false;
  return !informe.Parada && informe.Completa;
}

void MComprobar::GuardarInforme() {
  if (!m_hayInforme) return;
  QFileDialog dialogo(this, M(31), QDir(CarpetaDatos()).filePath(M(34)), M(32));
  dialogo.setObjectName(QStringLiteral("DialogoInforme"));
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without an extension gets this one: informe becomes informe.txt.
  dialogo.setDefaultSuffix(QStringLiteral("txt"));
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return;
  GuardarInformeEn(dialogo.selectedFiles().first());
}

bool MComprobar::GuardarInformeEn(const QString& ruta) {
  // QSaveFile writes to a temporary file and replaces the target at commit, so a failed save
  // leaves an earlier report of that name as it was.
  QSaveFile f(ruta);
  bool ok = f.open(QIODevice::WriteOnly | QIODevice::Text);
  // It names the archive's documents and files: the user's, or the shared folder's.
  if (ok) AplicarPermisosCarpeta(f);
  // write gives -1 on error, and commit is reached only when every step before it went well.
  if (ok) ok = f.write(m_tInforme->toPlainText().toUtf8()) >= 0 && f.commit();
  if (!ok) {
    Mensaje(M(33).arg(QDir::toNativeSeparators(ruta)), QMessageBox::Critical,
            Traduccion.SustMen(0, 3));
    return false;
  }
  return true;
}

void MComprobar::BorrarHuerfanas() {
  // m_informe starts out empty, so nothing happens before a first check or when the last one found
  // no orphans.
  if (Trabajando() || m_informe.Huerfanas.isEmpty()) return;
  if (Mensaje(M(28).arg(m_informe.Huerfanas.size()).arg(TextoTamano(m_informe.BytesHuerfanos)),
              QMessageBox::Question, Traduccion.SustMen(0, 7), QMessageBox::Yes | QMessageBox::No,
              QMessageBox::No) != QMessageBox::Yes)
    return;
  bd::Conexion principal;
  if (principal.Abrir(Conexion.Ruta()) != bd::Apertura::Abierta) {
    Mensaje(M(35).arg(principal.Errores().isEmpty() ? M(36)
                                                    : principal.Errores().first().Descripcion),
            QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }
  const ResultadoLimpieza r = BorrarFilasHuerfanas(principal, RutaVolumenes(), m_informe.Huerfanas);
  // Closed before the new check below opens its own connection to the same archive.
  principal.Cerrar();
  if (r.Ocupado) {
    Mensaje(M(30), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return;
  }
  if (!r.Fallo.isEmpty()) Mensaje(r.Fallo, QMessageBox::Critical, Traduccion.SustMen(0, 3));
  else
    Mensaje(M(29).arg(r.Filas).arg(TextoTamano(r.Bytes)), QMessageBox::Information, M(1));
  // What is left is shown as it now stands.
  Comprobar();
}
