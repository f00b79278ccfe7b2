#pragma once
// Starting a new series of image volumes: what the archive holds before it, and the start
// itself. The questions and the folder chooser around it belong to the caller.

#include <QString>

// What a new series starts from.
struct EstadoSerie {
  bool Iniciada = false;     // a series was started before (parameter 1000 is 1)
  qlonglong Documentos = 0;  // documents the start would empty
};

// False with the report left for MostrarErrores.
bool LeerEstadoSerie(EstadoSerie& estado);

enum class ResultadoSerie {
  Hecha,
  Fallida,     // the report is left for MostrarErrores
  SinVolumen,  // likewise, and it was volume 0 that could not be made in the folder
};

// Empties the documents, creates volume 0 in the folder and restarts the numbering of
// documents. A run that stops half way leaves parameter 1000 at "0", and the next start of the
// program offers the start again.
ResultadoSerie EmpezarSerie(const QString& carpeta);
