/*
 * Makes a backup of the archive or brings one back, the mode being fixed by the constructor's
 * flag. Ejecutar reads the folder and goes either to Copiar, which leaves the shared connection
 * open, or to Restaurar, which runs its work inside ConArchivoCerrado with that connection closed.
 * Avance links the long jobs to the window: it moves the bar, handles events and answers whether
 * to go on. Those events can destroy the screen, so the jobs test a QPointer once the engine
 * returns. Widgets that belong to one mode stay null in the other, and the shared methods test for
 * that.
 */
#include "app/MCopiaSeguridad.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <tuple>

#include "app/CopiaOrdenes.h"
#include "base/Estado.h"
#include "base/Registro.h"
#include "data/EsquemaBDD.h"
#include "maintenance/ComprobacionArchivo.h"
#include "maintenance/CopiaSeguridad.h"
#include "maintenance/Restauracion.h"
#include "platform/db/Conexion.h"
#include "recognition/TrabajoReconocimiento.h"
#include "ui/ContextoAyuda.h"
#include "ui/MarcoPrincipal.h"
#include "ui/Mensajes.h"
#include "volumes/VolumenesImagen.h"

namespace {

constexpr int kForm = 309;
QString M(int n) { return Traduccion.SustMen(kForm, qint16(n)); }

// The folder of the backups, remembered for the next time.
const QString ClaveCarpeta = QStringLiteral("DirCopias");

}  // namespace

MCopiaSeguridad::MCopiaSeguridad(bool restaurar, QWidget* parent)
    : PantallaTrabajo(parent), m_restaurar(restaurar) {
  setObjectName(restaurar ? QStringLiteral("MRestaurar") : QStringLiteral("MCopiaSeguridad"));
  setAttribute(Qt::WA_DeleteOnClose);
  ConstruirMarco({.Parar = Parada::BotonPropio});
  QVBoxLayout* capa = Columna();
  m_lExplicacion = new QLabel(this);
  m_lExplicacion->setObjectName(QStringLiteral("LExplicacion"));
  m_lExplicacion->setWordWrap(true);
  m_lCarpeta = new QLabel(this);
  m_lCarpeta->setObjectName(QStringLiteral("LCarpeta"));
  m_tCarpeta = new QLineEdit(this);
  m_tCarpeta->setObjectName(QStringLiteral("TCarpeta"));
  m_lCarpeta->setBuddy(m_tCarpeta);
  m_bExaminar = NuevoBoton("BExaminar");
  m_bIniciar = NuevoBoton("BIniciar");

  auto* rejilla = new QGridLayout;
  rejilla->addWidget(m_lCarpeta, 0, 0);
  rejilla->addWidget(m_tCarpeta, 0, 1);
  rejilla->addWidget(m_bExaminar, 0, 2);
  rejilla->setColumnStretch(1, 1);
  capa->addWidget(m_lExplicacion);
  capa->addSpacing(8);
  capa->addLayout(rejilla);
  if (!restaurar) {
    // How unchanged files are told and how many backups are kept: the user sees both before a
    // backup, and can ask for a whole comparison now.
    m_nVerificacion = new QLabel(this);
    m_nVerificacion->setObjectName(QStringLiteral("NVerificacion"));
    m_nVerificacion->setWordWrap(true);
    m_chVerificar = new QCheckBox(this);
    m_chVerificar->setObjectName(QStringLiteral("ChVerificar"));
    const RetencionCopias retencion = LeerRetencion();
    auto* guardar = new QGridLayout;
    int fila = 0;
    // Each tuple joins the address of a member, its object name, the stored value and a message
    // number, so one body builds the three rows. The member is assigned through the pointer, and
    // fila goes down one row once the second column is placed.
    for (auto [caja, nombre, valor, texto] :
         {std::tuple{&m_tRecientes, "TCopiasRecientes", retencion.Ultimas, 58},
          std::tuple{&m_tSemanales, "TCopiasSemanales", retencion.Semanales, 59},
          std::tuple{&m_tMensuales, "TCopiasMensuales", retencion.Mensuales, 60}}) {
      *caja = new QSpinBox(this);
      (*caja)->setObjectName(QLatin1String(nombre));
      (*caja)->setRange(0, 999);
      (*caja)->setValue(valor);
      auto* etiqueta = new QLabel(M(texto), this);
      etiqueta->setBuddy(*caja);
      guardar->addWidget(etiqueta, fila, 0);
      guardar->addWidget(*caja, fila++, 1);
    }
    // The empty third column takes the spare width, which keeps the boxes next to their labels.
    guardar->setColumnStretch(2, 1);
    m_lRetencion = new QLabel(M(61), this);
    m_lRetencion->setObjectName(QStringLiteral("LRetencion"));
    m_lRetencion->setWordWrap(true);
    m_chVerificar->setText(M(50));
    capa->addSpacing(8);
    capa->addWidget(m_nVerificacion);
    capa->addWidget(m_chVerificar);
    capa->addSpacing(8);
    capa->addLayout(guardar);
    capa->addWidget(m_lRetencion);
    // Connected before the stored folder is put in the field below, so that text already updates
    // the schedule.
    connect(m_tCarpeta, &QLineEdit::textChanged, this, &MCopiaSeguridad::MostrarCalendario);
  }
  // Creates the widgets of the restore mode; it has to come before PonerControles runs, which
  // tests those pointers.
  if (restaurar) ConstruirRestauracion(capa);
  capa->addSpacing(8);
  PonerProgreso();
  capa->addStretch(1);
  PonerBotones(Fila::Derecha, {m_bIniciar});
  setTabOrder(m_tCarpeta, m_bExaminar);
  // The check box exists only when backing up; without it the tab order goes straight from the
  // browse button to the start button.
  if (m_chVerificar) {
    setTabOrder(m_bExaminar, m_chVerificar);
    setTabOrder(m_chVerificar, m_tRecientes);
    setTabOrder(m_tRecientes, m_tSemanales);
    setTabOrder(m_tSemanales, m_tMensuales);
    setTabOrder(m_tMensuales, m_bIniciar);
  } else {
    setTabOrder(m_bExaminar, m_bIniciar);
  }
  setTabOrder(m_bIniciar, BotonParar());
  setTabOrder(BotonParar(), BotonSalir());

  Rotular(kForm, restaurar ? M(8) : M(1), AyudaComprobar);
  if (restaurar) {
    m_lExplicacion->setText(M(9));
    m_lCarpeta->setText(M(10));
    m_bIniciar->setText(M(11));
  }
  const QString guardada = LeerClaveReg(ClaveCarpeta);
  // The text -1 is taken as no folder stored, and the field then stays empty.
  if (guardada != QLatin1String("-1")) m_tCarpeta->setText(QDir::toNativeSeparators(guardada));

  connect(m_bExaminar, &QPushButton::clicked, this, &MCopiaSeguridad::Examinar);
  connect(m_bIniciar, &QPushButton::clicked, this, &MCopiaSeguridad::Ejecutar);
  connect(m_tCarpeta, &QLineEdit::returnPressed, this, &MCopiaSeguridad::Ejecutar);
  PonerTrabajando(false);
  // With no stored folder textChanged never fired, so the schedule is written here for the empty
  // field.
  MostrarCalendario();
}

