/*
 * Runs the change of the archive's key from a work screen. CambiarClave collects and confirms the
 * new passphrase and derives the key; CambiarA then does the work, and can be called by itself
 * with a key already derived. CambiarA closes the shared connection, runs CambiarClaveArchivo on
 * this thread with progress, reopens the archive and brings the secret store into line with the
 * outcome. The order matters: the current key and the paths are read before the connection closes,
 * and the store is settled only after it has been opened again.
 */
#include "app/MClaveArchivo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "app/ClaveArranque.h"
#include "app/FClaveNueva.h"
#include "base/Errores.h"
#include "base/Estado.h"
#include "data/ClavesArchivo.h"
#include "data/TextosDocumentos.h"
#include "maintenance/CambioClave.h"
#include "platform/AlmacenSecretos.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "ui/ContextoAyuda.h"
#include "ui/MarcoPrincipal.h"
#include "ui/Mensajes.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr int kForm = 317;
// Whether there is a secret store is told at once; a store that asks to be unlocked is given
// the time to be answered when the key is kept, not now.
constexpr int EsperaConsultaAlmacenMs = 5000;
QString M(int n) { return Traduccion.SustMen(kForm, qint16(n)); }

// The Sal that identifies the archive and from which the new key is derived. A key of the
// archive's own carries it; with the old shared key it comes from the state kept on the server, or
// from the first LongitudSal bytes of the local file. If that file cannot be opened, the result is
// empty.
QByteArray SalArchivo() {
  const bd::cifrado::Llave actual = bd::cifrado::LlaveActual();
  if (!actual.Antigua()) return actual.Sal;
  if (Conexion.EsServidor()) return LeerEstadoClaves(Conexion).Sal;
  QFile f(Conexion.Ruta());
  return f.open(QIODevice::ReadOnly) ? f.read(bd::cifrado::LongitudSal) : QByteArray();
}

}  // namespace

MClaveArchivo::MClaveArchivo(QWidget* parent)
    : PantallaTrabajo(parent, CierreTrabajando::Quedarse) {
  setObjectName(QStringLiteral("MClaveArchivo"));
  // Closing the screen destroys it, so code that runs after a close must not touch its members.
  setAttribute(Qt::WA_DeleteOnClose);
  m_nEstado = new QLabel(this);
  m_nEstado->setObjectName(QStringLiteral("NEstado"));
  m_nEstado->setWordWrap(true);
  m_nEstado->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_barra = new QProgressBar(this);
  m_barra->setObjectName(QStringLiteral("BarraProgreso"));
  m_barra->setRange(0, 100);
  m_barra->setValue(0);
  m_nFase = new QLabel(this);
  m_nFase->setObjectName(QStringLiteral("NFase"));
  m_nFase->setWordWrap(true);
  m_bCambiar = new QPushButton(this);
  m_bCambiar->setObjectName(QStringLiteral("BCambiar"));
  m_bParar = new QPushButton(this);
  m_bParar->setObjectName(QStringLiteral("BParar"));
  m_bSalir = new QPushButton(this);
  m_bSalir->setObjectName(QStringLiteral("BSalir"));
  for (QPushButton* b : {m_bCambiar, m_bParar, m_bSalir}) {
    b->setAutoDefault(true);
    b->setMinimumWidth(100);
  }
  auto* botones = new QHBoxLayout;
  botones->addWidget(m_bCambiar);
  botones->addWidget(m_bParar);
  botones->addStretch(1);
  botones->addWidget(m_bSalir);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(m_nEstado);
  capa->addStretch(1);
  capa->addWidget(m_barra);
  capa->addWidget(m_nFase);
  capa->addLayout(botones);
  setTabOrder(m_bCambiar, m_bParar);
  setTabOrder(m_bParar, m_bSalir);

  Traduccion.CargarIniciales(kForm, this);
  setWindowTitle(TituloConAyuda(M(1)));
  PonerContextoAyuda(this, AyudaClaveArchivo);

  connect(m_bCambiar, &QPushButton::clicked, this, &MClaveArchivo::CambiarClave);
  connect(m_bParar, &QPushButton::clicked, this, &MClaveArchivo::Parar);
  connect(m_bSalir, &QPushButton::clicked, this, &MClaveArchivo::Cerrar);
  MostrarEstado();
  // Comes after the buttons have been created, since PonerControles uses all three without
  // checking them.
  PonerTrabajando(false);
}

