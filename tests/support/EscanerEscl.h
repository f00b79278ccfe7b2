#pragma once
// An eSCL (AirScan) network scanner simulated on the loopback interface, for the tests that
// scan through SANE's airscan backend: a small HTTP server that answers the scanner's
// capabilities (a glass, a feeder and a duplex feeder, two resolutions, colour and grey, JPEG),
// its status, its jobs and their pages, each page a real JPEG image drawn here. It runs in a
// thread of its own: the scanner library talks to it from whichever thread calls the library,
// the test's own included, which then waits for the answer.
//
// ConfigurarSaneEscl points SANE at a private configuration naming the test backend and
// airscan, with this scanner given by its address and discovery off, as an office adds a
// scanner that discovery does not find.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

class QTcpServer;
class QTcpSocket;

// The scanner's name in airscan's configuration; SANE's device name is "airscan:e0:" + it.
constexpr const char* NombreEscanerEscl = "Escaner de prova eSCL";
// Sheets in the simulated feeder for each job (both faces of each with duplex).
constexpr int HojasEscl = 3;

// What a scanner's job asked for, as the server saw it.
struct TrabajoEscl {
  QString Origen;  // "Platen" or "Feeder"
  bool Duplex = false;
  int Resolucion = 0;
  QString Color;  // "RGB24", "Grayscale8"
};

class EscanerEscl {
 public:
  // Starts the server on a free port of 127.0.0.1 in its own thread; Puerto() is 0 on failure.
  EscanerEscl();
  ~EscanerEscl();
  quint16 Puerto() const { return m_puerto; }
  QList<TrabajoEscl> Trabajos() const;

  class Servidor;

 private:
  QThread m_hilo;
  Servidor* m_servidor = nullptr;
  quint16 m_puerto = 0;
};

// The test backend (with `opcionesPrueba`, as ConfigurarSane takes them) and airscan with this
// scanner, in `carpeta`. Must run before the process first talks to SANE.
bool ConfigurarSaneEscl(const QString& carpeta, const EscanerEscl& escaner,
                        const QByteArray& opcionesPrueba = "number_of_devices 1\n");
