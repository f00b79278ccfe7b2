#pragma once
// The folder browser the screens open: a window, so it belongs with the screens, not with the
// system's folders and drives (platform/Unidades.h).

#include <QString>

class QWidget;

// The toolkit's folder browser over the window, with the title as its instruction. The chosen
// folder in the system's form, without a trailing separator, or "" when the user cancels.
QString ElegirCarpeta(QWidget* ventana, const QString& titulo);