void MClaveArchivo::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Size and position are set on the first show only; later shows keep whatever the user has made
  // of them.
  if (m_colocado) return;
  m_colocado = true;
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  // Inside the main window it is the MDI frame that has to be resized; shown alone, the screen
  // resizes itself. The minimum is about 80 average characters by 14 lines, so it follows the
  // font.
  QWidget* marco = sub ? static_cast<QWidget*>(sub) : this;
  const QFontMetrics fm(font());
  marco->resize(qMax(marco->sizeHint().width(), fm.averageCharWidth() * 80),
                qMax(marco->sizeHint().height(), fm.lineSpacing() * 14));
  CentrarEnArea(sub);
  m_bCambiar->setFocus();
}

QString MClaveArchivo::TextoEstado() const { return m_nEstado->text(); }

// Reads the key in use afresh, so it has to be called again whenever a change may have replaced
// that key.
void MClaveArchivo::MostrarEstado() {
  const bd::cifrado::Llave actual = bd::cifrado::LlaveActual();
  const QString identidad = bd::cifrado::TextoSal(SalArchivo());
  m_nEstado->setText(actual.Antigua() ? M(2).arg(identidad) : M(3).arg(identidad));
}

// Stop is available only during the work, and the other two buttons only outside it.
void MClaveArchivo::PonerControles(bool trabajando) {
  m_bCambiar->setEnabled(!trabajando);
  m_bParar->setEnabled(trabajando);
  m_bSalir->setEnabled(!trabajando);
  if (!trabajando) m_bCambiar->setFocus();
}

// Returns false on every path that leaves the key as it was: already working, cancelled, invalid
// key, same key, not confirmed, or a change that did not finish.
bool MClaveArchivo::CambiarClave() {
  if (Trabajando()) return false;
  FClaveNueva caja(Traduccion.Idioma(), this);
  caja.PonerParaCambio(M(10), M(11), M(12));
  // Without a secret store the new key cannot be remembered here.
  {
    // Only the returned state matters here; the keys read are dropped. The query is made before
    // the box opens so that the option to remember is already withdrawn when the user sees it.
    QList<bd::cifrado::Llave> guardadas;
    const QByteArray sal = SalArchivo();
    if (LeerLlavesArchivo(sal, guardadas, EsperaConsultaAlmacenMs) == EstadoAlmacen::SinAlmacen)
      caja.PermitirRecordar(false);
  }
  if (caja.exec() != QDialog::Accepted) return false;
  QString frase = caja.TomarFrase();
  const bool recordar = caja.Recordar();
  // The derivation runs on this thread and blocks the window, hence the wait cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bd::cifrado::Llave nueva = bd::cifrado::DerivarLlave(frase, SalArchivo());
  QApplication::restoreOverrideCursor();
  // From here on every return goes through this, so the typed passphrase is wiped whatever the
  // outcome.
  const auto olvidar = [&frase](bool r) {
    bd::cifrado::Borrar(frase);
    return r;
  };
  if (!nueva.Valida()) return olvidar(false);
  // Typing the current passphrase again derives the same key from the same Sal; the user is told,
  // and no change is started.
  if (nueva == bd::cifrado::LlaveActual()) {
    Mensaje(M(8), QMessageBox::Information, M(1));
    return olvidar(false);
  }
  if (Mensaje(M(4), QMessageBox::Question, M(1), QMessageBox::Yes | QMessageBox::No) !=
      QMessageBox::Yes)
    return olvidar(false);
  // The passphrase has to outlive the change, because the recovery sheet needs its text; it is
  // wiped just after.
  const bool hecho = CambiarA(nueva, recordar);
  // The sheet with the new key: the old one no longer opens the archive.
  if (hecho) OfrecerHojaRecuperacion(frase, Conexion.Ruta(), nueva.Sal, M(13));
  return olvidar(hecho);
}