// The text depends on how many backups CopiasHastaVerificacion gives for the folder. A 0, also
// used for an empty field, has a message of its own; a 3 is shown as 4, since the number in the
// text is one higher than the count.
void MCopiaSeguridad::MostrarCalendario() {
  // The label is built only in the backup mode.
  if (!m_nVerificacion) return;
  const QString carpeta = QDir::fromNativeSeparators(m_tCarpeta->text().trimmed());
  const int faltan = carpeta.isEmpty() ? 0 : CopiasHastaVerificacion(QDir(carpeta).absolutePath());
  m_nVerificacion->setText(faltan == 0 ? M(49).arg(CopiasEntreVerificaciones)
                                       : M(48).arg(CopiasEntreVerificaciones).arg(faltan + 1));
}

void MCopiaSeguridad::PonerCarpeta(const QString& carpeta) {
  m_tCarpeta->setText(QDir::toNativeSeparators(carpeta));
}

// The explanation wraps, so its height depends on its width: fixing a minimum of 70 average
// characters first (560 pixels at 8 each) gives adjustSize a sensible shape to fit.
void MCopiaSeguridad::Medir(QWidget* marco) {
  m_lExplicacion->setMinimumWidth(fontMetrics().averageCharWidth() * 70);
  marco->adjustSize();
}

QWidget* MCopiaSeguridad::FocoInicial() { return m_tCarpeta; }

