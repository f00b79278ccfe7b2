#pragma once
// The toolkit's own texts (standard buttons of message boxes, file and input dialogs) in the
// program's language.

#include <QtGlobal>

// Loads the toolkit's translation for the language (0 Catalan, 1 Spanish); nothing for another
// language or when the translation is not installed.
bool InstalarTraduccionesQt(qint16 idioma);
