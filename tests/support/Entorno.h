#pragma once
// What the tests share: a private home for settings and data, the catalogue, a fresh main
// database, and the answering of modal boxes the way a user would.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

// A private settings and data home in a temporary folder, and the catalogue in a language.
// Everything the program writes for the user lands under Carpeta().
class EntornoPrueba {
 public:
  explicit EntornoPrueba(qint16 idioma = 1);
  ~EntornoPrueba();
  QString Carpeta() const { return m_dir.path(); }

  // Creates a main database in Carpeta()/bdd (or the folder given), points the settings at it
  // and opens the shared connection on it. True on success. When the tests run against the
  // database server (EnServidor), it is a new database on the test server instead, and the
  // volumes are its tables.
  bool CrearBaseDatos(const QString& carpeta = QString());

  // Whether this run of the tests is against a database server (KARVOLENTA_PRUEBA_SERVIDOR=1):
  // the same cases on the other engine.
  static bool EnServidor();

 private:
  QTemporaryDir m_dir;
  QByteArray m_dataAnterior, m_configAnterior;
  // The start-up points the process's temporary files into this home's temporary folder,
  // which goes with it.
  QByteArray m_tmpAnterior;
  bool m_habiaTmp = false;
};

// Points SANE at a private configuration in `carpeta`: a dll.conf naming the test backend (or
// no backend at all, a machine without scanners) and the test backend's own options. Must run
// before the process first talks to SANE. False when a file cannot be written.
bool ConfigurarSane(const QString& carpeta, bool conPrueba, const QByteArray& opcionesPrueba = {});

// For a second process that no test answers: every modal box is closed as soon as it shows,
// its text told on the standard error output, and Vista() remembers that one came up.
class CerradorCajas : public QObject {
 public:
  CerradorCajas();
  bool Vista() const { return m_vista; }

 private:
  QTimer m_reloj;
  bool m_vista = false;
};

// What a modal box showed.
struct CajaVista {
  QString Titulo;
  QString Texto;
  QMessageBox::Icon Icono = QMessageBox::NoIcon;
  QString Clase;  // the class of the modal widget
};

// Answers the modal boxes that appear, one after another, with the answers given in order:
// a message box gets the standard button; any other modal dialog gets the function (which
// must close it). Records what each box showed.
class RespuestasModales : public QObject {
 public:
  using Accion = std::function<void(QWidget*)>;
  RespuestasModales();
  void Boton(QMessageBox::StandardButton boton);
  void Dialogo(Accion accion);
  // Runs for every box answered, before its answer, with what it shows.
  void AlVer(std::function<void(const CajaVista&)> vigia) { m_vigia = std::move(vigia); }
  const QList<CajaVista>& Vistas() const { return m_vistas; }
  int Pendientes() const { return int(m_respuestas.size()); }

 private:
  void Revisar();
  struct Respuesta {
    QMessageBox::StandardButton boton = QMessageBox::NoButton;
    Accion accion;
  };
  QList<Respuesta> m_respuestas;
  QList<CajaVista> m_vistas;
  QTimer m_reloj;
  QPointer<QWidget> m_ultimo;  // the box answered last, until it is gone
  std::function<void(const CajaVista&)> m_vigia;
};