// The dialog starts at the folder typed so far. Cancelling leaves the field alone, and a choice
// goes through PonerCarpeta to get the platform's separators.
void MCopiaSeguridad::Examinar() {
  QFileDialog dialogo(this, M(38), QDir::fromNativeSeparators(m_tCarpeta->text()));
  dialogo.setObjectName(QStringLiteral("DialogoCarpeta"));
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setFileMode(QFileDialog::Directory);
  dialogo.setOption(QFileDialog::ShowDirsOnly);
  if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
    PonerCarpeta(dialogo.selectedFiles().first());
}

void MCopiaSeguridad::PonerControles(bool trabajando) {
  // These three exist in both modes and need no null test.
  for (QWidget* w : std::initializer_list<QWidget*>{m_tCarpeta, m_bExaminar, m_bIniciar})
    w->setEnabled(!trabajando);
  // This list mixes widgets of both modes, so in either mode some of the pointers are null and are
  // skipped.
  for (QWidget* w : std::initializer_list<QWidget*>{m_chVerificar, m_tRecientes, m_tSemanales,
                                                    m_tMensuales, m_listaApartados, m_bDescartar,
                                                    m_bReponer, m_bDocumentos, m_bEnCarpeta})
    if (w) w->setEnabled(!trabajando);
  // Nothing kept aside, nothing to discard or put back.
  if (m_listaApartados && m_listaApartados->count() == 0)
    for (QPushButton* b : {m_bDescartar, m_bReponer}) b->setEnabled(false);
  // The bar goes back to zero when a job starts and is left alone when it ends, so the result
  // stays visible.
  if (trabajando) Barra()->setValue(0);
}

// Called by the long jobs as they advance; false tells them to stop. A negative percentage means
// the extent is unknown: a range of 0 to 0 makes Qt show a busy bar, and the next call with a real
// percentage brings the 0 to 100 range back.
bool MCopiaSeguridad::Avance(int porcentaje, const QString& detalle) {
  if (porcentaje < 0) {
    Barra()->setRange(0, 0);
  } else {
    Barra()->setRange(0, 100);
    Barra()->setValue(porcentaje);
  }
  if (!detalle.isEmpty()) Fase()->setText(detalle);
  // The job runs on this thread, so without this call the window would not repaint and a click on
  // the stop button would not be seen until the end.
  QCoreApplication::processEvents();
  return !ParadaPedida();
}

