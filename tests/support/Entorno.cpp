/*
 * Gives a test a throwaway home, a fresh main database in it or on a test server, and helpers that
 * deal with modal boxes. The environment, the settings path, the default locale and the shared
 * connection belong to the whole process, so two homes alive at once would overwrite each other's.
 * The modal helpers poll on a timer because exec() blocks the test's own code while its event loop
 * still delivers timeouts.
 */
#include "support/Entorno.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <cstdio>

#include "app/ModuloMain.h"
#include "data/EsquemaBDD.h"
#include "base/Registro.h"
#include "platform/db/ClaveCifrado.h"
#include "platform/db/Conexion.h"
#include "platform/db/ConexionesGuardadas.h"
#include "support/ServidorPrueba.h"

EntornoPrueba::EntornoPrueba(qint16 idioma) {
  m_dataAnterior = qgetenv("XDG_DATA_HOME");
  m_configAnterior = qgetenv("XDG_CONFIG_HOME");
  // An unset TMPDIR and an empty one read the same through qgetenv, so whether it was set is kept
  // apart.
  m_habiaTmp = qEnvironmentVariableIsSet("TMPDIR");
  m_tmpAnterior = qgetenv("TMPDIR");
  QDir(m_dir.path()).mkpath(QStringLiteral("share"));
  QDir(m_dir.path()).mkpath(QStringLiteral("config"));
  qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/share")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
  // The settings store reads its folder once per process; tell it where this home is.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     m_dir.path() + QStringLiteral("/config"));
  QLocale::setDefault(QLocale(idioma == 0 ? QLocale::Catalan : QLocale::Spanish, QLocale::Spain));
  Traduccion.IniIdioma(idioma);
  Traduccion.CargarIdioma();
}

EntornoPrueba::~EntornoPrueba() {
  // The connections go first: the folder is removed when m_dir is destroyed, after this body, and
  // files in it should not be open then.
  Conexion.Cerrar();
  bd::SoltarConexiones();
  bd::PonerServidor(QString());
  qputenv("XDG_DATA_HOME", m_dataAnterior);
  qputenv("XDG_CONFIG_HOME", m_configAnterior);
  if (m_habiaTmp)
    qputenv("TMPDIR", m_tmpAnterior);
  else
    qunsetenv("TMPDIR");
}

bool EntornoPrueba::EnServidor() {
  return qEnvironmentVariableIntValue("KARVOLENTA_PRUEBA_SERVIDOR") == 1;
}

namespace {

// One server for the whole test program, started the first time a test asks, and stopped when
// the application object goes.
ServidorPrueba* ServidorComun() {
  static ServidorPrueba* servidor = nullptr;
  if (!servidor) {
    servidor = new ServidorPrueba;
    qAddPostRoutine([] {
      // A post routine is a plain function pointer, so the lambda captures nothing; it reaches the
      // server because the variable is static.
      delete servidor;
      servidor = nullptr;
    });
    // A server that failed to start is kept, not tried again: the error is told once and later
    // calls find it not valid.
    if (!servidor->Valido()) std::fprintf(stderr, "%s\n", qPrintable(servidor->Error()));
  }
  return servidor;
}

}  // namespace

bool EntornoPrueba::CrearBaseDatos(const QString& carpeta) {
  if (EnServidor()) {
    ServidorPrueba* servidor = ServidorComun();
    static int numero = 0;
    // A number per call, prueba1, prueba2 and so on, gives each test a database of its own on the
    // one shared server.
    const QString base = QStringLiteral("prueba%1").arg(++numero);
    if (!servidor->Valido() || !servidor->CrearBaseDatos(base)) return false;
    // Connections to the previous database are let go before the address changes.
    bd::SoltarConexiones();
    bd::PonerServidor(servidor->Uri(base));
    RutaBDD = PonerBarra(m_dir.path() + QStringLiteral("/bdd"));
    RutaTemp = PonerBarra(m_dir.path()) + QStringLiteral("temp/");
    QDir().mkpath(RutaTemp);
    FicheroImgTemp = RutaTemp + QStringLiteral("imgtemp.jpg");
    const QString ruta = bd::RutaServidor(NombreFicheroBDD);
    // A new archive on a server has a key of its own, as the files' have: its pages and texts
    // reach the server sealed under it.
    if (!bd::cifrado::HayLlaveActual() && !bd::cifrado::FraseEntorno().isEmpty())
      bd::cifrado::PonerLlaveActual(
          bd::cifrado::DerivarLlave(bd::cifrado::FraseEntorno(), bd::cifrado::SalNueva()));
    if (!CrearBDD(ruta)) return false;
    return Conexion.Abrir(ruta) == bd::Apertura::Abierta;
  }
  // The folder given counts only here; on a server it is ignored.
  const QString dir = carpeta.isEmpty() ? m_dir.path() + QStringLiteral("/bdd") : carpeta;
  QDir().mkpath(dir);
  const QString ruta = PonerBarra(dir) + NombreFicheroBDD;
  if (!CrearBDD(ruta)) return false;
  GrabarClaveReg(QStringLiteral("DirBDD"), PonerBarra(dir));
  RutaBDD = PonerBarra(dir);
  RutaTemp = PonerBarra(m_dir.path()) + QStringLiteral("temp/");
  QDir().mkpath(RutaTemp);
  FicheroImgTemp = RutaTemp + QStringLiteral("imgtemp.jpg");
  return Conexion.Abrir(ruta) == bd::Apertura::Abierta;
}

