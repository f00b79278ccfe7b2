#pragma once
// The export of a document's page as a searchable PDF: the page's image with its text, as the
// engine recognises it, laid unseen over it. Recognising a page takes seconds, so the PDF is
// made on a worker thread while a modal window shows the work going on and offers to stop it;
// the screens keep being drawn meanwhile.

#include <QString>

#include "documents/DialogoTrabajo.h"

// Makes Destino the searchable PDF of the image file FicheroImagen, with the busy window up
// over `ventana` meanwhile, and tells the user how it ended: "Procès finalitzat amb èxit", the
// stop, or what failed (the language data missing, an image that cannot be read, a PDF that
// cannot be written there). Destino is replaced only by a complete PDF. True when written.
bool SacarPdfBuscable(const QString& FicheroImagen, const QString& Destino,
                      QWidget* ventana = nullptr);

// The busy window (DialogoTrabajo): a moving bar until the recognition tells how far it has
// gone, and a stop button.
class DialogoPdfBuscable : public DialogoTrabajo {
  Q_OBJECT
 public:
  explicit DialogoPdfBuscable(QWidget* parent = nullptr);
};