// Entry for the start button, for Enter in the folder field and for outside callers. The folder is
// trimmed and made absolute, so a relative name such as copias is taken from the current
// directory.
bool MCopiaSeguridad::Ejecutar() {
  if (Trabajando()) return false;
  const QString carpeta = QDir::fromNativeSeparators(m_tCarpeta->text().trimmed());
  // Refused before the path is built, because an empty QDir means the current directory and the
  // job would run on that.
  if (carpeta.isEmpty()) {
    Mensaje(M(40), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    m_tCarpeta->setFocus();
    return false;
  }
  return m_restaurar ? Restaurar(QDir(carpeta).absolutePath())
                     : Copiar(QDir(carpeta).absolutePath());
}

// Needs the widgets of the backup mode, which it reads without a null test; Ejecutar comes here
// only when m_restaurar is false.
bool MCopiaSeguridad::Copiar(const QString& carpeta) {
  OpcionesCopia opciones;
  opciones.Verificar = m_chVerificar->isChecked();
  opciones.Retencion.Ultimas = m_tRecientes->value();
  opciones.Retencion.Semanales = m_tSemanales->value();
  opciones.Retencion.Mensuales = m_tMensuales->value();
  // What the user set is what the next backups keep too, the scheduled ones among them.
  GrabarRetencion(opciones.Retencion);
  // Must exist before the job starts, so that it notices the screen being deleted by an event
  // handled on the way.
  QPointer<MCopiaSeguridad> vivo(this);
  PonerTrabajando(true);
  const ResultadoCopiaSeguridad r = HacerCopiaSeguridad(
      Conexion.Ruta(), RutaVolumenes(), carpeta,
      [this, vivo](int porcentaje, const QString& d) { return vivo && Avance(porcentaje, d); },
      opciones);
  // The backup's outcome holds with or without a window, so it is still returned; only the
  // messages and the remembered folder are skipped.
  if (!vivo) return r.Hecha;
  PonerTrabajando(false);
  // The last progress call may have left the bar in its busy state, where a value of 100 would
  // show nothing.
  Barra()->setRange(0, 100);
  // The backup just tried may have changed how many are left until the next whole comparison.
  MostrarCalendario();
  if (!r.Hecha) {
    Fase()->clear();
    // A stop the user asked for is reported as information, not as an error, though both return
    // false.
    Mensaje(r.Informe, r.Parada ? QMessageBox::Information : QMessageBox::Critical,
            r.Parada ? M(1) : Traduccion.SustMen(0, 3));
    return false;
  }
  // The folder is remembered only after a backup that was done, so a mistyped one does not come
  // back next time.
  GrabarClaveReg(ClaveCarpeta, carpeta);
  // The whole comparison is a request for one backup; the next starts without it unless it is
  // ticked again.
  m_chVerificar->setChecked(false);
  Barra()->setValue(100);
  Fase()->setText(QDir::toNativeSeparators(r.Carpeta));
  // A backup can be done and still report damage: the user gets a warning, and the method returns
  // true all the same.
  Mensaje(r.Informe, r.Danos() ? QMessageBox::Warning : QMessageBox::Information, M(1));
  return true;
}

// Checks everything it can while the archive is still open, asks for confirmation, then runs the
// restore once, or twice if the backup has damaged volumes and the user accepts going on without
// them.
bool MCopiaSeguridad::Restaurar(const QString& carpeta) {
  // The folder of the backups stands for its latest.
  QString copia = carpeta;
  // A folder without a manifest is not itself a backup. If it holds no backup either, copia stays
  // as typed and reading the manifest below gives the error.
  if (!QFileInfo::exists(QDir(copia).filePath(NombreManifiesto))) {
    const QString ultima = UltimaCopia(carpeta);
    if (!ultima.isEmpty()) copia = ultima;
  }
  QList<EntradaManifiesto> entradas;
  QString fallo;
  // Read here to find an unusable backup before any screen is closed; the entries are not used
  // again in this method.
  if (!LeerManifiesto(copia, entradas, &fallo)) {
    Mensaje(fallo, QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return false;
  }
  if (bd::HayServidor()) {
    Mensaje(M(36), QMessageBox::Information, M(8));
    return false;
  }
  if (Mensaje(M(37).arg(QDir::toNativeSeparators(copia)), QMessageBox::Question,
              Traduccion.SustMen(0, 7), QMessageBox::Yes | QMessageBox::No,
              QMessageBox::No) != QMessageBox::Yes)
    return false;
  QPointer<MCopiaSeguridad> vivo(this);
  OpcionesRestauracion opciones;
  ResultadoRestauracion r;
  // Ends after two passes at most. The first runs with SinDanados false; if it reports damaged
  // volumes and the user accepts, the flag turns true and the test after the second pass leaves
  // the loop whatever the result.
  for (;;) {
    // Taken while the connection is open: the work below runs after it has been closed.
    const QString ruta = Conexion.Ruta();
    // False means a screen refused to close and no restore was run, so there is no result to
    // report.
    if (!ConArchivoCerrado(
            [&] {
              return RestaurarCopia(
                  copia, ruta, RutaVolumenes(),
                  [this, vivo](int porcentaje, const QString& d) {
                    return vivo && Avance(porcentaje, d);
                  },
                  opciones);
            },
            r))
      return false;
    // The shared connection has already been dealt with, so only this screen's own steps are
    // skipped.
    if (!vivo) return r.Hecha;
    // A backup with damaged volumes: the rest is restored once the user accepts the loss.
    if (r.Hecha || r.Parada || r.Danados.isEmpty() || opciones.SinDanados || !Conexion.Abierta())
      break;
    if (Mensaje(r.Informe + QStringLiteral("\n\n") + Traduccion.SustMen(320, 12),
                QMessageBox::Warning, M(8), QMessageBox::Yes | QMessageBox::No,
                QMessageBox::No) != QMessageBox::Yes)
      return false;
    opciones.SinDanados = true;
  }
  // ConArchivoCerrado has already told the user that the archive could not be opened, so no second
  // message follows.
  if (!Conexion.Abierta()) return false;
  if (!r.Hecha) {
    Fase()->clear();
    Mensaje(r.Informe, r.Parada ? QMessageBox::Information : QMessageBox::Critical,
            r.Parada ? M(8) : Traduccion.SustMen(0, 3));
    return false;
  }
  Barra()->setValue(100);
  // The file last checked is no news once the restore is done.
  Fase()->clear();
  // The restore may have put the replaced archive aside, so the list is read again.
  MostrarApartados();
  Mensaje(r.Informe, QMessageBox::Information, M(8));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Restoring

namespace {
// These texts come from another table than M's, so one number gives separate messages in each:
// R(36) is not M(36).
QString R(int n) { return Traduccion.SustMen(320, qint16(n)); }
}  // namespace

// Called by the constructor only in the restore mode. The pointers set here are what
// PonerControles and MostrarApartados test to know the mode.
void MCopiaSeguridad::ConstruirRestauracion(QVBoxLayout* capa) {
  auto* lApartados = new QLabel(R(18), this);
  lApartados->setObjectName(QStringLiteral("LApartados"));
  m_listaApartados = new QListWidget(this);
  m_listaApartados->setObjectName(QStringLiteral("ListaApartados"));
  lApartados->setBuddy(m_listaApartados);
  m_listaApartados->setMaximumHeight(fontMetrics().height() * 6);
  m_bDescartar = new QPushButton(R(19), this);
  m_bDescartar->setObjectName(QStringLiteral("BDescartar"));
  m_bReponer = new QPushButton(R(20), this);
  m_bReponer->setObjectName(QStringLiteral("BReponer"));
  m_bDocumentos = new QPushButton(R(36), this);
  m_bDocumentos->setObjectName(QStringLiteral("BDocumentos"));
  m_bEnCarpeta = new QPushButton(R(38), this);
  m_bEnCarpeta->setObjectName(QStringLiteral("BEnCarpeta"));
  auto* otras = new QHBoxLayout;
  otras->addWidget(m_bDocumentos);
  otras->addWidget(m_bEnCarpeta);
  otras->addStretch(1);
  auto* apartados = new QHBoxLayout;
  apartados->addWidget(m_listaApartados, 1);
  auto* acciones = new QVBoxLayout;
  acciones->addWidget(m_bReponer);
  acciones->addWidget(m_bDescartar);
  acciones->addStretch(1);
  apartados->addLayout(acciones);
  capa->addSpacing(8);
  capa->addLayout(otras);
  capa->addSpacing(8);
  capa->addWidget(lApartados);
  capa->addLayout(apartados);
  connect(m_bDescartar, &QPushButton::clicked, this, &MCopiaSeguridad::DescartarElegido);
  connect(m_bReponer, &QPushButton::clicked, this, &MCopiaSeguridad::ReponerElegido);
  // aceptado tells Cancel apart from an accepted answer; an accepted blank is also dropped, so the
  // codes reach the parser only with some text in them.
  connect(m_bDocumentos, &QPushButton::clicked, this, [this] {
    bool aceptado = false;
    const QString codigos =
        QInputDialog::getText(this, R(36), R(37), QLineEdit::Normal, QString(), &aceptado);
    if (aceptado && !codigos.trimmed().isEmpty()) RestaurarDocumentosDe(codigos);
  });
  // The folder picked here is the destination; the backup to read is still the one named in the
  // screen's folder field.
  connect(m_bEnCarpeta, &QPushButton::clicked, this, [this] {
    QFileDialog dialogo(this, M(38));
    dialogo.setObjectName(QStringLiteral("DialogoCarpetaAparte"));
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setFileMode(QFileDialog::Directory);
    dialogo.setOption(QFileDialog::ShowDirsOnly);
    if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
      RestaurarEnOtraCarpeta(dialogo.selectedFiles().first());
  });
  MostrarApartados();
}

// Rebuilds the list from what ArchivosApartados gives now, so it is called after each operation
// that may add or remove a kept archive.
void MCopiaSeguridad::MostrarApartados() {
  if (!m_listaApartados) return;
  m_listaApartados->clear();
  if (!Conexion.Abierta() || Conexion.EsServidor()) return;
  for (const ArchivoApartado& a : ArchivosApartados(Conexion.Ruta(), RutaVolumenes())) {
    // The stamp's first 15 characters are read as eight digits of date, a hyphen and six of time.
    // One that does not parse is shown as it stands.
    const QDateTime fecha =
        QDateTime::fromString(a.Sello.left(15), QStringLiteral("yyyyMMdd-HHmmss"));
    auto* item = new QListWidgetItem(
        QStringLiteral("%1  (%2)")
            .arg(fecha.isValid() ? QLocale().toString(fecha, QLocale::ShortFormat) : a.Sello,
                 TextoTamano(a.Bytes)),
        m_listaApartados);
    // The full stamp travels with the row, because the visible text is in the user's locale and
    // cannot be matched back to an archive.
    item->setData(Qt::UserRole, a.Sello);
  }
  // Selecting the first row gives both buttons something to act on at once.
  if (m_listaApartados->count() > 0) m_listaApartados->setCurrentRow(0);
  m_bDescartar->setEnabled(m_listaApartados->count() > 0);
  m_bReponer->setEnabled(m_listaApartados->count() > 0);
}

// Follows the same rule as Restaurar: a folder with a manifest is the backup, otherwise its latest
// one is. When there is none, the folder itself is returned, so the result is not proof that a
// backup exists.
QString MCopiaSeguridad::CopiaElegida() const {
  const QString carpeta =
      QDir(QDir::fromNativeSeparators(m_tCarpeta->text().trimmed())).absolutePath();
  if (QFileInfo::exists(QDir(carpeta).filePath(NombreManifiesto))) return carpeta;
  const QString ultima = UltimaCopia(carpeta);
  return ultima.isEmpty() ? carpeta : ultima;
}

bool MCopiaSeguridad::ConArchivoCerrado(const std::function<ResultadoRestauracion()>& trabajo,
                                        ResultadoRestauracion& r) {
  // Nothing of this program may hold the archive's files while they are replaced: the other
  // screens close (each may keep a change it has in hand by refusing), then the connections.
  if (MarcoPrincipal* marco = MarcoPrincipal::Actual()) {
    // If one screen refuses, the ones before it stay closed, but the recognition, the volumes and
    // the connection have not been touched yet. This screen is skipped because the work reports to
    // it.
    for (QMdiSubWindow* sub : marco->Area()->subWindowList()) {
      if (sub->widget() == this) continue;
      if (!sub->close()) return false;
    }
  }
  // The recognition's threads too: a paused worker touches no file, and it opens the archive
  // anew for each document once it goes on.
  TrabajoReconocimiento* reconocimiento = TrabajoReconocimiento::Actual();
  if (reconocimiento) reconocimiento->Pausar(true);
  // Kept because the connection is closed next, and the path is needed to open it again and for
  // the error message.
  const QString ruta = Conexion.Ruta();
  SoltarVolumenes();
  Conexion.Cerrar();
  QPointer<MCopiaSeguridad> vivo(this);
  PonerTrabajando(true);
  // The work may handle events and lose the window, but r belongs to the caller, so the result can
  // be stored either way.
  r = trabajo();
  // Volumes taken up during the work are let go too, before the archive is opened again.
  SoltarVolumenes();
  // Compared with the current one because it may have ended or been replaced during the work; the
  // old pointer is used only when it is still the same.
  if (reconocimiento && reconocimiento == TrabajoReconocimiento::Actual())
    reconocimiento->Pausar(false);
  // The archive is open again whatever happened: the restored one, or the one put back.
  const bool abierta = Conexion.Abrir(ruta) == bd::Apertura::Abierta;
  // Only an opened archive can be prepared. This comes before the test on the screen, since the
  // rest of the program shares the connection.
  if (abierta) PrepararBDDPrincipal(Conexion);
  // True says that the work ran, not that it succeeded: callers look at r and at
  // Conexion.Abierta() for that.
  if (!vivo) return true;
  PonerTrabajando(false);
  Barra()->setRange(0, 100);
  if (!abierta)
    Mensaje(M(43).arg(QDir::toNativeSeparators(ruta)), QMessageBox::Critical,
            Traduccion.SustMen(0, 3));
  return true;
}

void MCopiaSeguridad::DescartarElegido() {
  QListWidgetItem* item = m_listaApartados->currentItem();
  if (!item) return;
  // The archive is looked up again by its stamp instead of trusting the row, which may be out of
  // date; if it is no longer there, nothing is discarded and the list is just refreshed.
  for (const ArchivoApartado& a : ArchivosApartados(Conexion.Ruta(), RutaVolumenes())) {
    if (a.Sello != item->data(Qt::UserRole).toString()) continue;
    if (Mensaje(R(28).arg(item->text(),
                          QDir::toNativeSeparators(a.Carpetas.join(QStringLiteral(", ")))),
                QMessageBox::Question, Traduccion.SustMen(0, 7), QMessageBox::Yes | QMessageBox::No,
                QMessageBox::No) != QMessageBox::Yes)
      return;
    QString fallo;
    if (!DescartarApartado(a, Conexion.Ruta(), &fallo))
      Mensaje(fallo, QMessageBox::Critical, Traduccion.SustMen(0, 3));
  }
  MostrarApartados();
}

void MCopiaSeguridad::ReponerElegido() {
  QListWidgetItem* item = m_listaApartados->currentItem();
  // Unlike discarding, this closes and reopens the archive, so it must not start inside another
  // job.
  if (!item || Trabajando()) return;
  for (const ArchivoApartado& a : ArchivosApartados(Conexion.Ruta(), RutaVolumenes())) {
    if (a.Sello != item->data(Qt::UserRole).toString()) continue;
    if (Mensaje(R(29).arg(item->text()), QMessageBox::Question, Traduccion.SustMen(0, 7),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
    QPointer<MCopiaSeguridad> vivo(this);
    // The lambda below runs with the connection closed, so it uses this copy of the path.
    const QString ruta = Conexion.Ruta();
    ResultadoRestauracion r;
    // Stops without a message both when a screen refused to close and when this one was deleted
    // during the work, since no member may be touched then.
    if (!ConArchivoCerrado([&] { return ReponerApartado(a, ruta, RutaVolumenes()); }, r) || !vivo)
      return;
    MostrarApartados();
    // When the archive could not be opened again the user has already been told, so the result is
    // left unsaid.
    if (Conexion.Abierta())
      Mensaje(r.Informe, r.Hecha ? QMessageBox::Information : QMessageBox::Critical,
              r.Hecha ? M(8) : Traduccion.SustMen(0, 3));
    // The list being walked describes the state before the change, so the loop ends with the first
    // match.
    return;
  }
}

// Takes codes separated by commas: 12, 15,,20 gives 12, 15 and 20. All are parsed before any
// document is restored, so a single bad one refuses the whole text.
bool MCopiaSeguridad::RestaurarDocumentosDe(const QString& texto) {
  QList<qint64> codigos;
  for (const QString& t : texto.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 c = t.trimmed().toLongLong(&ok);
    // Zero, negatives and words are refused, and so is a part made only of spaces, which is not
    // skipped as an empty one is.
    if (!ok || c <= 0) {
      Mensaje(R(40).arg(texto), QMessageBox::Critical, Traduccion.SustMen(0, 3));
      return false;
    }
    codigos.append(c);
  }
  const QString copia = CopiaElegida();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The first call passes false; if it comes back not done with a list of existing codes, the user
  // is asked about them and only a yes repeats the call with true.
  ResultadoRestauracion r = RestaurarDocumentos(copia, codigos, false);
  // Override cursors stack, so each one set is taken off before a message box appears.
  QApplication::restoreOverrideCursor();
  if (!r.Hecha && !r.Existentes.isEmpty()) {
    QStringList t;
    for (qint64 c : std::as_const(r.Existentes)) t.append(QString::number(c));
    if (Mensaje(R(42).arg(t.join(QStringLiteral(", "))), QMessageBox::Question, R(36),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    r = RestaurarDocumentos(copia, codigos, true);
    QApplication::restoreOverrideCursor();
  }
  Mensaje(r.Informe, r.Hecha ? QMessageBox::Information : QMessageBox::Critical,
          r.Hecha ? R(36) : Traduccion.SustMen(0, 3));
  return r.Hecha;
}

// Runs without ConArchivoCerrado: the other screens and the shared connection stay open while the
// backup is restored to the folder given.
bool MCopiaSeguridad::RestaurarEnOtraCarpeta(const QString& carpeta) {
  QPointer<MCopiaSeguridad> vivo(this);
  PonerTrabajando(true);
  const ResultadoRestauracion r = RestaurarEnCarpeta(
      CopiaElegida(), carpeta,
      [this, vivo](int porcentaje, const QString& d) { return vivo && Avance(porcentaje, d); });
  // The outcome is returned even if the screen was closed meanwhile, but no widget is touched and
  // no message shown.
  if (!vivo) return r.Hecha;
  PonerTrabajando(false);
  Mensaje(r.Informe, r.Hecha ? QMessageBox::Information : QMessageBox::Critical,
          r.Hecha ? M(8) : Traduccion.SustMen(0, 3));
  return r.Hecha;
}