RespuestasModales::RespuestasModales() {
  m_reloj.setInterval(20);
  connect(&m_reloj, &QTimer::timeout, this, &RespuestasModales::Revisar);
  m_reloj.start();
}

void RespuestasModales::Boton(QMessageBox::StandardButton boton) {
  m_respuestas.append(Respuesta{boton, {}});
}

void RespuestasModales::Dialogo(Accion accion) {
  m_respuestas.append(Respuesta{QMessageBox::NoButton, std::move(accion)});
}

// Each tick answers at most one box. With no answer queued the box stays up until one is added.
void RespuestasModales::Revisar() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w || !w->isVisible() || m_respuestas.isEmpty()) return;
  if (w == m_ultimo) return;
  // A busy window (an import, a scan, a PDF) comes and goes on its own, and under load it may
  // still be up when the box the next answer is meant for is about to come: an answer for a
  // message box waits for one.
  if (!m_respuestas.first().accion && !qobject_cast<QMessageBox*>(w) &&
      w->inherits("DialogoTrabajo"))
    return;
  // Remembered so that the next tick, 20 ms on, does not spend another answer on a box still
  // closing.
  m_ultimo = w;
  const Respuesta r = m_respuestas.takeFirst();
  CajaVista vista;
  vista.Titulo = w->windowTitle();
  vista.Clase = QString::fromLatin1(w->metaObject()->className());
  if (auto* caja = qobject_cast<QMessageBox*>(w)) {
    vista.Texto = caja->text();
    vista.Icono = caja->icon();
    m_vistas.append(vista);
    if (m_vigia) m_vigia(vista);
    // A function queued for a dialog that meets a message box instead is not run: its NoButton
    // becomes Ok. A box without the wanted button is closed.
    QAbstractButton* b = caja->button(r.boton == QMessageBox::NoButton ? QMessageBox::Ok : r.boton);
    if (b) b->click();
    else caja->close();
    return;
  }
  m_vistas.append(vista);
  if (m_vigia) m_vigia(vista);
  if (r.accion) r.accion(w);
}

bool ConfigurarSane(const QString& carpeta, bool conPrueba, const QByteArray& opcionesPrueba) {
  QFile dll(carpeta + QStringLiteral("/dll.conf"));
  // With conPrueba false nothing is written and dll.conf is left empty, which names no backend.
  if (!dll.open(QIODevice::WriteOnly) || (conPrueba && dll.write("test\n") < 0)) return false;
  dll.close();
  if (!opcionesPrueba.isEmpty()) {
    QFile prueba(carpeta + QStringLiteral("/test.conf"));
    if (!prueba.open(QIODevice::WriteOnly) || prueba.write(opcionesPrueba) < 0) return false;
  }
  // Reached only when the writes succeeded, so a failure leaves the variable as it was.
  qputenv("SANE_CONFIG_DIR", QFile::encodeName(carpeta));
  return true;
}

CerradorCajas::CerradorCajas() {
  connect(&m_reloj, &QTimer::timeout, this, [this] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    m_vista = true;
    const auto* caja = qobject_cast<QMessageBox*>(w);
    std::fprintf(stderr, "caja: %s\n", caja ? caja->text().toUtf8().constData() : "(dialogo)");
    w->close();
  });
  m_reloj.start(20);
}
