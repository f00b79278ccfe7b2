#pragma once
// The recognition of the queued documents' text, on threads of their own at the lowest
// priority, for as long as the program runs: each thread claims a document from the queue in
// the main database, reads its image out of its volume, recognises it and writes the text back.
// Nothing of this runs on the window's thread.
//
// Each claim opens its own connections and closes them when the document is done, so nothing is
// held open between documents, and a pause (PausaTextos) only waits for the pages in hand to
// be cancelled. A thread that finds the language data missing says so once and looks again now
// and then: recognition goes on by itself when the data is installed.

#include <QObject>
#include <QString>
#include <memory>

class TrabajoReconocimiento : public QObject {
  Q_OBJECT
 public:
  // `rutaBDD`: the main database's path, as its connection has it. `carpetaImagenes`: the
  // folder of the volumes; `unidadDisco`: where a CD-ROM file is looked for, without asking.
  TrabajoReconocimiento(const QString& rutaBDD, const QString& carpetaImagenes,
                        const QString& unidadDisco, QObject* parent = nullptr);
  ~TrabajoReconocimiento() override;

  // The one running in this process, or nullptr.
  static TrabajoReconocimiento* Actual();

  // Starts the threads the cores' setting allows and installs the avisos of
  // data/TextosDocumentos.h. Calling it again after Detener starts them again.
  void Iniciar();
  // Cancels the pages in hand (their documents go back to the queue) and waits for every
  // thread to end.
  void Detener();
  // New work, or a new setting of cores: idle threads look at the queue now.
  void Avisar();
  // Pauses and resumes (nested): a paused worker touches no file of the archive.
  void Pausar(bool pausa);

  int Hilos() const;
  bool FaltanDatosIdioma() const;
  // Whether a pause is on: work that replaces the archive's files is under way.
  bool EnPausa() const;

 signals:
  // A document's text was written (queued from the threads).
  void DocumentoHecho(qint64 IdDocumento);
  // The language data is missing: told once for the life of the worker.
  void SinDatosIdioma();

 public:
  struct Estado;  // shared with the threads, inside the implementation

 private:
  std::shared_ptr<Estado> d;
};
