#include "volumes/InicioVolumenes.h"

void IniciarVolumenes(qint32) {}
