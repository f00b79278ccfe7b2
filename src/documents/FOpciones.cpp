#include "documents/FOpciones.h"

void MostrarOpciones(QWidget*) {}
