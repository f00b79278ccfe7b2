#pragma once
// Starting a new series of image volumes.

#include <QtGlobal>

// Empties the documents, lets the user choose the image folder, creates volume 0 there and
// restarts the numbering of documents. The argument (0 from the menu, -1 at start-up) does
// not change what it does.
void IniciarVolumenes(qint32 operacion);
