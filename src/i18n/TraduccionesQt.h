#pragma once
// The toolkit's own texts (standard buttons of message boxes, file and input dialogs) in the
// program's language.

#include <QtGlobal>

// Loads the toolkit's translation for the language (0 Catalan, 1 Spanish); nothing for another
// language or when the translation is not installed. Dates and numbers that the program writes
// follow the language's locale (ca_ES, es_ES) from then on, whatever the system's is.
bool InstalarTraduccionesQt(qint16 idioma);

// The locale the toolkit takes for the system's, for what it formats itself (the dates and sizes
// of its file dialogs): the language's, whatever the environment says. Only before the
// application object exists (the toolkit reads the system's locale once); the environment and
// the C library's locale are left as they were.
void FijarLocaleSistema(qint16 idioma);
