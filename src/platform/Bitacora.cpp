/*
 * Sends the toolkit's messages through one handler that adds each accepted line to a file and
 * passes some on to the handler it replaced. AbrirBitacora sets folder, options and file under the
 * lock before it installs Escribir, which takes the same lock for every message and rotates the
 * file when needed. CerrarBitacora goes the other way: handler first, then file.
 */
#include "platform/Bitacora.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QThread>

Q_LOGGING_CATEGORY(lcPrograma, "karvolenta.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBd, "karvolenta.db", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVolumenes, "karvolenta.volumes", QtInfoMsg)
Q_LOGGING_CATEGORY(lcReconocimiento, "karvolenta.recognition", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMantenimiento, "karvolenta.maintenance", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTraspaso, "karvolenta.transfer", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDocumentos, "karvolenta.documents", QtInfoMsg)

namespace {

QMutex cerrojo;
QFile* fichero = nullptr;  // under the lock
QString carpetaActual;
OpcionesBitacora opcionesActuales;
QtMessageHandler anterior = nullptr;
bool instalado = false;

const char* Nivel(QtMsgType tipo) {
  switch (tipo) {
    case QtDebugMsg:
      return "debug";
    case QtInfoMsg:
      return "info";
    case QtWarningMsg:
      return "warning";
    case QtCriticalMsg:
      return "critical";
    case QtFatalMsg:
      return "fatal";
  }
  return "?";
}

QString Ruta(int n) {
  const QString base = QDir(carpetaActual).filePath(NombreBitacora());
  return n == 0 ? base : base + QLatin1Char('.') + QString::number(n);
}

// Takes no lock itself, nor does Rotar: the mutex is not recursive and their callers already hold
// it.
bool AbrirFichero() {
  auto* f = new QFile(Ruta(0));
  if (!f->open(QIODevice::WriteOnly | QIODevice::Append)) {
    delete f;
    return false;
  }
  f->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  fichero = f;
  return true;
}

// The oldest kept goes, each earlier one moves up a number, and a new file begins.
void Rotar() {
  delete fichero;
  fichero = nullptr;
  QFile::remove(Ruta(opcionesActuales.Anteriores));
  // From the highest number down, so that each name is free before a file moves to it: with 3
  // kept, .2 becomes .3, .1 becomes .2, then the current file becomes .1.
  for (int n = opcionesActuales.Anteriores - 1; n >= 0; --n)
    if (QFile::exists(Ruta(n))) QFile::rename(Ruta(n), Ruta(n + 1));
  if (opcionesActuales.Anteriores <= 0) QFile::remove(Ruta(0));
  AbrirFichero();
}

bool Propia(const char* categoria) {
  return categoria && qstrncmp(categoria, "karvolenta.", 11) == 0;
}

void Escribir(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
  const bool propia = Propia(contexto.category);
  bool eco = !propia;
  {
    // Held for the file and the options only; the echo runs after its release.
    QMutexLocker l(&cerrojo);
    eco = eco || opcionesActuales.Detallada;
    if (fichero && (propia || tipo != QtDebugMsg)) {
      const QByteArray linea =
          QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
          Nivel(tipo) + ' ' + (contexto.category ? contexto.category : "default") + " [" +
          QByteArray::number(quintptr(QThread::currentThreadId()), 16) + "] " +
          texto.toUtf8() + '\n';
      // An empty file takes even a line longer than the bound, since rotating would not make it
      // fit.
      if (fichero->size() > 0 && fichero->size() + linea.size() > opcionesActuales.BytesMaximos)
        Rotar();
      if (fichero) {
        fichero->write(linea);
        // Flushed line by line, so that the last ones survive if the program aborts.
        fichero->flush();
      }
    }
  }
  if (eco && anterior) anterior(tipo, contexto, texto);
}

}  // namespace

QString CarpetaBitacora(const QString& carpetaDatos) {
  return QDir(carpetaDatos).filePath(QStringLiteral("logs"));
}

bool AbrirBitacora(const QString& carpeta, const OpcionesBitacora& opciones) {
  if (carpeta.isEmpty() || !QDir().mkpath(carpeta)) return false;
  QFile::setPermissions(carpeta, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner);
  {
    QMutexLocker l(&cerrojo);
    delete fichero;
    fichero = nullptr;
    carpetaActual = carpeta;
    opcionesActuales = opciones;
    if (!AbrirFichero()) return false;
  }
  // Empty rules drop those of an earlier detailed call.
  QLoggingCategory::setFilterRules(opciones.Detallada ? QStringLiteral("karvolenta.*.debug=true")
                                                      : QString());
  // Installed once: a second time, Escribir would get itself as the previous handler and the echo
  // would recurse.
  if (!instalado) {
    anterior = qInstallMessageHandler(Escribir);
    instalado = true;
  }
  return true;
}

void CerrarBitacora() {
  if (instalado) {
    qInstallMessageHandler(anterior);
    instalado = false;
  }
  QMutexLocker l(&cerrojo);
  delete fichero;
  fichero = nullptr;
}
