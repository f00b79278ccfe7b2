#include "app/InstanciaUnica.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSettings>
#include <QWidget>

namespace {

constexpr int EsperaMs = 2000;
const QByteArray Peticion = QByteArrayLiteral("al-frente\n");
const QByteArray Respuesta = QByteArrayLiteral("hecho\n");

// The window the user should see: a dialog open over everything, else the main window.
QWidget* Ventana() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->inherits("QMainWindow")) return w;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isWindow() && !w->inherits("QMenu")) return w;
  return nullptr;
}

}  // namespace

InstanciaUnica::InstanciaUnica(QObject* parent) : QObject(parent) {}
InstanciaUnica::~InstanciaUnica() = default;

QString InstanciaUnica::Nombre() {
  const QSettings ajustes(QSettings::NativeFormat, QSettings::UserScope,
                          QStringLiteral("brantovelix"), QStringLiteral("karvolenta"));
  const QByteArray huella =
      QCryptographicHash::hash(ajustes.fileName().toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("karvolenta-") + QString::fromLatin1(huella.left(24));
}

bool InstanciaUnica::HayOtra() {
  const QString nombre = Nombre();
  {
    QLocalSocket otra;
    otra.connectToServer(nombre);
    if (otra.waitForConnected(EsperaMs)) {
      otra.write(Peticion);
      otra.waitForBytesWritten(EsperaMs);
      // An answer says the first is alive and heard; a silent listener is taken as one too.
      otra.waitForReadyRead(EsperaMs);
      return true;
    }
  }
  m_servidor = std::make_unique<QLocalServer>();
  // Only this user may speak to it.
  m_servidor->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_servidor->listen(nombre)) {
    // Left behind by a program that died: nobody answered on it a moment ago.
    QLocalServer::removeServer(nombre);
    if (!m_servidor->listen(nombre)) {
      m_servidor.reset();
      return false;
    }
  }
  connect(m_servidor.get(), &QLocalServer::newConnection, this, &InstanciaUnica::Atender);
  return false;
}

void InstanciaUnica::Atender() {
  while (QLocalSocket* s = m_servidor->nextPendingConnection()) {
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QLocalSocket::readyRead, s, [s] {
      if (!s->readAll().contains(Peticion.trimmed())) return;
      if (QWidget* w = Ventana()) {
        if (w->isMinimized()) w->showNormal();
        w->raise();
        w->activateWindow();
      }
      s->write(Respuesta);
      s->flush();
    });
  }
}