// Expects a valid key, which CambiarClave has checked. True means that the change finished, even
// if the screen was asked to close meanwhile.
bool MClaveArchivo::CambiarA(const bd::cifrado::Llave& nueva, bool recordar) {
  // A copy taken now, because loading the keys after the change may replace the current one, and
  // the old key is still needed to settle the store.
  const bd::cifrado::Llave actual = bd::cifrado::LlaveActual();
  const QString ruta = Conexion.Ruta();
  // With a server there is no folder of volumes to pass on, so the path stays empty.
  const QString carpeta = Conexion.EsServidor() ? QString() : RutaVolumenes();
  const QByteArray sal = nueva.Sal;
  // Both keys in the store while the change runs: a start after a cut opens with either.
  if (recordar) {
    // The new key goes first, and the old one is added only if it belongs to the archive, not if
    // it is the shared one. If the change is left pending, or the archive does not reopen, neither
    // branch below applies and both keys stay stored.
    QList<bd::cifrado::Llave> ambas{nueva};
    if (!actual.Antigua()) ambas.append(actual);
    GuardarLlavesArchivo(sal, ambas);
  }
  PonerTrabajando(true);
  ResultadoCambioClave r;
  {
    // Lives until the end of this block, so the worker resumes only after the shared connection
    // has been opened again.
    std::optional<PausaTextos> pausa(std::in_place);  // the text's worker writes to the archive
    Conexion.Cerrar();
    bd::SoltarConexiones();
    r = CambiarClaveArchivo(ruta, carpeta, nueva, [this](int porcentaje, const QString& detalle) {
      m_barra->setValue(porcentaje);
      m_nFase->setText(detalle);
      // Lets the window repaint and a click on Stop arrive; without it ParadaPedida could not
      // change while the work holds this thread. Returning false asks the change to stop.
      QApplication::processEvents();
      return !ParadaPedida();
    });
    // The shared connection again, on the file as it is now, with whichever key opens it.
    Conexion.Abrir(ruta);
    // Reopening may fail, and the keys can be loaded only through an open connection.
    if (Conexion.Abierta()) CargarLlavesArchivo(Conexion);
  }
  PonerTrabajando(false);
  m_barra->setValue(r.Hecho ? 100 : 0);
  m_nFase->setText(QString());
  // The store as the archive is now: the new key once the change is done; the old one alone
  // when nothing of the change is left to finish.
  if (recordar && r.Hecho) GuardarLlavesArchivo(sal, {nueva});
  else if (recordar && Conexion.Abierta() && !HayCambioClavePendiente(Conexion))
    actual.Antigua() ? BorrarLlavesArchivo(sal) : GuardarLlavesArchivo(sal, {actual});
  MostrarEstado();
  // If a close was asked for during the work, it happens now and no message follows. Only the
  // local result is used from here.
  if (CerrarSiSePidio()) return r.Hecho;
  // A stop the user asked for is shown as information; any other failure is shown as critical,
  // under a different title.
  if (!r.Hecho) {
    Mensaje(r.Informe, r.Parado ? QMessageBox::Information : QMessageBox::Critical,
            r.Parado ? M(1) : Traduccion.SustMen(0, 3));
    return false;
  }
  Mensaje(r.Informe + QStringLiteral("\n\n") + M(5), QMessageBox::Information, M(1));
  // The old entry is removed only if it is filed under another Sal. With the same one, the new key
  // has already taken its place, and deleting it would lose the key just stored.
  if (recordar && !actual.Antigua() && actual.Sal != sal) BorrarLlavesArchivo(actual.Sal);
  return true;
}
