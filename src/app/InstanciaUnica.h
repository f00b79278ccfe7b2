#pragma once
// One program per user and settings: a second start hands over to the first, which comes to the
// front, and ends. Two instances on the same settings would share the same temporary image file
// and step on each other's work.
//
// The first instance listens on a local socket (a Unix socket, or a named pipe on Windows) named
// after the settings file, so two users, or two settings homes, never meet. A socket left by a
// program that died is taken over.

#include <QObject>
#include <memory>

class QLocalServer;

class InstanciaUnica : public QObject {
  Q_OBJECT
 public:
  explicit InstanciaUnica(QObject* parent = nullptr);
  ~InstanciaUnica() override;

  // True when another instance runs on these settings and was asked to come to the front: this
  // one must end. False when this one is now the first (or the socket cannot be used at all: the
  // program runs as it always did).
  bool HayOtra();

  // The socket's name for the settings in use.
  static QString Nombre();

 private:
  void Atender();
  std::unique_ptr<QLocalServer> m_servidor;
};
