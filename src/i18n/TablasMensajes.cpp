/*
 * Builds the message rows from an included table at compile time and hands them out, with the
 * screens' loading order.
 */
#include "i18n/ClaseTrad.h"

namespace {

const FilaMensaje kFilas[] = {
#include "i18n/TablasMensajes.inc"
};

}  // namespace

QList<FilaMensaje> FilasMensajes() { return QList<FilaMensaje>(std::begin(kFilas), std::end(kFilas)); }

QList<qint16> OrdenPantallas() { return {0, 1, 101, 102, 201, 3, 406, 303, 4, 304, 301, 305, 306, 307, 308, 309, 311, 312, 313, 314, 317, 318, 320, 322, 323, 324, 325, 326, 8, 5, 6}; }
